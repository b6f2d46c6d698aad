/*
 * Holds the single group of mission command services and forwards command creation and the outcome
 * query to whatever is bound there.
 */
#include "mission/mission_command.h"

namespace Helper {

eMissionCommandCalls::eMissionCommandCalls() : Core::eServiceGroup("Mission commands") {}

eMissionCommandCalls& MissionCommandCalls() {
  static eMissionCommandCalls calls;
  return calls;
}

namespace {
const Core::eReportedGroups g_reportedCommandGroups{&MissionCommandCalls()};
}  // namespace

std::unique_ptr<eCommand> CreateCommand(const char* name, int32_t mode) {
  // Takes over the raw pointer the entry gives its caller; null stays null, so test the result.
  return std::unique_ptr<eCommand>(MissionCommandCalls().createCommand(name, mode));
}

int32_t GetMissionOutcome() { return MissionCommandCalls().getOutcome(); }

}  // namespace Helper
