/*
 * Each scanner works in two steps that share its members: Scan clears found_ and fills in what it
 * saw, and MakeOrder later turns that record into an order, so it relies on the latest Scan. The
 * crush and burn scanners share one search idea: they try eight directions on growing rings round
 * the unit, drop the spots inside a danger shape, and stop at the first ring with a passable
 * straight path. Both search in the ground plane and leave height out. The other scanners pass on
 * a stored count or object, or act on the actor directly.
 */
#include "actor/danger_scanners.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/avoid_grenade_order.h"
#include "actor/brain.h"
#include "actor/brain_update_order.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/movement_change.h"
#include "actor/route.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "items/item.h"
#include "items/stuff.h"
#include "math/box3.h"
#include "order/complex_order.h"
#include "scene/camera/clip_regions.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace Actor {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The tag is built on the first call and reused after that, so it does not depend on the order in
// which static objects are set up.
const eTag& VehicleTag() {
  static const eTag tag("vehicle");
  return tag;
}

float DistanceSquared(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The segment from a to b extended backwards by `rear` and forwards by
// `front`.
void Extend(const Vec2& a, const Vec2& b, float rear, float front, Vec2& start, Vec2& end) {
  // With a=(0,0), b=(10,0), rear 2 and front 3 the result runs from (-2,0) to (13,0). If both
  // points coincide, d stays zero, so the two extensions have no effect and start and end remain
  // that one point.
  Vec2 d(b.x - a.x, b.y - a.y);
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (length > 0.0f) d = Vec2(d.x / length, d.y / length);
  start = Vec2(a.x - d.x * rear, a.y - d.y * rear);
  end = Vec2(b.x + d.x * front, b.y + d.y * front);
}

// The squared distance from p to the segment (the parameter clamped).
float SegmentDistanceSquared(const Vec2& p, const Vec2& start, const Vec2& end) {
  // For a segment from (0,0) to (10,0), the point (4,3) gives t=0.4 and 9, while (13,4) would give
  // t=1.3, is clamped to the end and gives 9+16=25. A segment of no length keeps t=0, which avoids
  // the division by zero and measures to its start.
  const Vec2 d(end.x - start.x, end.y - start.y);
  const float lengthSquared = d.x * d.x + d.y * d.y;
  float t = 0.0f;
  if (lengthSquared > 0.0f) t = std::clamp(((p.x - start.x) * d.x + (p.y - start.y) * d.y) / lengthSquared, 0.0f, 1.0f);
  return DistanceSquared(p, Vec2(start.x + d.x * t, start.y + d.y * t));
}

Vec2 PlanePosition(const eActor& actor) {
  const Vec3 at = actor.GetChassisPosition();
  return Vec2(at.x, at.y);
}

// A two-point route from the unit to the point with the cost.
eRoute TwoPointRoute(const ePatherUnit& unit, const eActor& actor, const Vec2& to, float cost) {
  // The points run backwards: the destination comes first and the unit's present position last.
  // The destination takes the unit's own height, because the searches know only x and y.
  const Vec3 from = actor.GetChassisPosition();
  eRoute route;
  route.points = {Vec3(to.x, to.y, from.z), from};
  route.found = true;
  route.cost = cost;
  route.unit = unit;
  return route;
}

// The kind bit is tested before the static_cast, which checks nothing itself. Null and entities of
// other kinds give null.
const eActor* AsActor(const eGameEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<const eActor*>(entity) : nullptr;
}

}  // namespace

// The actor is looked up through the owner on every call and not kept, so each Scan and MakeOrder
// has to test for null again, also before an owner is set.
eActor* eScanner::Actor() const { return owner_ ? owner_->GetActor() : nullptr; }

// --- Crush -----------------------------------------------------------------------------------

float eCrushScanner::GetHalfWidth(const eGameEntity& vehicle) {
  // A vehicle that hardly moves has no usable heading, so the x axis stands in for it. The
  // threshold applies to the squared speed.
  const Vec3 v = vehicle.GetVelocity();
  Vec2 d(1.0f, 0.0f);
  const float lengthSquared = v.x * v.x + v.y * v.y;
  if (lengthSquared > 1e-5f) {
    const float length = std::sqrt(lengthSquared);
    d = Vec2(v.x / length, v.y / length);
  }
  const eGameEntityZone* zone = vehicle.GetObstacleArea();
  const eBoundingObject* area = zone ? zone->GetWorld() : nullptr;
  // A circle is equally wide in every direction, so the heading does not matter here.
  if (area && area->GetType() == eBoundingObject::kCircle2) return static_cast<const eBoundingCircle2*>(area)->radius;
  if (area && area->GetType() == eBoundingObject::kObb2) {
    const auto* box = static_cast<const eBoundingObb2*>(area);
    const float ax = box->axis.x;
    const float ay = box->axis.y;
    // This is the box's half extent measured at right angles to the motion d. With halfAlong 60
    // and halfAcross 30, driving along the axis gives 30, sliding sideways gives 60, and a heading
    // 45 degrees off the axis gives about 0.707 * 90 = 63.6.
    return std::fabs(box->halfAlong * (ax * d.y - ay * d.x)) + std::fabs(box->halfAcross * (ax * d.x + ay * d.y));
  }
  return vehicle.GetRadius();
}

float eCrushScanner::MakeDangerZone(eBoundingCapsule2& out, const eGameEntity& other, const eGameEntity& vehicle,
                                    float minimumLength, float time, bool addWidth) {
  const float w = GetHalfWidth(vehicle);
  const Vec3 v = vehicle.GetVelocity();
  // A vehicle at rest gets a vertical direction. Its x and y are zero, so both capsule ends fall
  // on the vehicle's own position and the zone becomes a circle round it, though the returned
  // length is still at least w and minimumLength.
  Vec3 direction(0.0f, 0.0f, 1.0f);
  float speed = 0.0f;
  const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (lengthSquared > 1e-10f) {
    speed = std::sqrt(lengthSquared);
    direction = Vec3(v.x / speed, v.y / speed, v.z / speed);
  }
  // With w 30, minimumLength 50, speed 0.2 and time 1000 the length is 200, or 230 with addWidth.
  // For level motion the capsule's axis then runs from 30 to 260 units ahead. Its radius includes
  // kEscapeStep, so the rear cap still covers the vehicle's position.
  float length = std::max(std::max(w, minimumLength), speed * time);
  if (addWidth) length += w;
  const Vec3 at = vehicle.GetPosition();
  const Vec2 nearEnd(at.x + direction.x * kEscapeStep, at.y + direction.y * kEscapeStep);
  const Vec2 farEnd(at.x + direction.x * (kEscapeStep + length), at.y + direction.y * (kEscapeStep + length));
  out = eBoundingCapsule2(nearEnd, farEnd, other.GetRadius() + kEscapeStep + w);
  return length;
}

bool eCrushScannerVehicle::IsCrusher(const eGameEntity& entity) const { return entity.GetTags().Contains(VehicleTag()); }

void eCrushScannerVehicle::Scan() {
  // The old list is dropped before any early return, so the entity pointers of an earlier pass are
  // never used for a new result.
  vehicles_.clear();
  found_ = false;
  eActor* actor = Actor();
  if (!actor) return;
  if (!actor->IsLinked()) {
    const Vec2 at = PlanePosition(*actor);
    const ePatherUnit unit = PathfindingCalls().makeUnit(*actor, 0);
    const float r = unit.radius;
    for (const ePathfindingCalls::eCollisionTrack& track : PathfindingCalls().collisionTracks()) {
      if (!track.entity || !IsCrusher(*track.entity)) continue;
      const eActor* driver = AsActor(track.entity);
      // Only a driver with relation 2 loses the extra margin. A crusher that is not an actor has
      // no relation to ask for and gets the full margin too.
      const float margin = driver && Scene::GetEntityRelation(actor, driver, false) == 2 ? 0.0f : kHostileMargin;
      const Vec2 clamped(std::clamp(at.x, track.boxMin.x, track.boxMax.x), std::clamp(at.y, track.boxMin.y, track.boxMax.y));
      // A cheap test against the track's box comes first and spares the walk over the segments of
      // far tracks.
      if (!(DistanceSquared(at, clamped) < (margin + r) * (margin + r))) continue;
      // With margin 30, half width 25 and unit radius 10 the reach is 65, so a segment whose
      // squared distance is 4225 or less counts as a danger.
      const float reach = margin + track.halfWidth + r;
      for (size_t i = 1; i < track.points.size(); ++i) {
        Vec2 start;
        Vec2 end;
        Extend(track.points[i - 1], track.points[i], track.rear, track.front, start, end);
        if (SegmentDistanceSquared(at, start, end) <= reach * reach) {
          vehicles_.push_back(track.entity);
          // One close segment is enough; going on would list the same track's vehicle again.
          break;
        }
      }
    }
  }
  found_ = !vehicles_.empty();
  // MakeOrder sets this chassis bit when it builds an escape. It is taken back here, in the first
  // pass without a danger, which includes a pass where the unit is linked.
  if (!found_ && actor->GetChassis()) ChassisCalls().setFlagBits(actor->GetChassis(), 0x8, false);
}

tRef<Order::eOrder> eCrushScannerVehicle::MakeOrder() {
  eActor* actor = Actor();
  if (!actor) return {};
  ePathfindingCalls& pather = PathfindingCalls();
  const ePatherUnit unit = pather.makeUnit(*actor, 0);
  const float r = unit.radius;
  const Vec2 at = PlanePosition(*actor);
  // The capsules along every listed vehicle's track; a vehicle without a
  // track adds none.
  std::vector<eBoundingCapsule2> capsules;
  const std::span<const ePathfindingCalls::eCollisionTrack> tracks = pather.collisionTracks();
  for (const eGameEntity* vehicle : vehicles_) {
    for (const ePathfindingCalls::eCollisionTrack& track : tracks) {
      // A track names its unit by the actor's MID, which is not the entity's
      // id.
      const eActor* driven = AsActor(vehicle);
      // Both the entity and the MID have to match, and the first matching track is the only one
      // used for that vehicle.
      if (track.entity != vehicle || !driven || track.unitId != driven->GetMid()) continue;
      for (size_t i = 1; i < track.points.size(); ++i) {
        Vec2 start;
        Vec2 end;
        Extend(track.points[i - 1], track.points[i], track.rear, track.front, start, end);
        // kClearance (50) is larger than the largest margin used by Scan (30), so a spot accepted
        // here also lies outside the reach that raised the alarm.
        capsules.emplace_back(start, end, kClearance + track.halfWidth + r);
      }
      break;
    }
  }
  // The rings lie one unit radius apart: a radius of 15 gives 200 / 15 = 13 of them. A zero radius
  // would divide by zero and a very large one would give no rings, so both fall back to one.
  const int rings = std::max(1, r > 0.0f ? static_cast<int>(kSearchReach / r) : 1);
  float best = kImpassable;
  Vec2 escape = at;
  // The search ends after the first ring that offers a passable spot. Cost decides only within a
  // ring, so a cheaper spot further out is not looked at.
  for (int i = 0; i <= rings && !(best < kImpassable); ++i) {
    for (int j = 0; j < 8; ++j) {
      const float angle = static_cast<float>(j) * kTwoPi / 8.0f;
      const Vec2 candidate(at.x + static_cast<float>(i) * r * std::cos(angle),
                           at.y + static_cast<float>(i) * r * std::sin(angle));
      const bool inside = std::any_of(capsules.begin(), capsules.end(),
                                      [&](const eBoundingCapsule2& capsule) { return capsule.Contains2(candidate); });
      if (inside) continue;
      // Costs of kImpassable or more can never beat the starting value of best, so unreachable
      // spots drop out without a test of their own.
      const float cost = pather.straightPath(unit, at, candidate, nullptr).cost;
      if (cost < best) {
        best = cost;
        escape = candidate;
      }
      // Ring 0 is the unit's own position: one candidate.
      if (i == 0) break;
    }
  }
  if (actor->GetChassis()) ChassisCalls().setFlagBits(actor->GetChassis(), 0x8, true);
  tRef<Order::eComplexOrder> order(new Order::eComplexOrder(), kAdoptRef);
  order->Push(Order::eMovementChange::Create(-1, 2, true), 0);
  // No ring had a usable spot. The unit then moves a random distance, scaled by kEscapeStep, in a
  // random direction instead of standing still.
  if (!(best < kImpassable)) {
    const float distance = Core::RandomUnit() * kEscapeStep;
    const float angle = Core::RandomUnit() * kTwoPi;
    order->Push(Order::eMoveTask::CreateToPoint(
                    Vec2(at.x + distance * std::cos(angle), at.y + distance * std::sin(angle))),
                0);
  } else {
    // A unit already outside every capsule gets a move of length 0 and
    // cost 0: nothing divides by its length.
    float length = 0.0f;
    Vec2 direction(1.0f, 0.0f);
    const float squared = DistanceSquared(at, escape);
    if (squared > 1e-5f) {
      length = std::sqrt(squared);
      direction = Vec2((escape.x - at.x) / length, (escape.y - at.y) / length);
    }
    // Only the first kEscapeStep units of the way are ordered, and the cost is scaled to match:
    // for a spot 90 away at cost 120 the step is 30 and its cost 40.
    const float step = std::min(length, kEscapeStep);
    const float cost = length > 0.0f ? best * step / length : 0.0f;
    const Vec2 to(at.x + direction.x * step, at.y + direction.y * step);
    order->Push(Order::eMove::Create(TwoPointRoute(unit, *actor, to, cost), 0), 0);
  }
  order->Push(Order::eBrainUpdate::Create(), 0);
  return order;
}

// --- In obstacle -------------------------------------------------------------------------------

namespace {

// Bit 0x4 is added only if the unit made without it reports that bit in its profile. Scan and
// MakeOrder both use this function, so the blocked test and the escape work with the same kind of
// unit.
ePatherUnit UnblockingUnit(const eActor& actor) {
  ePatherUnit unit = PathfindingCalls().makeUnit(actor, 0x2 | 0x8);
  if (unit.profileFlags & 0x4) unit = PathfindingCalls().makeUnit(actor, 0x2 | 0x4 | 0x8);
  return unit;
}

}  // namespace

void eInObstacleScanner::Scan() {
  eActor* actor = Actor();
  // A unit that moves, is linked or holds a spot in cover is not tested at all. Its try count
  // starts afresh, as it does once the unit is found standing free.
  const bool eligible = actor && actor->HasFlag(eGameEntity::FlagResting) && !actor->IsLinked() &&
                        !(actor->GetCover() && CoverCalls().hasSpot(actor->GetCover()));
  if (!eligible) {
    attempts_ = 0;
    found_ = false;
    return;
  }
  found_ = PathfindingCalls().isBlocked(UnblockingUnit(*actor), PlanePosition(*actor));
  if (!found_) attempts_ = 0;
}

tRef<Order::eOrder> eInObstacleScanner::MakeOrder() {
  eActor* actor = Actor();
  if (!actor) return {};
  // The count is passed before it is raised: the first order after a reset gets 0, the next one 1.
  // It goes on growing while the scans keep finding the unit blocked.
  tRef<Order::eOrder> order = Order::NewUnblockMove(UnblockingUnit(*actor), attempts_);
  ++attempts_;
  return order;
}

// --- Fire ------------------------------------------------------------------------------------------

namespace {

// The actor's box: its body zone's bounds, else the cube of its radius
// round its position.
Box3 BoxOf(const eActor& actor) {
  if (const eBoundingObject* body = const_cast<eActor&>(actor).GetBodyZone().GetWorld()) {
    eBoundingBox3 bounds;
    body->GetBoundingBox(bounds);
    return Box3(bounds.min, bounds.max);
  }
  const Vec3 at = actor.GetChassisPosition();
  const float r = actor.GetRadius();
  return Box3(Vec3(at.x - r, at.y - r, at.z - r), Vec3(at.x + r, at.y + r, at.z + r));
}

// Clamping gives the box point nearest to p, so a point inside has distance 0. If p lies 3 units
// beyond the box in x only, the result is 9.
float BoxDistanceSquared(const Box3& box, const Vec3& p) {
  const float dx = p.x - std::clamp(p.x, box.min.x, box.max.x);
  const float dy = p.y - std::clamp(p.y, box.min.y, box.max.y);
  const float dz = p.z - std::clamp(p.z, box.min.z, box.max.z);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void eBurnScanner::Scan() {
  found_ = false;
  circles_.clear();
  eActor* actor = Actor();
  if (!actor) return;
  const Box3 box = BoxOf(*actor);
  // The grown box only collects candidates; the exact test follows in the loop. It is declared
  // before the query that is given its address, so it is destroyed after it.
  eBoundingBox3 reach(Vec3(box.min.x - kReach, box.min.y - kReach, box.min.z - kReach),
                      Vec3(box.max.x + kReach, box.max.y + kReach, box.max.z + kReach));
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &reach, 0, kFireCategory);
  std::vector<eSpatialStorage::eHandle*> handles;
  query.Query(handles);
  for (const eSpatialStorage::eHandle* handle : handles) {
    const eBoundingObject* object = handle->GetObject();
    // The type has to be checked before the static_cast below; handles without an object or with
    // another shape are passed over.
    if (!object || object->GetType() != eBoundingObject::kSphere3) continue;
    const auto* sphere = static_cast<const eBoundingSphere3*>(object);
    // The danger test uses the bare radius in three dimensions, while the stored circle is flat
    // and kMargin larger. A sphere of radius 50 alarms a box less than 50 from its centre, but the
    // escape spot must lie clear of a circle of 70.
    if (BoxDistanceSquared(box, sphere->centre) < sphere->radius * sphere->radius) {
      found_ = true;
      circles_.emplace_back(Vec2(sphere->centre.x, sphere->centre.y), sphere->radius + kMargin);
    }
  }
}

tRef<Order::eOrder> eBurnScanner::MakeOrder() {
  eActor* actor = Actor();
  if (!actor) return {};
  ePathfindingCalls& pather = PathfindingCalls();
  const ePatherUnit unit = pather.makeUnit(*actor, 0x2);
  const Vec2 at = PlanePosition(*actor);
  float best = eCrushScanner::kImpassable;
  Vec2 escape = at;
  // The rings reach 8 * 12 = 96 units. Ring 0 yields the unit's own position eight times, and the
  // strict comparison keeps the first. It can win when the box touches the fire but the centre is
  // outside the widened circles.
  for (int i = 0; i <= kRings && !(best < eCrushScanner::kImpassable); ++i) {
    for (int j = 0; j < 8; ++j) {
      const float angle = static_cast<float>(j) * kTwoPi / 8.0f;
      const Vec2 candidate(at.x + static_cast<float>(i) * kStep * std::cos(angle),
                           at.y + static_cast<float>(i) * kStep * std::sin(angle));
      const bool burning = std::any_of(circles_.begin(), circles_.end(),
                                       [&](const eBoundingCircle2& circle) { return circle.Contains2(candidate); });
      if (burning) continue;
      const float cost = pather.straightPath(unit, at, candidate, nullptr).cost;
      if (cost < best) {
        best = cost;
        escape = candidate;
      }
    }
  }
  if (!(best < eCrushScanner::kImpassable)) return {};
  // Unlike the crush escape, this move covers the whole way to the chosen spot in one order, with
  // its full cost.
  return Order::eMove::Create(TwoPointRoute(unit, *actor, escape, best), 0);
}

// --- Grenades ----------------------------------------------------------------------------------

bool eGrenadeScanner::IsGrenade(const eGameEntity& entity) {
  static const eTag grenade("grenade");
  // Any missing link, from the extender in quick slot 1 to the item and its stuff, makes the
  // answer false, because the casts and tests carry null through.
  const auto* holder = dynamic_cast<const Entity::eStuffExtender*>(entity.GetExtenders().GetQuickSlot(1));
  const Inventory::eItem* item = holder ? holder->GetItem() : nullptr;
  const eStuff* stuff = item ? item->GetStuff() : nullptr;
  return stuff && stuff->GetAllTags().Contains(grenade);
}

void eGrenadeScanner::SetOwner(eBrain* owner) {
  eScanner::SetOwner(owner);
  // Without an owner there are no constants to read, so the three distances keep their present
  // values. The fallbacks 7, 4 and 1 are metres at 20 world units each, which agrees with the
  // member defaults of 140, 80 and 20.
  if (!owner) return;
  dangerZone_ = owner->GetConstDistance(eTag("bomb/danger_zone"), 7.0f);
  detectBoom_ = owner->GetConstDistance(eTag("bomb/detect_boom"), 4.0f);
  detectGrenade_ = owner->GetConstDistance(eTag("bomb/detect_grenade"), 1.0f);
}

void eGrenadeScanner::Scan() {
  found_ = false;
  eActor* actor = Actor();
  if (!actor) return;
  // A user-controlled actor in movement mode 2 gets no grenade alarm, so the scanner raises no
  // reaction against the player's control.
  if (actor->IsUserControlled() && actor->GetChassis() &&
      ChassisCalls().getMovementMode(actor->GetChassis()) == 2) {
    return;
  }
  eResource* sensor = actor->GetSensor();
  if (!sensor) return;
  const Vec3 at = actor->GetChassisPosition();
  constexpr uint32_t kVisible = 0x20000000;
  for (int32_t stage = 0; stage < 4; ++stage) {
    for (const Sensor::eEntry& record : SensorCalls().memory(sensor, stage)) {
      // The scan works from the unit's sensor memory, not from the scene, so an object missing
      // from that memory raises no alarm.
      const eGameEntity* unit = record.entity ? record.entity : record.unit;
      if (!unit) continue;
      const Vec3 p = unit->GetPosition();
      const float d2 = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z);
      const bool visible = (record.status & kVisible) != 0;
      bool danger = false;
      // Grenades count only in stage 3, and explosives below in every stage. One that is not
      // visible must be closer than its own detection distance, and both kinds must also lie
      // inside dangerZone_.
      if (stage == 3 && (visible || d2 < detectGrenade_ * detectGrenade_) && !unit->IsLinked() && IsGrenade(*unit)) {
        const Vec3 v = unit->GetVelocity();
        danger = v.x * v.x + v.y * v.y + v.z * v.z < kMaxGrenadeSpeed * kMaxGrenadeSpeed;
      }
      if (!danger && unit->HasFlag(eGameEntity::FlagExplosive) && (visible || d2 < detectBoom_ * detectBoom_)) {
        danger = true;
      }
      if (danger && d2 < dangerZone_ * dangerZone_) {
        found_ = true;
        object_ = const_cast<eGameEntity*>(unit);
        // This leaves the current stage only. A hit in a later stage replaces object_, so what
        // stage 3 finds takes precedence. After a scan without a hit object_ keeps its old value
        // and has meaning only together with found_.
        break;
      }
    }
  }
}

tRef<Order::eOrder> eGrenadeScanner::MakeOrder() { return Order::eAvoidGrenade::Create(object_); }

// --- Leaving the play area while retreating ----------------------------------------------------------

void eRetreatOutOfWorldBoundScanner::SetOwner(eBrain* owner) {
  eScanner::SetOwner(owner);
  // The clock starts at the present time. Left at 0, a unit that got its owner late in the game
  // would count as outside for far more than kOutsideMs at once.
  insideSince_ = Core::GetQuantControl().GetTime();
}

void eRetreatOutOfWorldBoundScanner::Scan() {
  found_ = false;
  eActor* actor = Actor();
  if (!actor || !Scene::IsPlayRunning() || !HumanCalls().isHumanBrain(actor)) return;
  const int32_t now = Core::GetQuantControl().GetTime();
  bool outside = false;
  if (actor->IsAIControlled()) {
    const int32_t stance = HumanCalls().stance(actor);
    if (stance == 0 || stance == 1) {
      Vec3 at = actor->GetChassisPosition();
      // Only the answer whether the point had to be clamped is used. The position is a local copy,
      // so the actor itself is not moved.
      outside = Scene::Clippers().GetForEntity(actor).ClampPoint(at, 0.0f);
    }
  }
  // Every pass inside the area, or in another stance, restarts the clock. If the last such pass
  // was at 5000, a pass at 6000 is not enough, since 1000 is not greater than kOutsideMs; 6001 is.
  if (!outside) insideSince_ = now;
  if (now - insideSince_ > kOutsideMs) found_ = true;
}

tRef<Order::eOrder> eRetreatOutOfWorldBoundScanner::MakeOrder() {
  // The removal happens right here and not through an order, so calling this has an effect even
  // though the result is null.
  if (eActor* actor = Actor()) actor->Remove(1);
  return {};
}

}  // namespace Actor
