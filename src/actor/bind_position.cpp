/*
 * Walks an actor onto one exact point by way of a path search, with the base class doing the
 * planning.
 */
#include "actor/bind_position.h"

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindPosition(eBindPosition::kClassName, &Create<eBindPosition>);

}  // namespace

tRef<eOrder> eBindPosition::Create(const Vec3& point) {
  tRef<eBindPosition> order(new eBindPosition(), kAdoptRef);
  order->target_.SetPoint(point);
  return order;
}

void eBindPosition::PrepareRadius() {
  const eActor* actor = GetActor();
  radius_ = (actor ? actor->GetRadius() : 0.0f) + 400.0f;
  firstTest_ = true;
}

void eBindPosition::BuildCandidates() { candidates_.assign(1, TargetPosition()); }

bool eBindPosition::IsCandidateReached(size_t candidate) {
  // The strict limit holds only for the first test after PrepareRadius. An actor 10 units off
  // fails it and gets a path; if that path ends 10 units off again, the next test passes at 16,
  // where a limit of 1 would make the plan fail for lack of progress.
  const bool reached = IsActorWithin(candidate, firstTest_ ? 1.0f : 16.0f);
  firstTest_ = false;
  return reached;
}

tRef<eOrder> eBindPosition::MakeApproach() {
  eActor* actor = GetActor();
  if (!actor || candidates_.empty()) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  Actor::eRoute route;
  if (!pather.findPath(unit, Actor::ePathTask::ToPoint(candidates_.front()), actor->GetChassisPosition(), route)) {
    // A null approach makes the base plan fail.
    return {};
  }
  return eMove::Create(route, 0);
}

}  // namespace Order
