// The aircraft's brain and its root state. The brain is the base brain
// under a class of its own ("airborne" in the brain registry); the root
// state ("airborne" in the brain-state registry, a separate list, so the one
// name never meets itself) only flies the waypoint route the mission gives:
// each brain pass without work takes the route's next order, and the notice
// behind it moves the hold zone to where the aircraft is and asks for the
// next pass at once. Attacks from the air are given as orders (the air
// attack, air_attack_order.h). Quant step.
#pragma once

#include <cstdint>

#include "actor/brain.h"
#include "actor/brain_state.h"
#include "io/resource.h"
#include "platform/counted_ref.h"

namespace Actor {

class eAirborneBrain : public eBrain {
 public:
  eAirborneBrain() = default;
  ~eAirborneBrain() override;

  // A new airborne brain.
  tRef<eResource> New() const override;
};

class eABS_Root : public eBrainState {
 public:
  // The notify kind behind a waypoint order.
  static constexpr int32_t kWaypointDone = 11;

  // 1: the name "airborne"; 11: the zone centre to the aircraft, and with
  // the steps before it done (a = 1) the next pass at once.
  void HandleEvent(const eBrainEvent& event) override;
  // The route's next order with the notice behind it; nothing (and no
  // text) without one.
  void Think() override;
};

}  // namespace Actor
