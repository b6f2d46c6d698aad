// An actor's own walk along a waypoint route: the route iterator of the
// mission logic, the failed path attempts towards the current waypoint,
// where the actor stood at the last attempt, whether the current waypoint
// has been taken up, and whether the route's points count as reached
// without moving. The brain holds one; the orders that fly or walk a route
// hold their own. The orders a route hands out are the movement orders'.
#pragma once

#include <cstdint>
#include <string>

#include "math/vec2.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint_iterator.h"

class eActor;

namespace Actor {

class eWaypointFollower {
 public:
  // The engine's invalid point: no path attempt was made yet.
  static constexpr float kUnset = 3.4e38f;

  // The route starts at the named waypoint for the owner.
  void Start(const Helper::eRemapableId& name, eActor* owner, bool skipMove);
  // Not moving, nothing skipped, no attempt, the iterator at the empty name.
  void Clear();
  bool HasWaypoint() const { return iterator.GetCurrent() != nullptr; }
  // The iterator's suspended bit.
  bool IsWaypointStopped() const { return iterator.IsSuspended(); }
  // "waypoint [<name>]", or "waypoint [??]" without a current waypoint.
  std::string GetWaypointText() const;

  Helper::eWaypointIterator iterator;
  int32_t tries = 0;
  Vec2 lastPosition{kUnset, kUnset};
  bool moving = false;
  bool skipMove = false;
};

}  // namespace Actor
