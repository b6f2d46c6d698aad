#include "core/core_services.h"

namespace Core {

eDeviceCalls::eDeviceCalls()
    : eServiceGroup("Devices (main loop)",
                    "no window test, input, device restore, present or screenshots; a fatal "
                    "error pauses and releases nothing"),
      isMainWindowActive(*this, "Device::eWindowMain::IsActive", [] { return true; }) {}

eRenderCalls::eRenderCalls() : eServiceGroup("Rendering (frames)", "frames draw nothing and wait for no GPU") {}

eGuiCalls::eGuiCalls()
    : eServiceGroup("GUI toolkit (main loop)", "no GUI updates or draw list; log lines go to the log file only") {}

eAnimationCalls::eAnimationCalls() : eServiceGroup("Skeletons and animation", "no animation states to update") {}

eSceneViewCalls::eSceneViewCalls() : eServiceGroup("Game control (scene view)", "no following camera") {}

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

}  // namespace Core
