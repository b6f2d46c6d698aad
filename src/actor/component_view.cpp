// The looks of damageable components: the "_x" (broken) and "_xx"
// (destroyed) sibling descriptions lend their look to the bone of the
// component's hit volume, which plays "break" or "repair", and the
// structure view's picture "<base><component>.mtl".
#include <string>

#include "actor/actor.h"
#include "actor/components.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity_volume.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/sprite/sprite.h"
#include "scene/scene_record.h"

namespace {

Core::eConsoleVariable dbg_componentView("dbg_componentView", 0);

// Whether the volume belongs to the component: its component tag, else its
// name, is the component's name.
bool BelongsTo(const Entity::eVolume& volume, const eTag& name) {
  const Entity::eVolumeGeneric& generic = volume.GetGeneric();
  return (generic.component.IsEmpty() ? generic.GetName() : generic.component) == name;
}

const Entity::eVolume* FindVolume(eActor& owner, const eTag& name) {
  for (Physics::eVolumeRecord* record : owner.GetVolumes()) {
    const auto* volume = dynamic_cast<const Entity::eVolume*>(record);
    if (volume && BelongsTo(*volume, name)) return volume;
  }
  return nullptr;
}

}  // namespace

namespace Actor {

void UpdateComponentView(eComponent& component) {
  eActor* owner = component.owner;
  if (!owner) return;
  std::string name = owner->GetDescName();
  if (component.state == ComponentBroken) name += "_x";
  if (component.state == ComponentDestroyed) name += "_xx";
  const eEntity* alternative = Entity::Raw::GetPrototype(name);
  if (!alternative) return;
  const Entity::eVolume* volume = FindVolume(*owner, component.GetName());
  if (!volume) return;
  eSkeleton* skeleton = alternative->GetSkeleton();
  eBone* top = skeleton ? skeleton->GetTopBone() : nullptr;
  eBone* alternativeBone = top ? top->FindBone(volume->GetName()) : nullptr;
  if (!alternativeBone) {
    Error::WarningFmt("eActorComponent", 267, eFormat("UpdateComponentView(): bone '%1%' has no broken view in %2%")
                                                  << volume->GetName().GetText() << Entity::GetDebugName(owner));
    return;
  }
  owner->SendEvent(6, 1);
  eSkeleton* own = owner->GetSkeleton();
  eBone* ownTop = own ? own->GetTopBone() : nullptr;
  eBone* bone = ownTop ? ownTop->FindBone(volume->GetName()) : nullptr;
  if (!bone) return;
  const bool settingUp = Scene::Record().state == Scene::StateLoading;
  static const eTag kBreak("break");
  static const eTag kRepair("repair");
  bone->GetAnimationSystem().Animate(component.state == ComponentWork ? kRepair : kBreak, settingUp ? 0x404u : 1u,
                                     1.0f, 0);
}

eSprite* eComponentGeneric::GetView(const eActor& entity, const std::string& base) {
  if (viewLookedUp) return view.Get();
  viewLookedUp = true;
  std::string resource = base;
  const size_t dot = resource.rfind('.');
  const size_t slash = resource.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) resource.erase(dot);
  resource += GetName().GetText();
  resource += ".mtl";
  if (IO::Repository::Exists(eResourceName(resource))) {
    view = tRef<eSprite>(new eSprite(), kAdoptRef);
    view->Load(resource, eSprite::KindInterface, 0);
  } else if (dbg_componentView.GetInt() != 0) {
    Error::WarningFmt("eActorComponent", 68, eFormat("No view (%1%) for component \"%2%\" in entity %3%")
                                                 << resource << GetName().GetText() << Entity::GetDebugName(&entity));
  }
  return view.Get();
}

}  // namespace Actor
