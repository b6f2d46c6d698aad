/*
 * Plans a route to the first waypoint, joins the legs to the second and third onto it, and hands
 * the whole to a child move order. The child is updated in the same step that starts it. The order
 * ends when the child does, or earlier, once the child's cursor reaches the segment number noted
 * while planning.
 */
#include "actor/move_smooth.h"

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/services.h"

namespace Order {

tRef<eMoveSmooth> eMoveSmooth::Create(const Vec2& a, const Vec2& b, const Vec2& c) {
  tRef<eMoveSmooth> order(new eMoveSmooth(), kAdoptRef);
  order->a_ = a;
  order->b_ = b;
  order->c_ = c;
  return order;
}

int32_t eMoveSmooth::Step(int32_t phase) {
  if (phase != 0 && phase != 1) return Done;
  eActor* actor = GetActor();
  if (!actor) return Failed;
  if (phase == 0 && Start(*actor) != Running) return Failed;
  eOrder* child = GetChild();
  if (!child) return Done;
  const int32_t result = child->Update();
  if (result == Running) {
    // A passed: the next smooth move takes over from here.
    return static_cast<eMove*>(child)->GetCursor().segment >= lastSegment_ ? Done : Running;
  }
  SetChild(nullptr);
  return result == Failed ? Failed : Done;
}

int32_t eMoveSmooth::Start(eActor& actor) {
  eResource* chassis = actor.GetChassis();
  if (!Actor::TakesMovementOrders(actor) || !Actor::ChassisCalls().isUsable(chassis)) return Failed;
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(actor, 0);
  Vec3 at;
  actor.GetPosition(at);
  Actor::eRoute route;
  if (!pather.findPath(unit, Actor::ePathTask::ToPoint(a_), at, route)) return Failed;
  route.unit = unit;
  pather.smooth(route);
  const int32_t count = static_cast<int32_t>(route.points.size());
  // The goal is stored first, so a doubled goal shows as two equal points at the front. Its
  // segment has no length and is not counted: 5 points give 4, or 3 when the goal is doubled.
  const bool doubled = count >= 2 && route.points[0].x == route.points[1].x && route.points[0].y == route.points[1].y &&
                       route.points[0].z == route.points[1].z;
  lastSegment_ = doubled ? count - 2 : count - 1;
  // Each further leg starts where the one before ends, so the legs join.
  Actor::eRoute leg;
  // The later legs are optional: without a way to B, C is not tried and the route ends at A. The
  // waypoints have no height, so the actor's own is used.
  if (pather.findPath(unit, Actor::ePathTask::ToPoint(b_), Vec3(a_.x, a_.y, at.z), leg)) {
    pather.append(route, leg);
    if (pather.findPath(unit, Actor::ePathTask::ToPoint(c_), Vec3(b_.x, b_.y, at.z), leg)) pather.append(route, leg);
  }
  pather.smooth(route);
  route.unit = unit;
  SetChild(eMove::Create(route, 0));
  return Running;
}

}  // namespace Order
