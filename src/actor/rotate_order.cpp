/*
 * Passes a turn on to the actor's chassis and translates its answer into an order result. Step
 * marks the chassis as moving before the first command and as not moving before the stop command,
 * then sends the command of the phase.
 */
#include "actor/rotate_order.h"

#include "actor/actor.h"
#include "actor/movement_answers.h"
#include "actor/services.h"
#include "core/error.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

tRef<eRotate> eRotate::Create(const eTarget& target, float tolerance) {
  tRef<eRotate> order(new eRotate(), kAdoptRef);
  order->target_.Assign(target);
  order->tolerance_ = tolerance;
  return order;
}

int32_t eRotate::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  eResource* chassis = actor->GetChassis();
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  // A null chassis also passes this check while orderMove is unbound, so chassis may be null in
  // the calls below.
  if (!Actor::TakesMovementOrders(*actor)) {
    // The shared empty chassis turns nobody; the order ends instead of the
    // program.
    Error::Warning("eOrderMovement", __LINE__, "Generic chassis doesn't support order ROTATE");
    return Failed;
  }
  if (phase == 0) {
    SetFlag(FlagActive, true);
    calls.setMovementState(chassis, 1);
  } else if (phase == 2) {
    calls.setMovementState(chassis, 0);
  }
  return Movement::ResultOf(calls.orderRotate(chassis, *this, Movement::CommandOf(phase)));
}

void eRotate::Load(eSDLReader& reader) {
  target_.Load(reader);
  // Any nonzero number becomes 1. The fields must be read in the order Save writes them: target,
  // precise flag, tolerance.
  precise_ = reader.GetInt() != 0 ? 1 : 0;
  tolerance_ = reader.GetFloat();
}

void eRotate::Save(eSDLWriter& writer) const {
  target_.Save(writer);
  writer.Stream().WriteInt(precise_);
  writer.Stream().WriteFloat(tolerance_);
}

namespace {

const eRegistration g_rotateOrder("eRotate", &Create<eRotate>);

}  // namespace

}  // namespace Order
