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

eSoundServices& Sound() {
  static eSoundServices group;
  return group;
}

namespace {

const Core::eReportedGroups g_reportedDeviceGroups{&Gui(), &Scene(), &Sound()};

}  // namespace

}  // namespace Device::Services
