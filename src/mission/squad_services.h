// The mission logic's calls into the squads, which the actors own above it:
// the squad of a name. The actors bind the entry (core/service.h); unbound,
// no squad has a name, so a selector naming one finds none.
//
// Quant step.
#pragma once

#include <vector>

#include "core/service.h"
#include "core/tag.h"

class eActor;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypointIterator;

struct eSquadCalls : Core::eServiceGroup {
  eSquadCalls();

  // The scene's squad of the name, or null.
  Core::tService<Actor::eSquad*(const eTag& name)> findSquad{*this, "Actor::Squads::Find", "no squad has a name"};
  // The names of the scene's squads, for the editor's lists.
  Core::tService<std::vector<eTag>()> names{*this, "Actor::Squads::GetNames"};

  // The squad's members in member order.
  Core::tService<std::vector<eActor*>(const Actor::eSquad* squad)> members{*this, "Actor::eSquad::GetMembers",
                                                                           "squads have no members"};
  // The waypoint route the squad follows, or null.
  Core::tService<eWaypointIterator*(Actor::eSquad* squad)> getRoute{*this, "Actor::eSquad::GetWaypointIterator",
                                                                    "no squad follows waypoints"};
};
eSquadCalls& SquadCalls();

}  // namespace Helper
