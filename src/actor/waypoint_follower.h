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
#include "platform/counted_ref.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint_iterator.h"

class eActor;

namespace Order {
class eOrder;
}

namespace Actor {

class eWaypointFollower {
 public:
  // The engine's invalid point: no path attempt was made yet.
  static constexpr float kUnset = 3.4e38f;
  // Failed path attempts towards a waypoint before the route gives it up.
  static constexpr int32_t kMaxTries = 6;

  // The route starts at the named waypoint for the owner.
  void Start(const Helper::eRemapableId& name, eActor* owner, bool skipMove);
  // Not moving, nothing skipped, no attempt, the iterator at the empty name.
  void Clear();
  bool HasWaypoint() const { return iterator.GetCurrent() != nullptr; }
  // The iterator's suspended bit.
  bool IsWaypointStopped() const { return iterator.IsSuspended(); }
  // "waypoint [<name>]", or "waypoint [??]" without a current waypoint.
  std::string GetWaypointText() const;
  // The next piece of work on the route for the actor, which the caller
  // takes over; null when the route gives none (the chassis does not work,
  // the route is stopped or at its end). A waypoint is taken up with a
  // move task (one point ahead) or a smooth move (two or three) and counts
  // as reached within its radius (at once with skip move), which runs its
  // arrival commands for the actor and goes on to the next. Not there yet:
  // a new move after the actor moved, else a wait of 1.5^tries x (0.5 to
  // 1.5) seconds; after six failed tries the warning "Actor %s cannot move
  // to waypoint %s" and the route goes on without the waypoint's commands.
  tRef<Order::eOrder> NextOrder(eActor& actor);

  Helper::eWaypointIterator iterator;
  int32_t tries = 0;
  Vec2 lastPosition{kUnset, kUnset};
  bool moving = false;
  bool skipMove = false;
};

}  // namespace Actor
