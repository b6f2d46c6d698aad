// The perception's calls into the subsystems above it: humans
// (Perception::HumanCalls), whose pose and stealth decide which vision rule
// applies to them, and the weapons' aiming records (Perception::AimCalls)
// that telescopic visors look through. Each group is named for its owner,
// which binds it when it is built (core/service.h).
//
// Unbound: every target stands and is not stealthy, and no aiming record is
// made.
#pragma once

#include "core/service.h"

namespace Perception {

// Subsystem 24: humans. The vision profiles add their entries here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();
};
eHumanCalls& HumanCalls();

// Subsystem 18: the weapons' aiming records. The visors add their entries
// here.
struct eAimCalls : Core::eServiceGroup {
  eAimCalls();
};
eAimCalls& AimCalls();

}  // namespace Perception
