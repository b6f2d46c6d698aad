#include "actor/waypoint_follower.h"

#include "core/format.h"

namespace Actor {

void eWaypointFollower::Start(const Helper::eRemapableId& name, eActor* owner, bool skip) {
  iterator.Start(name, owner);
  skipMove = skip;
}

void eWaypointFollower::Clear() {
  moving = false;
  skipMove = false;
  lastPosition = Vec2(kUnset, kUnset);
  tries = 0;
  iterator.Start(Helper::eRemapableId(), iterator.GetActor());
}

std::string eWaypointFollower::GetWaypointText() const {
  const char* name = HasWaypoint() ? iterator.GetTo().GetText().c_str() : "??";
  return eFormat("waypoint [%1%]").AddString(name).GetText();
}

}  // namespace Actor
