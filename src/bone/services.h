// The bones' calls into the subsystems above them: the scene, whose state
// decides whether meshes are regrouped and whose mode keeps views on, and
// whose terrain the shadow boxes reach down to; the view pyramid, the
// entities' spatial index of models, into which skeletons put their boxes;
// and game control, whose scene view lets go of an entity that an
// animation moves and follows it again afterwards.
// Each group is named for its owner, which binds it (core/service.h).
//
// Unbound, no scene runs (state 0, mode 0) and no segment meets the terrain;
// the view pyramid holds nothing and hears nothing; no camera follows an
// entity. The groups are on the core's stand-in report (Core::LogStandIns).
#pragma once

#include <cstdint>

#include "core/service.h"
#include "math/vec3.h"

class eSkeleton;

namespace Bone {

class eSkeletonOwner;

struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // The scene's state word: 0 none, 1 running, 2 loading, 3 being destroyed.
  Core::tService<int32_t()> getState{*this, "Scene::GetState", "no scene runs: meshes are never regrouped"};
  // The scene's process-wide mode value (3: views are never switched off).
  Core::tService<int32_t()> getMode{*this, "Scene::GetMode", "the scene's mode is 0"};
  // Where the segment from `from` to `to` first meets the terrain, when it
  // does.
  Core::tService<bool(const Vec3& from, const Vec3& to, Vec3& hit)> traceTerrain{
      *this, "eHeightmap::TraceSegment", "shadow boxes do not reach the ground"};
};
eSceneCalls& SceneCalls();

struct eViewPyramidCalls : Core::eServiceGroup {
  eViewPyramidCalls();

  // Puts the skeleton's view volume into the cell of the position.
  Core::tService<void(eSkeleton* skeleton, const Vec3& position)> insert{*this, "SpatialPyramid::eViewPyramid::Insert",
                                                                         "no model is found by the scene's walk"};
  // Takes it out of the cell of the position.
  Core::tService<void(eSkeleton* skeleton, const Vec3& position)> remove{*this, "SpatialPyramid::eViewPyramid::Remove"};
  // Moves it from the cell of one position to that of another.
  Core::tService<void(eSkeleton* skeleton, const Vec3& from, const Vec3& to)> move{
      *this, "SpatialPyramid::eViewPyramid::Move"};
  // Puts it on the list of moving models, or takes it off.
  Core::tService<void(eSkeleton* skeleton)> addMoved{*this, "SpatialPyramid::eViewPyramid::AddMoved",
                                                     "moving models are not brought up to date"};
  Core::tService<void(eSkeleton* skeleton)> removeMoved{*this, "SpatialPyramid::eViewPyramid::RemoveMoved"};
};
eViewPyramidCalls& ViewPyramidCalls();

struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // Whether the 3D scene view's camera follows the entity.
  Core::tService<bool(const eSkeletonOwner* entity)> isFollowing{*this, "eSceneView::IsFollowing",
                                                                 "no camera follows a moving animation"};
  // The camera follows the entity (null: nothing).
  Core::tService<void(const eSkeletonOwner* entity)> follow{*this, "eSceneView::Follow"};
};
eGameControlCalls& GameControlCalls();

}  // namespace Bone
