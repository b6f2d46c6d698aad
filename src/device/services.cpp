#include "device/services.h"

namespace Device::Services {

eGuiServices& Gui() {
  static eGuiServices group;
  return group;
}

eSceneServices& Scene() {
  static eSceneServices group;
  return group;
}

eGameControlServices& GameControl() {
  static eGameControlServices group;
  return group;
}

namespace {

const Core::eReportedGroups g_reportedDeviceGroups{&Gui(), &Scene(), &GameControl()};

}  // namespace

}  // namespace Device::Services
