// The pather's view of a moving unit as the movement orders hand it to the
// pathfinding group: the actor it stands for, the unit flags the caller
// added (0x2 and 0x8 when a move task plans, 4 when a route's end is tested),
// its radius and its profile (flag 4: infantry) with the profile's two
// radii, which the crowd push of infantry chooses between. A unit without an
// actor is no unit (a route planned without one cannot be followed).
#pragma once

#include <cstdint>

class eActor;

namespace Actor {

struct ePatherUnit {
  static constexpr uint32_t ProfileInfantry = 4;

  bool IsValid() const { return actor != nullptr; }
  bool IsInfantry() const { return (profileFlags & ProfileInfantry) != 0; }

  const eActor* actor = nullptr;
  uint32_t flags = 0;
  float radius = 0.0f;
  uint32_t profileFlags = 0;
  // The profile's radius for a neighbour standing within 0.1 units, and
  // for one further off.
  float profileRadii[2] = {0.0f, 0.0f};
};

}  // namespace Actor
