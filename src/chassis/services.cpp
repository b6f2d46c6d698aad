/*
 * Keeps the human calls in a function-local static, so the group exists before
 * g_reportedChassisGroups takes its address.
 */
#include "chassis/services.h"

namespace Chassis {

eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the chassis)") {}

eHumanCalls& HumanCalls() {
  static eHumanCalls group;
  return group;
}

namespace {

const Core::eReportedGroups g_reportedChassisGroups{&HumanCalls()};

}  // namespace

}  // namespace Chassis
