// The looks of damageable components: the "_x" (broken) and "_xx"
// (destroyed) sibling descriptions lend their meshes to the bones whose
// "id" is the component, their animations to the bone of the component's
// hit volume, which plays "break" or "repair", and their volumes of the
// component; and the structure view's picture "<base><component>.mtl".
#include <cstdint>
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
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "scene/scene_record.h"
#include "view/view.h"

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

// Every bone of the owner's tree whose "id" is the component's name drops
// its meshes and takes copies of the meshes of the model's bone of the
// same name (each at its level of detail); a bone without a namesake in
// the model keeps its own.
void SwapMeshes(eBone& bone, eBone& model, const eTag& component) {
  static const eTag kId("id");
  const char* id = bone.FindParameter(kId);
  if (id && eTag(id) == component) {
    if (eBone* source = model.FindBone(bone.GetTag())) {
      for (ViewEntry& entry : bone.GetViews()) {
        if (!entry.view || entry.view->GetKind() != eView::KindPoly) continue;
        if (entry.view->GetOwner() == &bone) entry.view->SetOwner(nullptr);
        entry.view = tRef<eView>();
      }
      bone.CompactViews();
      for (const ViewEntry& entry : source->GetViews()) {
        if (!entry.view || entry.view->GetKind() != eView::KindPoly) continue;
        tRef<eResource> instance = entry.view->Instance(static_cast<uint32_t>(entry.view->GetCopyFlags()));
        if (auto* view = dynamic_cast<eView*>(instance.Get()))
          bone.AttachView(view, entry.lodLevel, entry.andCoarser != 0);
      }
    }
  }
  for (const tRef<eBone>& child : bone.GetChildren()) SwapMeshes(*child, model, component);
}

// The owner's volumes that the alternative has too, where the alternative's
// belongs to the component, take its material, shape and place; each keeps
// its identity, owner, component and bone.
void CopyComponentVolumes(eActor& owner, const eGameEntity& alternative, const eTag& component) {
  for (Entity::eVolume* volume : owner.GetVolumeSet().Volumes()) {
    const Entity::eVolume* source = alternative.GetVolumeSet().Find(volume->GetName());
    if (!source || !BelongsTo(*source, component)) continue;
    volume->description = source->description;
    volume->traceVolume = source->traceVolume;
    volume->flags = source->flags;
    volume->world = source->world;
    volume->inverse = source->inverse;
    // The place follows the owner's bone at the next sync.
    volume->revision = 0xFFFF;
  }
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
  eBone* model = skeleton ? skeleton->GetTopBone() : nullptr;
  eBone* alternativeBone = model ? model->FindBone(volume->GetName()) : nullptr;
  if (!alternativeBone) {
    Error::WarningFmt("eActorComponent", 267,
                      eFormat("UpdateComponentView(): bone '%1%' has no broken view in %2%")
                          << volume->GetName().GetText() << Entity::GetDebugName(owner));
    return;
  }
  eSkeleton* own = owner->GetSkeleton();
  eBone* ownTop = own ? own->GetTopBone() : nullptr;
  if (ownTop) SwapMeshes(*ownTop, *model, component.GetName());
  eBone* bone = ownTop ? ownTop->FindBone(volume->GetName()) : nullptr;
  if (bone) {
    bone->AdoptAnimations(*alternativeBone);
    own->BindViews();
  }
  if (alternative->GetKind() & eEntity::KindGameEntity) {
    CopyComponentVolumes(*owner, static_cast<const eGameEntity&>(*alternative), component.GetName());
  }
  if (own) {
    const eTag current = own->GetTexMod();
    own->RefreshTexMods(0);
    if (!current.IsEmpty()) own->SetTexMod(current, true);
    if (Scene::Record().state == Scene::StateRunning) own->RestartViews();
  }
  owner->SendEvent(6, 1);
  if (!bone) return;
  const bool settingUp = Scene::Record().state == Scene::StateLoading;
  static const eTag kBreak("break");
  static const eTag kRepair("repair");
  bone->GetAnimationSystem().Animate(component.state == ComponentWork ? kRepair : kBreak, settingUp ? 0x404u : 1u, 1.0f,
                                     0);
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
    // The structure view draws the picture with the sprite modulation.
    if (Render::eMaterial* material = view->GetMaterial()) material->flags |= Render::eMaterial::FlagSpriteModulation;
  } else if (dbg_componentView.GetInt() != 0) {
    Error::WarningFmt("eActorComponent", 68,
                      eFormat("No view (%1%) for component \"%2%\" in entity %3%")
                          << resource << GetName().GetText() << Entity::GetDebugName(&entity));
  }
  return view.Get();
}

}  // namespace Actor
