/*
 * Walks an actor along a route that is already planned, driven by the phase of each step. Phase 0
 * claims the chassis, creates the locomotion path over the order's own route and cursor, and goes
 * straight into following; phase 2 gives everything back. In between, the chassis' movement state
 * picks the branch: following turns to stopping when the place is occupied, stopping to waiting
 * once the motion has ended, and waiting back to following when the place is free. The cursor and
 * the side offset are shared with others through the order's query, so the crowd handling only has
 * to change the offset to shift the walk.
 */
#include "actor/move_order.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/movement_answers.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "scene/scene_storage.h"

namespace Order {

namespace {

// The movement states live on the chassis, not in the order, so the crowd handling can read a
// neighbour's state the same way as its own actor's.
constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateFollowing = 2;
constexpr int32_t kStateStopping = 3;
constexpr int32_t kStateWaiting = 4;

constexpr uint8_t kOptionTrack = 0x4;
constexpr uint8_t kOptionPathMark = 0x10;
// Bit 0 of the wait bits (bits 3-7 of the option byte): keep following
// while another unit holds the place.
constexpr uint8_t kOptionKeepFollowing = 0x8;
constexpr uint32_t kMotionMoving = 0x10;

// Distances are metres times 20 units: 140 for the check of the route's end, 40 for the crowd, 12
// for the relaxing and 24 for the largest side offset.
constexpr float kEndCheckDistance = 7.0f * 20.0f;
constexpr float kCrowdRadius = 2.0f * 20.0f;
constexpr float kRelaxLength = 0.6f * 20.0f;
constexpr float kMaxPush = 4.0f;
constexpr float kMaxSideOffset = 1.2f * 20.0f;
constexpr int32_t kWaitCheckMs = 300;

// The crowd handling's neighbour lists, one per nesting depth (a neighbour
// moved aside may set off another move's step); each call empties its own
// list when it is done, so the lists keep their room.
std::vector<std::vector<eActor*>> g_neighbours;
size_t g_crowdDepth = 0;

class eCrowdDepth {
 public:
  eCrowdDepth() {
    if (g_neighbours.size() <= g_crowdDepth) g_neighbours.resize(g_crowdDepth + 1);
    list_ = &g_neighbours[g_crowdDepth++];
  }
  ~eCrowdDepth() {
    list_->clear();
    --g_crowdDepth;
  }
  // A copy would lower the depth a second time when destroyed, so copying is ruled out.
  eCrowdDepth(const eCrowdDepth&) = delete;
  eCrowdDepth& operator=(const eCrowdDepth&) = delete;
  std::vector<eActor*>& List() { return *list_; }

 private:
  std::vector<eActor*>* list_;
};

// The humans among the entities whose bodies lie within the radius of the
// point, each once (an entity may have several body zones), the actor
// itself left out.
void CollectNeighbours(const eActor& self, const Vec2& at, std::vector<eActor*>& out) {
  // The circle is flat, so height plays no part in who counts as a neighbour.
  eBoundingCircle2 circle(at, kCrowdRadius);
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &circle, 0, eGameEntityZone::MaskBody);
  // The handle list is static to keep its room between calls; it is emptied before the query and
  // again after the loop, so no handle stays in it once the call is over.
  static std::vector<eSpatialStorage::eHandle*> handles;
  handles.clear();
  query.Query(handles);
  for (eSpatialStorage::eHandle* handle : handles) {
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    if (!owner || !(owner->GetKind() & eEntity::KindHuman)) continue;
    eActor* actor = Actor::FromEntity(owner);
    if (actor && actor != &self && std::find(out.begin(), out.end(), actor) == out.end()) out.push_back(actor);
  }
  handles.clear();
}

Vec2 PlanePosition(const eActor& actor) {
  Vec3 at;
  actor.GetPosition(at);
  return Vec2(at.x, at.y);
}

// The squared distance from the point to the segment a-b.
float DistanceSquaredToSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
  Vec2 ab;
  b.Minus(ab, a);
  Vec2 ap;
  p.Minus(ap, a);
  const float length = ab.LengthSquared();
  // The projection of the point on the segment, as a share of its length, held to 0..1 so that
  // points beyond an end measure to that end. For p (3, 4), a (0, 0) and b (10, 0), t is 0.3 and
  // the result 16. A segment without length gives t = 0, the distance to a.
  float t = length > 0.0f ? DotProduct(ap, ab) / length : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float dx = ap.x - ab.x * t;
  const float dy = ap.y - ab.y * t;
  return dx * dx + dy * dy;
}

}  // namespace

tRef<eMove> eMove::Create(const Actor::eRoute& route, int32_t moveFlags) {
  tRef<eMove> order(new eMove(), kAdoptRef);
  order->route_ = route;
  order->moveFlags_ = moveFlags;
  return order;
}

int32_t eMove::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  eResource* chassis = actor->GetChassis();
  if (!Actor::TakesMovementOrders(*actor)) {
    // The shared empty chassis moves nobody; the order ends instead of the
    // program.
    Error::Warning("eOrderMovement", __LINE__, "Generic chassis doesn't support order MOVE");
    return Failed;
  }
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const int32_t now = Core::GetTime();

  if (phase == 0) {
    if (started_) return Failed;
    // Set before the route is checked, so a start that fails on a bad route also uses up the
    // order's one run.
    started_ = 1;
    // Two points are the least that make a segment to follow.
    if (!route_.unit.IsValid() || route_.points.size() < 2) return Failed;
    if (!actor->IsLinkedActor() && actor->GetCover()) Actor::CoverCalls().leave(actor->GetCover());
    nextRefresh_ = now;
    stopTime_ = now;
    // A chassis of kind 4 follows directly whatever the caller asked for, which also skips the
    // path checks in Follow.
    if (calls.kind(chassis) == 4) moveFlags_ |= MoveDirect;
    calls.setMovementState(chassis, kStateFollowing);
    SetFlag(FlagActive, true);
    if (moveFlags_ & MoveMarkPath) calls.setOptionBits(chassis, kOptionPathMark, true);
    calls.reserveDriverPlaces(chassis);
    path_ = calls.createLocomotionPath(chassis, route_, (moveFlags_ & MoveDirect) != 0, cursor_);
    if (!path_) return Failed;
    return Follow(*actor, chassis, phase);
  }
  // The end undoes what the start and the steps set up: path mark, collision track, driver places
  // and movement state. The actor is made an obstacle again, since it now stands still and others
  // must plan round it.
  if (phase == 2) {
    if (moveFlags_ & MoveMarkPath) calls.setOptionBits(chassis, kOptionPathMark, false);
    calls.orderMove(chassis, *this, 1);
    if (calls.optionByte(chassis) & kOptionTrack) calls.removeCollisionTrack(chassis);
    pather.setObstacle(*actor, true);
    calls.releaseDriverPlaces(chassis);
    calls.setMovementState(chassis, kStateIdle);
    path_.Reset();
    return Done;
  }

  switch (calls.getMovementState(chassis)) {
    case kStateFollowing:
      return Follow(*actor, chassis, phase);
    // The stop takes as many steps as the chassis needs. Only when its moving bit is gone does the
    // actor become an obstacle and start to wait; until then the state stays as it is.
    case kStateStopping: {
      const int32_t answer = calls.orderMove(chassis, *this, 4);
      if (!(calls.motionWord(chassis) & kMotionMoving)) {
        stopTime_ = now;
        calls.setMovementState(chassis, kStateWaiting);
        pather.setObstacle(*actor, true);
        calls.zeroTargetVelocity(chassis);
        calls.insertCollisionTrack(chassis, cursor_);
      }
      return Movement::ResultOf(answer);
    }
    case kStateWaiting:
      calls.orderMove(chassis, *this, 2);
      // The place is tested only after more than 300 ms, counted from the halt or from the last
      // test. Setting the refresh time to now makes the first step of Follow check the way at once
      // instead of trusting an old result.
      if (now - stopTime_ > kWaitCheckMs) {
        stopTime_ = now;
        nextRefresh_ = now;
        if (pather.touchOccupancy(*actor) == 0) {
          // The obstacle mark has to go before the actor follows again, as it was set for standing
          // still.
          pather.setObstacle(*actor, false);
          calls.setMovementState(chassis, kStateFollowing);
          return Running;
        }
      }
      return Movement::ResultOf(3);
    default:
      return Running;
  }
}

int32_t eMove::Follow(eActor& actor, eResource* chassis, int32_t phase) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const int32_t now = Core::GetTime();
  if (now >= nextRefresh_) {
    // The next check comes 200 to 300 ms later; the random part keeps units that started together
    // from all checking in the same step.
    nextRefresh_ = now + static_cast<int32_t>((0.2f + 0.1f * Core::RandomUnit()) * 1000.0f);
    calls.insertCollisionTrack(chassis, cursor_);
    const int32_t occupancy = pather.checkOccupancy(actor);
    // With the keep-following bit set, an occupancy of 1 is ignored and the step goes on to the
    // path checks; an occupancy of 2 fails the order either way.
    if (occupancy == 1 && !(calls.optionByte(chassis) & kOptionKeepFollowing)) {
      calls.setMovementState(chassis, kStateStopping);
      return Running;
    }
    if (occupancy == 2) return Failed;
    if (!(moveFlags_ & MoveDirect)) {
      const int32_t ahead = pather.checkPathAhead(route_.unit, route_, cursor_, calls.lookAheadDistance(chassis));
      if (ahead == 1 || ahead == 2) return Failed;
      // The end is only tested within the last 140 units of the way, so something standing there
      // does not fail a move that is still far off.
      if (route_.unit.IsInfantry() && !(moveFlags_ & MoveNoLookAhead) && cursor_.Remaining() <= kEndCheckDistance) {
        // Worked on a copy, so the extra flag does not stay on the route's unit.
        Actor::ePatherUnit unit = route_.unit;
        unit.flags |= 4;
        const Vec3& end = route_.Goal();
        if (pather.isBlocked(unit, Vec2(end.x, end.y))) return Failed;
      }
    }
  }
  const int32_t result = Movement::ResultOf(calls.orderMove(chassis, *this, phase == 0 ? 0 : 3));
  // Runs after the chassis has moved, so the offset changed here takes effect from a later move
  // call.
  if (route_.unit.IsInfantry() && (calls.motionWord(chassis) & kMotionMoving)) HandleCrowd(actor, route_.unit);
  return result;
}

void eMove::HandleCrowd(eActor& actor, const Actor::ePatherUnit& unit) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  // Scales the sidestep to the length of the quant step, so that its speed does not hang on the
  // step rate: a step of 50 gives 1, a step of 25 gives 0.5.
  const float quantScale = 0.02f * static_cast<float>(Core::GetQuantControl().GetQuantStep());
  const Vec2 p = PlanePosition(actor);
  // The route's next point: the far end of the cursor's segment (segments
  // count from the walk's start, the last stored point).
  const int32_t count = static_cast<int32_t>(route_.points.size());
  // Points are stored goal first. With 5 points and the cursor on segment 0 the walk goes from
  // point 4 to point 3, so next is 3; the clamp keeps the index valid past the last segment.
  int32_t next = count - 2 - cursor_.segment;
  next = next < 0 ? 0 : (next > count - 1 ? count - 1 : next);
  const Vec2 n(route_.points[static_cast<size_t>(next)].x, route_.points[static_cast<size_t>(next)].y);
  const float r = unit.radius;

  eCrowdDepth depth;
  std::vector<eActor*>& neighbours = depth.List();
  CollectNeighbours(actor, p, neighbours);

  Vec2 push;
  for (eActor* neighbour : neighbours) {
    eResource* theirs = neighbour->GetChassis();
    const int32_t state = theirs ? calls.getMovementState(theirs) : kStateIdle;
    const Vec2 q = PlanePosition(*neighbour);
    Vec2 away;
    p.Minus(away, q);
    // A neighbour that is following a route itself only adds to the push, stronger the larger this
    // unit's radius is against the other's; it is neither asked aside nor moved.
    if (state == kStateFollowing) {
      const Actor::ePatherUnit other = pather.makeUnit(*neighbour, 0);
      const float profileRadius = other.profileRadii[away.LengthSquared() < 0.1f * 0.1f ? 0 : 1];
      if (profileRadius > 0.0f) {
        away.ScaleToLength(1.0f);
        push.AddScaled(away, r / profileRadius);
      }
      continue;
    }
    // A standing neighbour matters only within two radii of the line to the next point; both sides
    // are squared to spare the root.
    if (DistanceSquaredToSegment(q, p, n) > (2.0f * r) * (2.0f * r)) continue;
    // Across the way, towards the neighbour's side of it.
    Vec2 side;
    Vec2 along;
    n.Minus(along, p);
    Vec2 toNeighbour;
    q.Minus(toNeighbour, p);
    if (along.LengthSquared() > 0.0f) {
      side.Set(-along.y, along.x);
      // Example: walking from (0, 0) to (10, 0), side starts as (0, 10). A neighbour at (5, -3)
      // gives a dot product of -30, so side turns to (0, -10), its own side of the way.
      if (DotProduct(side, toNeighbour) < 0.0f) side.Set(along.y, -along.x);
    } else {
      side = toNeighbour;
    }
    side.ScaleToLength(quantScale);
    // A neighbour that holds a cover spot is left in place; the actor alone gives way.
    const bool inCover = neighbour->GetCover() && Actor::CoverCalls().hasSpot(neighbour->GetCover());
    if (state == kStateIdle && !inCover) {
      const Vec3 facing = neighbour->GetWorldMatrix().R0;
      // The sign of the cross product tells the side: facing (1, 0) with side (0, 1) gives 1, so
      // left.
      const bool left = facing.x * side.y - facing.y * side.x > 0.0f;
      if (Actor::eFsm* fsm = neighbour->GetFsm()) {
        static const eTag kLeft("step-aside-left");
        static const eTag kRight("step-aside-right");
        static const eTag kNone("none");
        // A machine without the request is not asked: an unknown request is
        // fatal, and a unit's description must not end the game.
        const eTag& request = left ? kLeft : kRight;
        if (fsm->FindRequest(request)) fsm->Request(2, request, 2, kNone);
      }
      Vec3 beside;
      neighbour->GetPosition(beside);
      beside.x += side.x;
      beside.y += side.y;
      // The neighbour is shifted only where the pather finds the spot free for its own unit.
      if (!pather.isBlocked(pather.makeUnit(*neighbour, 0), Vec2(beside.x, beside.y))) {
        neighbour->MoveTo(&beside, nullptr);
      }
    }
    // The actor's offset grows the opposite way, so the two part even if the neighbour cannot
    // move.
    sideOffset_.AddScaled(side, -1.0f);
  }

  // Pulls the offset back towards the route. Beyond 12 units the pull is 1; below that it fades
  // with the root, so an offset of 3 gives 0.5. A zero offset is skipped, as it has no direction
  // to divide out.
  const float length = std::sqrt(sideOffset_.LengthSquared());
  if (length > 0.0f) {
    Vec2 unitOffset;
    unitOffset.SetScaled(sideOffset_, 1.0f / length);
    if (length > kRelaxLength) {
      push.AddScaled(unitOffset, -1.0f);
    } else {
      push.AddScaled(unitOffset, -std::sqrt(length / kRelaxLength));
    }
  }
  // The push is capped at 4 before it is scaled by time, and the offset at 24 afterwards, because
  // the sidesteps in the loop add to it without a limit.
  if (push.LengthSquared() > kMaxPush * kMaxPush) push.ScaleToLength(kMaxPush);
  sideOffset_.AddScaled(push, quantScale);
  if (sideOffset_.LengthSquared() > kMaxSideOffset * kMaxSideOffset) sideOffset_.ScaleToLength(kMaxSideOffset);
}

bool eMove::Query(eOrderQuery& query) {
  if (query.kind == 2) {
    // The words point into the order itself, so they hold only as long as the order lives, and a
    // reader that writes through them changes the move.
    query.words[0] = reinterpret_cast<intptr_t>(&route_);
    query.words[1] = reinterpret_cast<intptr_t>(&cursor_);
    query.words[2] = reinterpret_cast<intptr_t>(&sideOffset_);
    return true;
  }
  if (query.kind == 3) ++query.words[0];
  return eSingleOrder::Query(query);
}

void eMove::GetDebugText(std::string& text) const {
  const Vec3 first = route_.points.empty() ? Vec3() : route_.points.front();
  text = eFormat("(%1%, %2%)").AddFloat(first.x).AddFloat(first.y).GetText();
}

}  // namespace Order
