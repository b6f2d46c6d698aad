#include "render/services.h"

namespace Render::Services {

eGameControlServices::eGameControlServices() : eServiceGroup("Game control (for the renderer)") {}

eMenuServices::eMenuServices() : eServiceGroup("Menu pages (for the renderer)") {}

eGameControlServices& GameControl() {
  static eGameControlServices* group = new eGameControlServices();  // never destroyed: late callers stay safe
  return *group;
}

eMenuServices& Menus() {
  static eMenuServices* group = new eMenuServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedRendererGroups{&GameControl(), &Menus()};

}  // namespace

}  // namespace Render::Services
