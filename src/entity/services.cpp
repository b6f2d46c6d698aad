#include "entity/services.h"

namespace Entity {

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (entities)") {}

eVisibilityCalls::eVisibilityCalls() : eServiceGroup("Perception (entities)") {}

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (entities)") {}

// Never destroyed: an entity released late still finds its groups.
eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eVisibilityCalls& VisibilityCalls() {
  static auto* group = new eVisibilityCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedEntityGroups{&SceneCalls(), &VisibilityCalls(), &GameControlCalls()};
}  // namespace

}  // namespace Entity
