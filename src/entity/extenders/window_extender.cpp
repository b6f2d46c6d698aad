#include "entity/extenders/window_extender.h"

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity_api.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"

namespace Entity {

namespace {

const char* const kWindowPrefix = "window";
const char* const kBrokenSuffix = "_x";

bool IsBrokenLook(const std::string& name) {
  return name.size() >= 2 && name.compare(name.size() - 2, 2, kBrokenSuffix) == 0;
}

// The flags the description gives the volume of that name; false when there
// is no description, it is no game entity or it lacks the volume.
bool PrototypeVolumeFlags(const eGameEntity& entity, const eTag& name, uint16_t& flags) {
  const auto* prototype = dynamic_cast<const eGameEntity*>(Raw::GetPrototype(entity.GetDescName()));
  const eVolume* volume = prototype ? prototype->GetVolumeSet().Find(name) : nullptr;
  if (!volume) return false;
  flags = volume->flags;
  return true;
}

// One window: its switch, then its bones and its glass as the switch says.
void HandleWindow(eGameEntity& owner, eBone& bone) {
  const eTag& name = bone.GetTag();
  bool intact = bone.HasFlag(eBone::FlagVisible);
  DDA::eParamHints hints;
  DDA::MakeSwitchHints(hints, !intact);
  DDA::Parameter<bool>::Handle(name.GetText().c_str(), intact, hints);
  (void)SetBoneVisible(owner, name, intact);
  (void)SetBoneVisible(owner, eTag(name.GetText() + kBrokenSuffix), !intact);
  eVolume* volume = owner.GetVolumeSet().Find(name);
  if (!volume) return;
  // The flags follow the window, so the volume must not write them.
  volume->state |= eVolume::StateNoFlagsWritten;
  if (!intact) {
    volume->flags = 0;
    return;
  }
  uint16_t flags = 0;
  if (PrototypeVolumeFlags(owner, name, flags)) volume->flags = flags;
}

bool IsWindowed(eGameEntity& entity) {
  static const eTag windowed("windowed");
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  if (!generic || !generic->props.Contains(windowed)) return false;
  eSkeleton* skeleton = entity.GetSkeleton();
  return skeleton && skeleton->FindByPrefix(kWindowPrefix);
}

const eExtenderRegistrar g_windowKind("window", &MakeExtender<eWindowExtender>);
const eAutoExtenderRegistrar g_windowHook("window", &IsWindowed);

}  // namespace

eWindowExtender::eWindowExtender() {
  for (int32_t bit : {4, 3, 5, 2}) Subscribe(bit, true);
}

tRef<eResource> eWindowExtender::New() const { return tRef<eResource>(new eWindowExtender(), kAdoptRef); }

eResource* eWindowExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  return this;
}

void eWindowExtender::DDA_Handle() {
  eGameEntity* owner = GetOwner();
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  if (!skeleton) return;
  std::vector<eBone*> bones;
  skeleton->CollectByPrefix(kWindowPrefix, bones);
  for (eBone* bone : bones) {
    if (!IsBrokenLook(bone->GetTag().GetText())) HandleWindow(*owner, *bone);
  }
}

}  // namespace Entity
