#include "interaction/services.h"

namespace Interaction {

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for the interaction rules)") {}

// Never destroyed: an event raised late still finds its group.
eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedInteractionRuleGroups{&GameControlCalls()};

}  // namespace

}  // namespace Interaction
