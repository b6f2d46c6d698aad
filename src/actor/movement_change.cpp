/*
 * Asks the actor's chassis for a new movement type and mode at phase 0, then either finishes at
 * once or polls the chassis on later steps until the type has taken effect.
 */
#include "actor/movement_change.h"

#include "actor/actor.h"
#include "actor/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

tRef<eMovementChange> eMovementChange::Create(int32_t type, int32_t mode, bool wait) {
  tRef<eMovementChange> order(new eMovementChange(), kAdoptRef);
  order->type_ = type;
  order->mode_ = mode;
  order->wait_ = wait ? 1 : 0;
  return order;
}

int32_t eMovementChange::Step(int32_t phase) {
  eActor* actor = GetActor();
  eResource* chassis = actor ? actor->GetChassis() : nullptr;
  // The shared empty chassis has no movement to change.
  if (!actor || !Actor::TakesMovementOrders(*actor)) return Done;
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  if (phase == 0) {
    if (type_ != -1) calls.setMovementType(chassis, type_);
    if (mode_ != -1) calls.setMovementMode(chassis, mode_);
  }
  // A mode is not waited for: with type -1 the order is done even when wait is set.
  if (wait_ == 0 || type_ == -1) return Done;
  // The requested type is tested first. For type 2, requested 2 with current 1 runs on, both 2 is
  // done, and requested 1 fails.
  if (calls.requestedMovementType(chassis) != type_) return Failed;
  return calls.currentMovementType(chassis) != type_ ? Running : Done;
}

void eMovementChange::Load(eSDLReader& reader) {
  type_ = reader.GetInt();
  mode_ = reader.GetInt();
}

void eMovementChange::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(type_);
  writer.Stream().WriteInt(mode_);
}

namespace {

const eRegistration g_movementChangeOrder("eMovementChange", &Create<eMovementChange>);

}  // namespace

}  // namespace Order
