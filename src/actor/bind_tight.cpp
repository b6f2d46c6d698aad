/*
 * Brings an actor up against an entity. BuildCandidates tests the straight way first and records
 * in found_ and foundCost_ whether it can be used; IsCandidateReached and MakeApproach then depend
 * on that result, so they are valid only after BuildCandidates in the same plan. The straight way
 * becomes a two-point route, and the other cases go through a path search or a move task.
 */
#include "actor/bind_tight.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindTight(eBindTight::kClassName, &Create<eBindTight>);

// The mission's "inventory" walk up to the entity it takes from or gives to.
const Core::tBinding g_newBindTight(Helper::OrderMakerCalls().newBindTight, [](eGameEntity* target) {
  return eBindTight::Create(target, false, 0.0f).Detach();
});

constexpr float kImpassable = 100000.0f;

// The point d short of the end on the line from the start: the start itself
// when the end is nearer than d (or on it).
Vec2 ShortOf(const Vec2& start, const Vec2& end, float d) {
  const Vec2 line(end.x - start.x, end.y - start.y);
  const float length = std::sqrt(line.LengthSquared());
  if (length <= 0.0f) return start;
  // From (0, 0) to (100, 0) with d = 30 keep is 0.7 and the result (70, 0); with d = 120 the
  // difference is clamped to 0 and the start comes back, so the actor never backs away.
  const float keep = std::max(0.0f, length - d) / length;
  return Vec2(start.x + line.x * keep, start.y + line.y * keep);
}

}  // namespace

tRef<eOrder> eBindTight::Create(eGameEntity* target, bool afterTouch, float stopDistance) {
  tRef<eBindTight> order(new eBindTight(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  order->afterTouch_ = afterTouch;
  order->stopDistance_ = stopDistance;
  return order;
}

void eBindTight::PrepareRadius() {
  const eActor* actor = GetActor();
  const eGameEntity* entity = TargetEntity();
  // An actor of radius 10 and an entity of radius 20 without stop distance give 90, before the
  // base adds its margin.
  radius_ = (actor ? actor->GetRadius() : 0.0f) + 4.0f * (entity ? entity->GetRadius() : 0.0f) + stopDistance_;
}

void eBindTight::BuildCandidates() {
  found_ = false;
  candidates_.clear();
  eActor* actor = GetActor();
  eGameEntity* entity = TargetEntity();
  if (actor && entity) {
    Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
    const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
    const Vec2 start = ActorPosition();
    Vec2 goal = TargetPosition();
    // Without "after touch" the goal is cut before the way is tested; with it the cut waits until
    // the touching point is known.
    if (stopDistance_ != 0.0f && !afterTouch_) goal = ShortOf(start, goal, stopDistance_);
    Actor::ePathfindingCalls::eStraightPath straight = pather.straightPath(unit, start, goal, entity);
    // A way of length 100 passes at cost 140 but not at 5000; one of length 20 passes at 5000 too,
    // being short and below kImpassable.
    if (straight.cost <= 1.5f * straight.length || (straight.cost < kImpassable && straight.length < 32.0f)) {
      Vec2 end = straight.end;
      if (stopDistance_ != 0.0f && afterTouch_) {
        end = ShortOf(start, end, stopDistance_);
        // Measured again to the shortened end, so that foundCost_ belongs to the way the actor
        // will really take.
        straight = pather.straightPath(unit, start, end, nullptr);
      }
      found_ = true;
      foundCost_ = straight.cost;
      candidates_.push_back(end);
      return;
    }
  }
  // Also reached without an actor or entity. found_ stays false, which selects the wider limit and
  // the searched approach.
  candidates_.push_back(TargetPosition());
}

bool eBindTight::IsCandidateReached(size_t candidate) {
  if (!found_) return IsActorWithin(candidate, 32.0f);
  const eGameEntity* entity = TargetEntity();
  const bool close = !entity || entity->HasFlag(eGameEntity::FlagResting);
  return IsActorWithin(0, close ? 5.0f : 30.0f);
}

tRef<eOrder> eBindTight::MakeApproach() {
  eActor* actor = GetActor();
  if (!actor || candidates_.empty()) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec3 from = actor->GetChassisPosition();
  if (found_) {
    Actor::eRoute route;
    // The route's points run from the goal back to the start. The goal borrows the actor's height
    // because candidates have only x and y.
    route.points = {Vec3(candidates_.front().x, candidates_.front().y, from.z), from};
    route.found = true;
    route.cost = foundCost_;
    route.unit = unit;
    return eMove::Create(route, eMove::MoveNoLookAhead);
  }
  eGameEntity* entity = TargetEntity();
  if (entity && entity->GetObstacleArea()) {
    // The entity's own obstacles would keep the search from touching it;
    // an entity whose obstacles were off stays so.
    Actor::eRoute route;
    const bool wasOn = !entity->HasFlag(eGameEntity::FlagObstaclesDisabled);
    if (wasOn) entity->EnableObstacles(false);
    // No return may come between the two switches, or the entity would be left without its
    // obstacles.
    const bool touched = pather.findTouchPath(unit, *entity, from, route);
    if (wasOn) entity->EnableObstacles(true);
    if (touched) return eMove::Create(route, 0);
  }
  // Taken when the entity has no obstacle area or no touching path was found.
  return eMoveTask::CreateToPoint(TargetPosition());
}

void eBindTight::Load(eSDLReader& reader) {
  eBind::Load(reader);
  // Must read in the order Save writes. found_ and foundCost_ are not stored, since each
  // BuildCandidates sets them anew.
  afterTouch_ = reader.GetInt() != 0;
  stopDistance_ = reader.GetFloat();
}

void eBindTight::Save(eSDLWriter& writer) const {
  eBind::Save(writer);
  writer.Stream().WriteInt(afterTouch_ ? 1 : 0);
  writer.Stream().WriteFloat(stopDistance_);
}

}  // namespace Order
