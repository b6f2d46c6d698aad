/*
 * Turns a goal into moves: Plan finds a route and sets a move order as the child, and Step updates
 * that child and decides what its end means. An actor on a blocked spot gets an escape move first,
 * after which Plan runs again. The stage tells Step which kind of child has just ended, and the
 * start position tells it whether a failed move got anywhere.
 */
#include "actor/move_task.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/squad.h"
#include "actor/move_order.h"
#include "actor/services.h"
#include "core/error.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

bool AtOrigin(const Vec2& point) { return std::fabs(point.x) <= 0.00001f && std::fabs(point.y) <= 0.00001f; }

}  // namespace

tRef<eMoveTask> eMoveTask::CreateToPoint(const Vec2& point) {
  if (AtOrigin(point)) Error::Warning("eOrderMovement", __LINE__, "Moving to zero bug!");
  tRef<eMoveTask> order(new eMoveTask(), kAdoptRef);
  order->task_ = Actor::ePathTask::ToPoint(point);
  return order;
}

tRef<eMoveTask> eMoveTask::CreateToArea(const eBoundingArea& area) {
  tRef<eMoveTask> order(new eMoveTask(), kAdoptRef);
  order->task_ = Actor::ePathTask::IntoArea(area);
  return order;
}

// Save writes nothing but a point, so an area task could not be restored from it.
bool eMoveTask::IsRegistered() const { return task_.IsPoint() && eSingleOrder::IsRegistered(); }

int32_t eMoveTask::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  eResource* chassis = actor->GetChassis();
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  // Gives back the driver places that Plan reserved.
  if (phase == 2) {
    if (chassis) calls.releaseDriverPlaces(chassis);
    return Done;
  }
  if (phase == 0) {
    // The shared empty chassis drives nothing.
    if (!Actor::TakesMovementOrders(*actor) || !calls.canDrive(chassis)) return Failed;
    SetFlag(FlagActive, true);
    return Plan(*actor);
  }
  if (phase != 1) return Failed;

  // With no child the result stays Done. In the unblocking stage, where no escape route may have
  // been found, this leads on to another Plan.
  int32_t result = Done;
  if (eOrder* child = GetChild()) {
    result = child->Update();
    if (result == Running) return Running;
    SetChild(nullptr);
  }
  if (stage_ == StageUnblocking) return Plan(*actor);
  // A failure at the very place the move began ends the task; planning again from there could
  // repeat without end.
  if (stage_ == StageMoving && result == Failed) {
    Vec3 at;
    actor->GetPosition(at);
    // Progress: the move failed somewhere else than where it began, so a
    // new route is planned from there.
    if (std::fabs(at.x - startX_) > 0.00001f || std::fabs(at.y - startY_) > 0.00001f) return Plan(*actor);
    return Failed;
  }
  if (Actor::eBrain* brain = actor->GetBrain(); brain && brain->IsCommander()) brain->GetSquad()->ClearWaiting();
  return result;
}

int32_t eMoveTask::Plan(eActor& actor) {
  eResource* chassis = actor.GetChassis();
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  calls.reserveDriverPlaces(chassis);
  stage_ = StagePlanning;
  SetFlag(FlagActive, true);
  SetChild(nullptr);
  if (!calls.isUsable(chassis)) return Failed;

  const Actor::ePatherUnit unit = pather.makeUnit(actor, 0x2 | 0x8);
  Vec3 at;
  actor.GetPosition(at);
  // Tries count in a row: each blocked Plan adds one, and the first Plan on a free spot sets them
  // back to 0. After 20 escape tries the next blocked Plan fails. Without an escape route the task
  // still runs on, and the next step plans again with a higher try number.
  if (pather.isBlocked(unit, Vec2(at.x, at.y))) {
    stage_ = StageUnblocking;
    if (unblockTries_ >= kMaxUnblockTries) return Failed;
    ++unblockTries_;
    if (tRef<eMove> escape = NewUnblockMove(unit, unblockTries_)) SetChild(std::move(escape));
    return Running;
  }
  unblockTries_ = 0;
  Actor::eRoute route;
  if (!pather.findPath(unit, task_, at, route)) return Failed;
  route.unit = unit;
  // Noted for Step, which compares it with the actor's position when the move fails.
  startX_ = at.x;
  startY_ = at.y;
  stage_ = StageMoving;
  SetChild(eMove::Create(route, 0));
  return Running;
}

void eMoveTask::Load(eSDLReader& reader) {
  Vec2 point;
  point.x = reader.GetFloat();
  point.y = reader.GetFloat();
  if (AtOrigin(point)) Error::Warning("eOrderMovement", __LINE__, "loaded zero movetask");
  task_ = Actor::ePathTask::ToPoint(point);
}

// Writes x before y, the order in which Load reads them. Stage, tries and start position are not
// kept.
void eMoveTask::Save(eSDLWriter& writer) const {
  writer.Stream().WriteFloat(task_.point.x);
  writer.Stream().WriteFloat(task_.point.y);
}

tRef<eMove> NewUnblockMove(const Actor::ePatherUnit& unit, int32_t tries) {
  Actor::eRoute route;
  // The unit is put on the route afterwards because a move fails at its start when its route has
  // no valid unit.
  if (!Actor::PathfindingCalls().findEscapeRoute(unit, route, tries, 7)) return {};
  route.unit = unit;
  return eMove::Create(route, eMove::MoveDirect);
}

namespace {

const eRegistration g_moveTaskOrder("eMoveTask", &Create<eMoveTask>);

}  // namespace

}  // namespace Order
