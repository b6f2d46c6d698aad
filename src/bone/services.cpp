#include "bone/services.h"

namespace Bone {

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (bones)") {}

eViewPyramidCalls::eViewPyramidCalls() : eServiceGroup("Entities (view pyramid)") {}

// Never destroyed: a skeleton released late still finds its groups.
eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eViewPyramidCalls& ViewPyramidCalls() {
  static auto* group = new eViewPyramidCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedBoneGroups{&SceneCalls(), &ViewPyramidCalls()};
}  // namespace

}  // namespace Bone
