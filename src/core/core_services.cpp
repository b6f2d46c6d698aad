/*
 * Builds the six service groups, each on the first call of its accessor, so a static initialiser
 * elsewhere that binds an entry finds its group constructed. The three entries initialised here
 * have fallbacks that return a value, which keeps callers working before an owner binds them.
 */
#include "core/core_services.h"

namespace Core {
namespace {

std::string Itself(const std::string& text) { return text; }

}  // namespace

// The base is constructed before the entries, so they can take the group through *this.
eDeviceCalls::eDeviceCalls()
    : eServiceGroup("Devices (main loop)"),
      isMainWindowActive(*this, "Device::eWindowMain::IsActive", "the program counts as in front",
                         [] { return true; }) {}

eRenderCalls::eRenderCalls() : eServiceGroup("Rendering (frames)") {}

eGuiCalls::eGuiCalls() : eServiceGroup("GUI toolkit (main loop)") {}

eAnimationCalls::eAnimationCalls() : eServiceGroup("Skeletons and animation") {}

eSceneViewCalls::eSceneViewCalls() : eServiceGroup("Game control (scene view)") {}

eIoCalls::eIoCalls()
    : eServiceGroup("Resources and texts (for the core)"),
      getDiskPath(*this, "IO::Repository::GetDiskPath", "resource names are their own disk paths", &Itself),
      getText(*this, "Core::GetText", "text keys stand for their texts", &Itself) {}

eDeviceCalls& DeviceCalls() {
  static auto* group = new eDeviceCalls;
  return *group;
}

eRenderCalls& RenderCalls() {
  static auto* group = new eRenderCalls;
  return *group;
}

eGuiCalls& GuiCalls() {
  static auto* group = new eGuiCalls;
  return *group;
}

eAnimationCalls& AnimationCalls() {
  static auto* group = new eAnimationCalls;
  return *group;
}

eSceneViewCalls& SceneViewCalls() {
  static auto* group = new eSceneViewCalls;
  return *group;
}

eIoCalls& IoCalls() {
  static auto* group = new eIoCalls;
  return *group;
}

namespace {

// Taking these addresses calls each accessor, so all six groups exist once this initialiser has
// run, even if nothing has bound to them.
const eReportedGroups g_reportedCoreGroups{&DeviceCalls(),    &RenderCalls(),    &GuiCalls(),
                                           &AnimationCalls(), &SceneViewCalls(), &IoCalls()};

}  // namespace

}  // namespace Core
