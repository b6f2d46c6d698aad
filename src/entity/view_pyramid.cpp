#include "entity/view_pyramid.h"

#include <algorithm>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "core/service.h"

namespace SpatialPyramid {

eViewPyramid& eViewPyramid::Get() {
  static auto* pyramid = new eViewPyramid;
  return *pyramid;
}

void eViewPyramid::Init(int32_t levels, const Box2& area) {
  levels_ = levels;
  area_ = area;
}

void eViewPyramid::ReleaseLevels() {
  levels_ = 0;
  area_ = Box2();
}

void eViewPyramid::Insert(eSkeleton* skeleton) {
  Core::NoteStandIn("Entities: the view pyramid is a plain list: models are not sorted into cells");
  if (std::find(inserted_.begin(), inserted_.end(), skeleton) == inserted_.end()) inserted_.push_back(skeleton);
}

void eViewPyramid::Remove(eSkeleton* skeleton) { std::erase(inserted_, skeleton); }

void eViewPyramid::AddMoved(eSkeleton* skeleton) {
  if (std::find(moved_.begin(), moved_.end(), skeleton) == moved_.end()) moved_.push_back(skeleton);
}

void eViewPyramid::RemoveMoved(eSkeleton* skeleton) { std::erase(moved_, skeleton); }

void eViewPyramid::ProcessMoved(bool force) {
  // A skeleton's update may take it off the list: walk a copy.
  const std::vector<eSkeleton*> moved = moved_;
  for (eSkeleton* skeleton : moved) {
    if (std::find(moved_.begin(), moved_.end(), skeleton) == moved_.end()) continue;
    if (!skeleton->UpdateVolumes(force)) continue;
    skeleton->SetSkeletonFlag(eSkeleton::Moving, false);
    std::erase(moved_, skeleton);
  }
}

namespace {

const Core::tBinding g_pyramidInsert(Bone::ViewPyramidCalls().insert,
                                     [](eSkeleton* skeleton, const Vec3&) { eViewPyramid::Get().Insert(skeleton); });
const Core::tBinding g_pyramidRemove(Bone::ViewPyramidCalls().remove,
                                     [](eSkeleton* skeleton, const Vec3&) { eViewPyramid::Get().Remove(skeleton); });
const Core::tBinding g_pyramidMove(Bone::ViewPyramidCalls().move, [](eSkeleton*, const Vec3&, const Vec3&) {});
const Core::tBinding g_pyramidAddMoved(Bone::ViewPyramidCalls().addMoved,
                                       [](eSkeleton* skeleton) { eViewPyramid::Get().AddMoved(skeleton); });
const Core::tBinding g_pyramidRemoveMoved(Bone::ViewPyramidCalls().removeMoved,
                                          [](eSkeleton* skeleton) { eViewPyramid::Get().RemoveMoved(skeleton); });

}  // namespace

}  // namespace SpatialPyramid
