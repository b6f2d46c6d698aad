// The chassis' calls into the subsystems above it: humans and their
// animation states (Chassis::HumanCalls), which decide whether a posture
// change may start and how fast a soldier's abilities let him go. Each group
// is named for its owner, which binds it when it is built (core/service.h).
//
// Unbound: no posture change is ever refused and every ability factor is 1,
// so a chassis applies a requested movement type at once.
#pragma once

#include "core/service.h"

namespace Chassis {

// Subsystems 24 and 25: humans and their animation states. The foot
// chassis adds its entries here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();
};

eHumanCalls& HumanCalls();

}  // namespace Chassis
