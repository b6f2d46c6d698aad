/*
 * Builds the perception's service groups, each as a function-local static made on first call, so
 * that static initialisers elsewhere can reach a group in whatever order they run.
 */
#include "perception/services.h"

namespace Perception {

eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for perception)") {}

eHumanCalls& HumanCalls() {
  static eHumanCalls group;
  return group;
}

eAimCalls::eAimCalls() : eServiceGroup("Weapons (for perception)") {}

eAimCalls& AimCalls() {
  static eAimCalls group;
  return group;
}

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for perception)") {}

eGameControlCalls& GameControlCalls() {
  static eGameControlCalls group;
  return group;
}

eBrainCalls::eBrainCalls() : eServiceGroup("Brains (for the sensor)") {}

eBrainCalls& BrainCalls() {
  static eBrainCalls group;
  return group;
}

namespace {

// These objects call the accessors during static initialisation, so the groups exist even if
// nothing binds them.
const Core::eReportedGroups g_reportedSensorGroups{&BrainCalls()};
const Core::eReportedGroups g_reportedPerceptionGroups{&HumanCalls(), &AimCalls()};
const Core::eReportedGroups g_reportedUnmaskingGroups{&GameControlCalls()};

}  // namespace

}  // namespace Perception
