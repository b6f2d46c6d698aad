// The chassis' calls into the subsystems above it: humans and their
// animation states (Chassis::HumanCalls), which decide whether a posture
// change may start and how fast a soldier's abilities let him go. Each group
// is named for its owner, which binds it when it is built (core/service.h).
//
// Unbound: no posture change is ever refused and every ability factor is 1,
// so a chassis applies a requested movement type at once.
#pragma once

#include <cstdint>

#include "core/service.h"

class eActor;

namespace Chassis {

// Subsystems 24 and 25: humans and their animation states. The foot
// chassis adds its entries here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // --- The foot chassis ----------------------------------------------------------------
  // The factor a human's abilities put on his speed and turn rate in the
  // mode and movement type. Unbound: 1, so soldiers move at their
  // description's speeds.
  Core::tService<float(const eActor* owner, int32_t mode, int32_t type)> speedFactor{
      *this, "Human::eParams_Speed", "soldiers move at their description's speeds",
      [](const eActor*, int32_t, int32_t) { return 1.0f; }};
};

eHumanCalls& HumanCalls();

}  // namespace Chassis
