// Finding a free place and cloning (entity_api.h).
#include "entity/entity_api.h"

#include <cmath>
#include <memory>

#include "entity/entity_type_tags.h"
#include "entity/game_entity.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/bounding_object.h"
#include "geometry/bounding_volume.h"

namespace Entity {

namespace {

constexpr float kNoKeepOut = 0.00001f;
constexpr uint32_t kActorCloneFlag = 0x400;

// The distance from the circle's centre (in the plane) to the nearest point
// of the box is below the radius.
bool BoxTouchesCircle(const Box3& box, const Vec3& centre, float radius) {
  const float dx = std::fmax(std::fmax(box.min.x - centre.x, 0.0f), centre.x - box.max.x);
  const float dy = std::fmax(std::fmax(box.min.y - centre.y, 0.0f), centre.y - box.max.y);
  return dx * dx + dy * dy < radius * radius;
}

// What one search tests at every position: the entity's shape moved there.
class eFreePlaceTest {
 public:
  eFreePlaceTest(eGameEntity& entity, const Vec3& keepOutCentre, float keepOutRadius)
      : entity_(entity), centre_(keepOutCentre), radius_(keepOutRadius) {
    // Vehicles measure with their body: their obstacle outline is drawn
    // tight for pathfinding and would let clones overlap.
    eGameEntityZone* obstacle = entity.GetObstacleArea();
    const eGeneric* generic = entity.GetGeneric();
    if (obstacle && obstacle->GetWorld() && !(generic && generic->props.Contains(TypeTags().vehicle))) {
      obstacle_ = obstacle;
    }
    const eBoundingObject* shape = obstacle_ ? obstacle_->GetWorld() : entity.GetBodyZone().GetWorld();
    origin_ = entity.GetPosition();
    if (shape) {
      shape_ = shape->Clone();
      eBoundingBox3 box;
      shape->GetBoundingBox(box);
      Vec3 half = Difference(box.max, box.min);
      half = Vec3(half.x * 0.5f, half.y * 0.5f, half.z * 0.5f);
      // The bounding circle of an obstacle, the bounding sphere of a body.
      step_ = obstacle_ ? std::sqrt(half.x * half.x + half.y * half.y) : half.Length();
    }
    if (!(step_ > 0.0f)) step_ = entity.GetRadius();
  }

  float Step() const { return step_; }

  bool IsFree(const Vec3& position) {
    Box3 box(position, position);
    if (shape_) {
      shape_->Move(Difference(position, origin_));
      origin_ = position;
      eBoundingBox3 bounds;
      shape_->GetBoundingBox(bounds);
      box = bounds;
    }
    if (radius_ > kNoKeepOut && BoxTouchesCircle(box, centre_, radius_)) return false;
    if (!shape_) return true;
    if (obstacle_) {
      if (PathfindingCalls().hasObstacleUnder(*shape_, obstacle_->GetObstacleId())) return false;
      return !(entity_.GetKind() & eEntity::KindActor) || ActorCalls().acceptsPoint(&entity_, position);
    }
    return !SceneCalls().isShapeOccupied(&entity_, *shape_);
  }

 private:
  using eGeneric = eGameEntity::eGeneric;

  eGameEntity& entity_;
  Vec3 centre_;
  float radius_;
  eGameEntityZone* obstacle_ = nullptr;
  std::unique_ptr<eBoundingObject> shape_;
  Vec3 origin_;
  float step_ = 0.0f;
};

}  // namespace

bool FindFreePlace(eGameEntity& entity, Vec3& point, float radius) {
  const Vec3 given = point;
  eFreePlaceTest test(entity, given, radius);
  if (test.IsFree(point)) return true;

  const float g = test.Step();
  auto tryAt = [&](int x, int y) {
    point = Vec3(given.x + static_cast<float>(x) * g, given.y + static_cast<float>(y) * g, 0.0f);
    return test.IsFree(point);
  };
  for (int k = 1; k <= kFreePlaceRings; ++k) {
    // The side columns first, without their corners, then the rows.
    for (int y = -k + 1; y <= k - 1; ++y) {
      if (tryAt(-k, y) || tryAt(k, y)) return true;
    }
    for (int x = -k; x <= k; ++x) {
      if (tryAt(x, -k) || tryAt(x, k)) return true;
    }
  }
  return false;
}

tRef<eGameEntity> Clone(eGameEntity& entity, const Vec3& position) {
  const Vec3 direction = entity.GetWorldMatrix().R0;
  tRef<eEntity> spawned = eSpawn()
                              .SetName(entity.GetDescName())
                              .SetEntity(&entity)
                              .SetSource(&entity, false)
                              .SetPosition(position)
                              .SetDirection(direction)
                              .SpawnGameEntity();
  tRef<eGameEntity> copy(dynamic_cast<eGameEntity*>(spawned.Get()));
  if (!copy) return copy;
  if (copy->GetKind() & eEntity::KindActor) ActorCalls().addActorFlags(copy.Get(), kActorCloneFlag);
  return copy;
}

}  // namespace Entity
