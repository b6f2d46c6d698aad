#include "render/services.h"

namespace Render::Services {

eGameControlServices::eGameControlServices() : eServiceGroup("Game control (for the renderer)") {}

eGameControlServices& GameControl() {
  static eGameControlServices* group = new eGameControlServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedGameControlGroup{&GameControl()};

}  // namespace

}  // namespace Render::Services
