// The one conversion between the pathfinder's records and the actors' own:
// a path buffer is an actor's route (points goal first, found, cost and the
// unit it was planned for), and a pather unit is the actors' pather unit
// (the actor, the unit flags with the caller's, the profile's radius and
// flags). The actors keep their route and unit types because they lie below
// the pathfinder.
#pragma once

#include "actor/pather_unit.h"
#include "actor/route.h"
#include "pather/path_buffer.h"
#include "pather/unit.h"

namespace Pather {

// The actors' unit: a unit without a profile keeps the actor's own radius
// and no profile flags.
Actor::ePatherUnit ToActorUnit(const eUnit& unit);
// The pather unit of the actors' unit: its actor's profile with its flags;
// no actor, no profile (a unit every query refuses).
eUnit FromActorUnit(const Actor::ePatherUnit& unit);

void ToRoute(const ePathBuffer& path, Actor::eRoute& route);
Actor::eRoute ToRoute(const ePathBuffer& path);
void FromRoute(const Actor::eRoute& route, ePathBuffer& path);
ePathBuffer FromRoute(const Actor::eRoute& route);

}  // namespace Pather
