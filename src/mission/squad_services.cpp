#include "mission/squad_services.h"

namespace Helper {

eSquadCalls::eSquadCalls() : eServiceGroup("Actors: squads (for the mission logic)") {}

// Never destroyed: mission objects released at exit still find the group.
eSquadCalls& SquadCalls() {
  static auto* group = new eSquadCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedSquadGroups{&SquadCalls()};
}  // namespace

}  // namespace Helper
