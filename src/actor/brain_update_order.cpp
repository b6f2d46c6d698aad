/*
 * Turns an order step into a request to the actor's brain: phase 0 sets a status bit if there is a
 * brain, and any phase reports the order done.
 */
#include "actor/brain_update_order.h"

#include "actor/actor.h"
#include "actor/brain.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_brainUpdate(eBrainUpdate::kClassName, &Create<eBrainUpdate>);

}  // namespace

tRef<eOrder> eBrainUpdate::Create() { return tRef<eOrder>(new eBrainUpdate(), kAdoptRef); }

int32_t eBrainUpdate::Step(int32_t phase) {
  if (phase == 0) {
    if (eActor* actor = GetActor(); actor && actor->GetBrain()) {
      actor->GetBrain()->SetStatus(Actor::eBrain::StatusUpdateRequested, true);
    }
  }
  return Done;
}

}  // namespace Order
