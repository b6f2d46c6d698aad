/*
 * Flies an aircraft along its route one order at a time: a pass of Think takes the next waypoint
 * order and queues a notice behind it, and HandleEvent answers that notice by moving the zone
 * centre and, when event.a is set, requesting another pass.
 */
#include "actor/airborne_brain.h"

#include <utility>

#include "actor/actor.h"
#include "actor/notify_state_order.h"
#include "order/complex_order.h"
#include "order/order.h"

namespace Actor {

namespace {

const eBrainRegistration g_airborneBrain("airborne", &CreateBrain<eAirborneBrain>);
const eBrainStateRegistration g_airborneRoot("airborne", &CreateState<eABS_Root>, eBrainStateRegistration::KindRoot);

}  // namespace

eAirborneBrain::~eAirborneBrain() = default;

tRef<eResource> eAirborneBrain::New() const { return tRef<eResource>(new eAirborneBrain(), kAdoptRef); }

void eABS_Root::HandleEvent(const eBrainEvent& event) {
  eBrain* brain = GetBrain();
  switch (event.kind) {
    case 1:
      SetName("airborne");
      break;
    case kWaypointDone:
      if (!brain) break;
      brain->SetZoneCentreHere();
      // With event.a zero the zone centre still moves, but no extra pass is requested.
      if (event.a != 0) brain->SetStatus(eBrain::StatusUpdateRequested, true);
      break;
    default:
      break;
  }
}

void eABS_Root::Think() {
  // Cleared first, so a pass that finds no waypoint leaves no stale text.
  SetText("");
  eBrain* brain = GetBrain();
  eActor* actor = brain ? brain->GetActor() : nullptr;
  if (!actor) return;
  tRef<Order::eOrder> waypoint = brain->GetRoute().NextOrder(*actor);
  if (!waypoint) return;
  SetText(brain->GetWaypointText(), true);
  if (Order::eComplexOrder* order = NewStateOrder()) {
    order->Push(std::move(waypoint), 0);
    order->Push(Order::eNotifyState::Create(this, kWaypointDone), 0);
  }
}

}  // namespace Actor
