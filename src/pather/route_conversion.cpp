/*
 * Copies routes and units field by field between the pathfinder's and the actors' records. The
 * by-value forms call the by-reference ones, and these convert the unit along with the points. The
 * way back ignores the stored radius and profile flags and takes the profile from the actor again.
 */
#include "pather/route_conversion.h"

#include "actor/actor.h"

namespace Pather {

Actor::ePatherUnit ToActorUnit(const eUnit& unit) {
  Actor::ePatherUnit out;
  out.actor = unit.actor;
  out.flags = unit.flags;
  if (unit.profile) {
    out.radius = unit.profile->radius;
    out.profileFlags = unit.profile->flags;
  } else if (unit.actor) {
    out.radius = unit.actor->GetRadius();
  }
  // One radius serves the crowd push whether the neighbour stands close or
  // not.
  out.profileRadii[0] = out.profileRadii[1] = out.radius;
  return out;
}

eUnit FromActorUnit(const Actor::ePatherUnit& unit) {
  eUnit out;
  if (unit.actor) {
    // The masked state bits are the profile id, so the unit gets the actor's present profile, even
    // if the route was planned with another.
    out.Init(static_cast<uint8_t>(unit.actor->GetActorState() & eActor::StatePatherMask));
    out.actor = unit.actor;
  } else {
    out.Init(kNoProfile);
  }
  // Assigned after Init, so the caller's flags stand whatever Init left there.
  out.flags = unit.flags;
  return out;
}

void ToRoute(const ePathBuffer& path, Actor::eRoute& route) {
  route.points = path.points;
  route.found = path.valid;
  route.cost = path.cost;
  route.unit = ToActorUnit(path.unit);
}

Actor::eRoute ToRoute(const ePathBuffer& path) {
  Actor::eRoute route;
  ToRoute(path, route);
  return route;
}

void FromRoute(const Actor::eRoute& route, ePathBuffer& path) {
  path.points = route.points;
  path.valid = route.found;
  path.cost = route.cost;
  path.unit = FromActorUnit(route.unit);
}

ePathBuffer FromRoute(const Actor::eRoute& route) {
  ePathBuffer path;
  FromRoute(route, path);
  return path;
}

}  // namespace Pather
