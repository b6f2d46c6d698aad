// The interaction rules' calls into the areas above them that the entities'
// and the scene's groups do not already hold: game control, whose selection
// and active unit the event trace watches (dbg_interactionEvent). The actors'
// flags and components are reached through Entity::ActorCalls(). The group
// is named for its owner, which binds it (core/service.h).
//
// Unbound, game control selects nothing and has no active unit: the trace
// watches only the entity manager's selection. The group is on the core's
// stand-in report (Core::LogStandIns).
#pragma once

#include <vector>

#include "core/service.h"

class eEntity;

namespace Interaction {

struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // The game control's selection, in order.
  Core::tService<std::vector<eEntity*>()> getSelection{*this, "eGameControl::GetSelection",
                                                       "the event trace watches no selected unit"};
  // The unit the player acts with, or null.
  Core::tService<eEntity*()> getActiveUnit{*this, "eGameControl::GetActiveUnit",
                                           "the event trace watches no active unit"};
};
eGameControlCalls& GameControlCalls();

}  // namespace Interaction
