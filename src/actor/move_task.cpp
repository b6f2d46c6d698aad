#include "actor/move_task.h"

#include <cmath>

#include "actor/actor.h"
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

bool eMoveTask::IsRegistered() const { return task_.IsPoint() && eSingleOrder::IsRegistered(); }

int32_t eMoveTask::Step(int32_t) { return Done; }

int32_t eMoveTask::Plan(eActor&) { return Failed; }

void eMoveTask::Load(eSDLReader& reader) {
  Vec2 point;
  point.x = reader.GetFloat();
  point.y = reader.GetFloat();
  if (AtOrigin(point)) Error::Warning("eOrderMovement", __LINE__, "loaded zero movetask");
  task_ = Actor::ePathTask::ToPoint(point);
}

void eMoveTask::Save(eSDLWriter& writer) const {
  writer.Stream().WriteFloat(task_.point.x);
  writer.Stream().WriteFloat(task_.point.y);
}

tRef<eMove> NewUnblockMove(const Actor::ePatherUnit& unit, int32_t tries) {
  Actor::eRoute route;
  if (!Actor::PathfindingCalls().findEscapeRoute(unit, route, tries, 7)) return {};
  route.unit = unit;
  return eMove::Create(route, eMove::MoveDirect);
}

namespace {

const eRegistration g_moveTaskOrder("eMoveTask", &Create<eMoveTask>);

}  // namespace

}  // namespace Order
