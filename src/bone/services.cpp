/*
 * Builds each group of calls the first time its accessor runs, so static initialisers elsewhere
 * may use a group in whatever order they run.
 */
#include "bone/services.h"

namespace Bone {

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (bones)") {}

eViewPyramidCalls::eViewPyramidCalls() : eServiceGroup("Entities (view pyramid)") {}

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (bones)") {}

// Never destroyed: a skeleton released late still finds its groups.
eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eViewPyramidCalls& ViewPyramidCalls() {
  static auto* group = new eViewPyramidCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

namespace {
// Its initialiser goes through the accessors, which builds the groups even when no bone has called
// them yet.
const Core::eReportedGroups g_reportedBoneGroups{&SceneCalls(), &ViewPyramidCalls(), &GameControlCalls()};
}  // namespace

}  // namespace Bone
