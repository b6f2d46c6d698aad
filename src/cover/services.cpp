/*
 * Holds the single instance of each service group, built on first call; the report list below
 * makes those calls during static initialisation.
 */
#include "cover/services.h"

namespace Cover {

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for cover)") {}

eGameControlCalls& GameControlCalls() {
  static eGameControlCalls group;
  return group;
}

eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for cover)") {}

eHumanCalls& HumanCalls() {
  static eHumanCalls group;
  return group;
}

namespace {

const Core::eReportedGroups g_reportedCoverGroups{&GameControlCalls(), &HumanCalls()};

}  // namespace

}  // namespace Cover
