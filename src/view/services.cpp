#include "view/services.h"

namespace View {

eBoneCalls::eBoneCalls() : eServiceGroup("Skeletons (views)") {}

eEntityCalls::eEntityCalls() : eServiceGroup("Entities (views)") {}

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (views)") {}

// Never destroyed: a view released late still finds its groups.
eBoneCalls& BoneCalls() {
  static auto* group = new eBoneCalls;
  return *group;
}

eEntityCalls& EntityCalls() {
  static auto* group = new eEntityCalls;
  return *group;
}

eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedViewGroups{&BoneCalls(), &EntityCalls(), &SceneCalls()};

}  // namespace

}  // namespace View
