/*
 * Sets a context's hit volume together with its flag, and lets a context outlast its event by
 * giving up pointers.
 */
#include "geometry/interaction_info.h"

#include "geometry/volume_record.h"

namespace Interaction {

void eInfo::SetVolume(Physics::eVolumeRecord* volume) {
  volume_ = volume;
  if (volume) volumeName_.Set(volume->GetName());
  SetFlag(FlagVolume, volume != nullptr);
}

void eInfo::LendVolume(Physics::eVolumeRecord* volume) {
  volume_ = volume;
  if (volume) volumeName_.Lend(volume->GetName());
  SetFlag(FlagVolume, volume != nullptr);
}

void eInfo::Freeze(bool frozen) {
  if (frozen) {
    // Only the flag is cleared: effector_ keeps its old pointer, so Has(FlagEffector) must be
    // asked before using it.
    flags_ = (flags_ | FlagFrozen) & ~FlagEffector;
    return;
  }
  flags_ &= ~(FlagFrozen | FlagEffector);
  Resolve(true, true);
  bone_ = nullptr;
  bullet_ = nullptr;
  flags_ &= ~(FlagBone | FlagBullet);
}

}  // namespace Interaction
