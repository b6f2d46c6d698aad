#include "mission/waypoint_commands.h"

namespace Helper {

eWaypointCommandCalls::eWaypointCommandCalls() : eServiceGroup("Statement interpreter (for the waypoints)") {}

// Never destroyed: waypoints released at exit still find the group.
eWaypointCommandCalls& WaypointCommandCalls() {
  static auto* group = new eWaypointCommandCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedWaypointGroups{&WaypointCommandCalls()};
}  // namespace

}  // namespace Helper
