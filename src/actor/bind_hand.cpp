/*
 * Brings an actor near enough to a point to reach it by hand, without walking onto it. The point
 * is the sole candidate, and the stopping circle round it grows with the unit radius, the movement
 * state and reach_. MakeApproach first tries a straight walk to the circle, then falls back to a
 * found path cut off at the circle. IsCandidateReached uses the same circle with some slack added,
 * so that a walk ending on it counts as arrived.
 */
#include "actor/bind_hand.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindHand(eBindHand::kClassName, &Create<eBindHand>);

float PlaneDistance(const Vec2& a, const Vec2& b) { return std::sqrt(Vec2(a.x - b.x, a.y - b.y).LengthSquared()); }

bool Inside(const Vec3& p, const Vec2& centre, float radius) {
  return PlaneDistance(Vec2(p.x, p.y), centre) < radius;
}

}  // namespace

tRef<eOrder> eBindHand::Create(const Vec3& point, float reach, float tolerance) {
  tRef<eBindHand> order(new eBindHand(), kAdoptRef);
  order->target_.SetPoint(point);
  order->reach_ = reach;
  order->tolerance_ = tolerance;
  return order;
}

void eBindHand::PrepareRadius() {
  const eActor* actor = GetActor();
  radius_ = (actor ? actor->GetRadius() : 0.0f) + 400.0f;
}

void eBindHand::BuildCandidates() { candidates_.assign(1, TargetPosition()); }

float eBindHand::HandFactor() const {
  const eActor* actor = GetActor();
  const eResource* chassis = actor ? actor->GetChassis() : nullptr;
  // Movement state 1 doubles the factor; without an actor or a chassis the smaller one holds.
  return chassis && Actor::ChassisCalls().getMovementState(chassis) == 1 ? 3.0f : 1.5f;
}

float eBindHand::UnitRadius() const {
  const eActor* actor = GetActor();
  return actor ? Actor::PathfindingCalls().makeUnit(*actor, 0).radius : 0.0f;
}

bool eBindHand::IsCandidateReached(size_t candidate) {
  // With factor 1.5, unit radius 10, reach 20 and tolerance 5 the limit is 41, while the approach
  // aims for a circle of 35.
  return IsActorWithin(candidate, HandFactor() * UnitRadius() + tolerance_ + reach_ + 1.0f);
}

tRef<eOrder> eBindHand::MakeApproach() {
  eActor* actor = GetActor();
  if (!actor || candidates_.empty()) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec2 centre = candidates_.front();
  const float circle = HandFactor() * unit.radius + reach_;
  const Vec3 from = actor->GetChassisPosition();
  const Vec2 start(from.x, from.y);

  // The segment from the point (t = 0) to the actor (t = 1) meets the circle
  // round the point at t = +-circle / length; the larger root, when it lies
  // in [0, 1], is the crossing nearest the actor.
  const float length = PlaneDistance(centre, start);
  // An actor already inside the circle, or exactly on the point, skips the straight walk; the
  // length test also prevents a division by zero.
  if (length > 0.0f && circle / length <= 1.0f) {
    const float t = circle / length;
    const Vec2 crossing(centre.x + t * (start.x - centre.x), centre.y + t * (start.y - centre.y));
    const Actor::ePathfindingCalls::eStraightPath straight = pather.straightPath(unit, start, crossing, nullptr);
    // The straight walk is taken only while its cost stays below twice its length. A walk of
    // length 0 fails the test and goes on to the path search.
    if (2.0f * straight.length > straight.cost) {
      Actor::eRoute route;
      route.points = {Vec3(straight.end.x, straight.end.y, from.z), from};
      route.found = true;
      route.cost = straight.cost;
      route.unit = unit;
      return eMove::Create(route, 0);
    }
  }

  Actor::eRoute route;
  if (!pather.findPath(unit, Actor::ePathTask::ToPoint(centre), from, route)) return {};
  // Stored goal first: drop the points inside the circle and move the last
  // one inside onto the circle, where the first leg outwards crosses it.
  while (route.points.size() > 1 && Inside(route.points[0], centre, circle)) {
    // With two neighbouring points inside, the goal end is dropped and the test repeats. At least
    // one point remains, even when the whole path lies inside.
    if (Inside(route.points[1], centre, circle)) {
      route.points.erase(route.points.begin());
      continue;
    }
    const Vec3 in = route.points[0];
    const Vec3 out = route.points[1];
    // |in + s (out - in) - centre| = circle, for the s in [0, 1].
    const float dx = out.x - in.x;
    const float dy = out.y - in.y;
    const float fx = in.x - centre.x;
    const float fy = in.y - centre.y;
    const float a = dx * dx + dy * dy;
    const float b = 2.0f * (fx * dx + fy * dy);
    const float c = fx * fx + fy * fy - circle * circle;
    const float discriminant = b * b - 4.0f * a * c;
    // The larger root is the way out, as the stored point is inside and c is negative. From the
    // centre to a point 100 away with a circle of 35, a is 10000, b is 0 and c is -1225, giving s
    // = 0.35.
    const float s = a > 0.0f ? (-b + std::sqrt(std::fmax(discriminant, 0.0f))) / (2.0f * a) : 0.0f;
    // Rounding could push s slightly past the leg's ends; the clamp keeps the new goal on the leg.
    const float k = std::fmin(std::fmax(s, 0.0f), 1.0f);
    route.points[0] = Vec3(in.x + k * dx, in.y + k * dy, in.z + k * (out.z - in.z));
    break;
  }
  return eMove::Create(route, 0);
}

}  // namespace Order
