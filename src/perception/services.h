// The perception's calls into the subsystems above it: humans
// (Perception::HumanCalls), whose pose and stealth decide which vision rule
// applies to them, and the weapons' aiming records (Perception::AimCalls)
// that telescopic visors look through. Each group is named for its owner,
// which binds it when it is built (core/service.h).
//
// Unbound: every target stands and is not stealthy, and no aiming record is
// made.
//
// The unmasking rules ask the humans for a human's skin and game control
// (Perception::GameControlCalls) for the other party of an examination.
// Unbound: no human has a skin and nobody is examined, so the rules' `Skin`
// and `Examine` terms never hold.
#pragma once

#include <string>

#include "core/service.h"

class eGameEntity;

namespace Perception {

// Subsystem 24: humans. The vision profiles add their entries here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // --- Unmasking rules ----------------------------------------------------------------
  // The name of the entity description the human's skin shows ("": none).
  Core::tService<std::string(const eGameEntity* human)> skinDescription{*this, "eHuman::GetSkinDescription",
                                                                        "no human has a skin to unmask by"};
};
eHumanCalls& HumanCalls();

// Subsystem 18: the weapons' aiming records. The visors add their entries
// here.
struct eAimCalls : Core::eServiceGroup {
  eAimCalls();
};
eAimCalls& AimCalls();

// Subsystem 26: game control. The unmasking rules add their entry here.
struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // The entity on the other side of the examination pair that holds the
  // entity on either side, or null.
  Core::tService<eGameEntity*(const eGameEntity* entity)> examinationPartner{*this, "eGameControl::GetExaminationPartner",
                                                                             "nobody is examined"};
};
eGameControlCalls& GameControlCalls();

}  // namespace Perception
