// The skeleton's boxes: the bounds of its views in the world, the volume it
// occupies in the view pyramid and the box its shadow reaches, kept up to
// date as its bones change and its owner moves.
#include <cmath>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "core/game_time.h"
#include "render/lights.h"

namespace {

// Positions closer than this count as the same.
constexpr float kSamePosition = 0.00001f;
// How far the light is followed from a corner to the ground.
constexpr float kShadowReach = 10000.0f;

Vec3 Centre(const Box3& box) {
  return Vec3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
}

// Shifts both corners alike, so the size stays the same and only the place changes.
void MoveBox(Box3& box, const Vec3& offset) {
  box.min.Add(offset);
  box.max.Add(offset);
}

bool IsPrototypeOrPlaceholder(const Bone::eSkeletonOwner& owner) {
  return (owner.GetOwnerState() & Bone::eSkeletonOwner::StatePrototype) || owner.IsScenePlaceholder();
}

}  // namespace

// Lowering the flag ends at the first test of OnBonesChanged. Moving stays set then, and
// LeaveViewPyramid is what clears it.
void eSkeleton::SetBonesChanged(bool changed) {
  SetSkeletonFlag(BonesChanged, changed);
  OnBonesChanged();
}

void eSkeleton::MarkBonesChanged() {
  if (!(skeletonFlags_ & BonesChanged)) SetBonesChanged(true);
}

// Puts the skeleton on the moved list once: Moving both guards against a second entry and tells
// UpdateMotionState which way to go, so it must be set before that call.
void eSkeleton::OnBonesChanged() {
  if (!(skeletonFlags_ & BonesChanged) || !owner_ || (skeletonFlags_ & Moving)) return;
  if (owner_->GetOwnerState() & Bone::eSkeletonOwner::StatePrototype) return;
  skeletonFlags_ |= Moving;
  UpdateMotionState();
}

void eSkeleton::UpdateMotionState() {
  if (skeletonFlags_ & Moving) {
    Bone::ViewPyramidCalls().addMoved(this);
  } else {
    Bone::ViewPyramidCalls().removeMoved(this);
  }
}

// Callers change Inserted first, as the flag decides between insert and remove. The centre comes
// from viewVolume_, which must therefore already hold the box meant.
void eSkeleton::UpdateViewVolume() {
  const Vec3 centre = Centre(viewVolume_);
  if (skeletonFlags_ & Inserted) {
    Bone::ViewPyramidCalls().insert(this, centre);
  } else {
    Bone::ViewPyramidCalls().remove(this, centre);
  }
}

void eSkeleton::LeaveViewPyramid() {
  if (skeletonFlags_ & Moving) {
    skeletonFlags_ &= ~Moving;
    UpdateMotionState();
  }
  if (skeletonFlags_ & Inserted) {
    skeletonFlags_ &= ~Inserted;
    UpdateViewVolume();
  }
}

void eSkeleton::SetExplicitVolume(const Vec3& min, const Vec3& max) {
  volumeMin_ = min;
  volumeMax_ = max;
  skeletonFlags_ |= ExplicitVolume;
}

// Returns true after a full computation or when there is nothing to do. It returns false while the
// boxes were at most shifted; BonesChanged then stays set, so a later call can still compute them
// in full.
bool eSkeleton::UpdateVolumes(bool force) {
  if (force) SetBonesChanged(true);
  if (!(skeletonFlags_ & BonesChanged)) return true;
  if (!owner_ || IsPrototypeOrPlaceholder(*owner_)) return true;
  const Vec3 position = owner_->GetOwnerPosition();
  // Taken before the boxes change, because the move call below needs the old centre as well as the
  // new one.
  const Vec3 oldCentre = Centre(viewVolume_);
  bool done = false;
  if (force || Core::CheckPeriod(&nextUpdate_, kVolumePeriod)) {
    ComputeVolumes();
    SetBonesChanged(false);
    done = true;
  } else {
    // Between full computations the boxes just follow the owner: from x 10 to x 10.5, all three
    // shift by 0.5.
    const Vec3 offset = Difference(position, lastPosition_);
    if (std::fabs(offset.x) <= kSamePosition && std::fabs(offset.y) <= kSamePosition &&
        std::fabs(offset.z) <= kSamePosition) {
      // lastPosition_ is left alone here, so tiny steps add up: of two steps of 0.000006 the first
      // is ignored, and the second makes an offset of 0.000012 that moves the boxes.
      return false;
    }
    MoveBox(bounds_, offset);
    MoveBox(viewVolume_, offset);
    MoveBox(shadowBox_, offset);
  }
  lastPosition_ = position;
  if (skeletonFlags_ & Inserted) {
    Bone::ViewPyramidCalls().move(this, oldCentre, Centre(viewVolume_));
  } else {
    skeletonFlags_ |= Inserted;
    UpdateViewVolume();
  }
  return done;
}

// Needs an owner, which UpdateVolumes has checked. An explicit volume is an offset from the
// owner's position and counts as large whatever its size, so it gets a shadow box too.
void eSkeleton::ComputeVolumes() {
  const Vec3& position = owner_->GetOwnerPosition();
  if (skeletonFlags_ & ExplicitVolume) {
    Vec3 min;
    Vec3 max;
    position.Plus(min, volumeMin_);
    position.Plus(max, volumeMax_);
    bounds_ = Box3(min, max);
    skeletonFlags_ |= LargeBounds;
  } else {
    Box3 box(position, position);
    CollectBounds(box, true);
    bounds_ = box;
    // One side longer than 1 is enough: 0.5 by 0.5 by 1.8 is large, a cube of exactly 1 is not.
    const bool large = box.max.x - box.min.x > 1.0f || box.max.y - box.min.y > 1.0f || box.max.z - box.min.z > 1.0f;
    SetSkeletonFlag(LargeBounds, large);
  }
  skeletonFlags_ |= VolumesComputed;
  viewVolume_ = static_cast<const Box3&>(bounds_);
  // Small bounds skip the terrain traces and leave shadowBox_ as it was.
  if (!(skeletonFlags_ & LargeBounds)) return;
  // The shadow reaches from the top of the bounds along the light down to
  // the ground.
  shadowBox_ = static_cast<const Box3&>(bounds_);
  const auto& direction = Render::GetLightSlot(2).direction;
  const Vec3 reach(direction.x * kShadowReach, direction.y * kShadowReach, direction.z * kShadowReach);
  const Box3& b = bounds_;
  const Vec3 corners[4] = {Vec3(b.min.x, b.min.y, b.max.z), Vec3(b.max.x, b.min.y, b.max.z),
                           Vec3(b.max.x, b.max.y, b.max.z), Vec3(b.min.x, b.max.y, b.max.z)};
  for (const Vec3& corner : corners) {
    Vec3 end;
    corner.Plus(end, reach);
    Vec3 hit;
    // A corner whose trace finds no ground adds nothing; the box still covers the bounds.
    if (Bone::SceneCalls().traceTerrain(corner, end, hit)) shadowBox_.Extend(hit);
  }
}
