// Where an entity stands and how it is turned: its constraint (on the
// ground, at zero, on the water, on the surface, or free), placing it from a
// position and a direction, and bringing it into the world.
#include <algorithm>
#include <cmath>
#include <string>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "core/debug_stack.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/services.h"
#include "geometry/spatial_storage.h"
#include "math/math_constants.h"
#include "math/rotation.h"
#include "view/mesh/group_mesh.h"

namespace {

constexpr int32_t kPlacementSceneRunning = 1;

bool SameDirection(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= GEOM_EPSILON && std::fabs(a.y - b.y) <= GEOM_EPSILON &&
         std::fabs(a.z - b.z) <= GEOM_EPSILON;
}

// The part of v that is perpendicular to the unit vector up, normalised;
// false when too little is left.
bool Perpendicular(Vec3& out, const Vec3& v, const Vec3& up) {
  out.SetAddScaled(v, up, -DotProduct(up, v));
  const float length = out.LengthSquared();
  if (length <= GEOM_EPSILON_SQ) return false;
  out.Scale(1.0f / std::sqrt(length));
  return true;
}

}  // namespace

namespace Entity {

void BuildUprightBasis(Mat3& out, const Vec3& direction, const Vec3& up) {
  Vec3 d = direction;
  if (SameDirection(d, up)) d = std::fabs(up.x) > std::fabs(up.z) ? Vec3::UnitZ : Vec3::UnitX;
  Vec3 forward;
  if (!Perpendicular(forward, d, up) && !Perpendicular(forward, Vec3::UnitZ, up)) {
    (void)Perpendicular(forward, Vec3::UnitX, up);
  }
  out.R0 = forward;
  out.R2 = up;
  out.R1.SetCross(up, forward);
}

}  // namespace Entity

void eEntity::Constrain(Mat34& out, const Vec3* position, const Vec3* direction) {
  const Vec3 at = position ? *position : world_.T;
  const Vec3 forward = direction ? *direction : world_.R0;
  out.T = at;
  const Entity::eSceneCalls& scene = Entity::SceneCalls();
  switch (GetConstraint()) {
    case ConstrainGround:
      out.T.z = scene.getTerrainHeight(at);
      Entity::BuildUprightBasis(out, forward, Vec3::UnitZ);
      break;
    case ConstrainZero:
      out.T.z = 0.0f;
      Entity::BuildUprightBasis(out, forward, Vec3::UnitZ);
      break;
    case ConstrainWater:
      out.T.z = scene.getWaterLevel();
      Entity::BuildUprightBasis(out, forward, Vec3::UnitZ);
      break;
    case ConstrainSurface: {
      out.T.z = scene.getTerrainHeight(at);
      Entity::BuildUprightBasis(out, forward, scene.getTerrainNormal(at));
      break;
    }
    case ConstrainNone:
      if (direction) {
        Entity::BuildUprightBasis(out, forward, Vec3::UnitZ);
      } else {
        static_cast<Mat3&>(out) = world_;
      }
      break;
    default:
      break;  // an unknown mode leaves the rotation
  }
}

float eEntity::ConstrainedHeight(const Vec3& at) {
  const Entity::eSceneCalls& scene = Entity::SceneCalls();
  switch (GetConstraint()) {
    case ConstrainGround:
    case ConstrainSurface:
      return scene.getTerrainHeight(at);
    case ConstrainZero:
      return 0.0f;
    case ConstrainWater:
      return scene.getWaterLevel();
    default:
      return at.z;  // none, or an unknown mode: the position stays
  }
}

void eEntity::SetPlacement(const Vec3* position, const Vec3* direction, int mask) {
  if ((mask & PlacePosition) && position) {
    world_.T = *position;
    state_ |= StatePositionGiven;
    SetState(StateExactHeight, (mask & PlaceExactHeight) != 0);
  }
  if ((mask & PlaceOrientation) && direction) {
    state_ |= StateOrientationGiven;
    Vec3 d = *direction;
    const float length = d.LengthSquared();
    d = length > GEOM_EPSILON_SQ ? d.Scale(1.0f / std::sqrt(length)) : Vec3::UnitX;
    // The shortest turn of x onto the direction: x times the rotation is the
    // direction, so it is the first row.
    const float angle = std::acos(std::clamp(d.x, -1.0f, 1.0f));
    Vec3 axis = CrossProduct(Vec3::UnitX, d);
    const float axisLength = axis.LengthSquared();
    axis = axisLength > GEOM_EPSILON_SQ ? axis.Scale(1.0f / std::sqrt(axisLength)) : Vec3::UnitZ;
    MakeAxisAngleRotation(world_, axis, -angle);
  }
}

void eEntity::MoveTo(const Vec3* position, const Vec3* direction) {
  Constrain(world_, position, direction);
  NotifyTransform();
}

void eEntity::GetPlacementOffset(Mat34& offset) {
  Mat34 constrained = world_;
  Constrain(constrained, nullptr, nullptr);
  Mat3 inverse;
  if (!InvertMat3(inverse, constrained)) inverse = Mat3::Identity;
  RotateVector(offset.R0, world_.R0, inverse);
  RotateVector(offset.R1, world_.R1, inverse);
  RotateVector(offset.R2, world_.R2, inverse);
  offset.T = Difference(world_.T, constrained.T);
}

void eEntity::SetPlacementOffset(const Mat34& offset, const Vec3* position) {
  Mat34 constrained = world_;
  Constrain(constrained, position, nullptr);
  RotateVector(world_.R0, offset.R0, constrained);
  RotateVector(world_.R1, offset.R1, constrained);
  RotateVector(world_.R2, offset.R2, constrained);
  constrained.T.Plus(world_.T, offset.T);
  NotifyTransform();
}

void eEntity::Spawn() {
  if (HasState(StateSpawned)) return;
  // Before the scene's Init has made its world there is no storage to keep a
  // game entity's zones in: the entity stays placed but unspawned, and Init
  // spawns it with the rest of the scene's entity list.
  if (GetKind() & KindGameEntity) {
    for (const int32_t kind : {1, 2}) {
      const eSpatialStorage* storage = Entity::SceneCalls().getSpatialStorage(kind);
      if (storage && !storage->HasWorld()) return;
    }
  }
  const eDebugStack::eScopedText context("spawn " + Entity::GetDebugName(this));
  state_ = (state_ & ~StateFogClassMask) | ((static_cast<uint32_t>(GetFogClass()) & 0x3) << StateFogClassShift);
  if (!HasState(StateOrientationGiven)) {
    const float height = world_.T.z;
    Mat34 placed = world_;
    Constrain(placed, &world_.T, &world_.R0);
    if (HasState(StateExactHeight)) placed.T.z = height;
    world_ = placed;
  } else if (!HasState(StateExactHeight)) {
    Mat34 placed = world_;
    Constrain(placed, nullptr, nullptr);
    world_.T.z = placed.T.z;
  }
  if (eSkeleton* skeleton = skeleton_.Get()) skeleton->SetLocalMatrix(world_);
  // Placed now, wherever that is (the origin too).
  state_ |= StatePositionGiven;
  Refresh();
  SetState(StateShownThroughFog, IsShownThroughFog());
  NotifyTransform();
  state_ |= StateSpawned;
  if (skeleton_ && Bone::SceneCalls().getState() == kPlacementSceneRunning) {
    skeleton_->RestartViews();
    if (!HasState(StateNoGroupMesh)) skeleton_->UpdateMeshGroups(eGroupMesh::ModeAdd);
  }
  Entity::eManager::Register(this);
}
