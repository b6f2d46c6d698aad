// The mission logic's calls into the squads, which the actors own above it:
// the squad of a name. The actors bind the entry (core/service.h); unbound,
// no squad has a name, so a selector naming one finds none.
//
// Quant step.
#pragma once

#include "core/service.h"
#include "core/tag.h"

namespace Actor {
class eSquad;
}

namespace Helper {

struct eSquadCalls : Core::eServiceGroup {
  eSquadCalls();

  // The scene's squad of the name, or null.
  Core::tService<Actor::eSquad*(const eTag& name)> findSquad{*this, "Actor::Squads::Find", "no squad has a name"};
};
eSquadCalls& SquadCalls();

}  // namespace Helper
