#include "render/services.h"

namespace Render::Services {

eGameControlServices::eGameControlServices() : eServiceGroup("Game control (for the renderer)") {}

eMenuServices::eMenuServices() : eServiceGroup("Menu pages (for the renderer)") {}

eViewServices::eViewServices() : eServiceGroup("Views (for the renderer)") {}

eEntityServices::eEntityServices() : eServiceGroup("Entities (for the renderer)") {}

eViewServices& Views() {
  static eViewServices* group = new eViewServices();  // never destroyed: late callers stay safe
  return *group;
}

eEntityServices& Entities() {
  static eEntityServices* group = new eEntityServices();  // never destroyed: late callers stay safe
  return *group;
}

eGameControlServices& GameControl() {
  static eGameControlServices* group = new eGameControlServices();  // never destroyed: late callers stay safe
  return *group;
}

eMenuServices& Menus() {
  static eMenuServices* group = new eMenuServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedRendererGroups{&GameControl(), &Menus(), &Views(), &Entities()};

}  // namespace

}  // namespace Render::Services
