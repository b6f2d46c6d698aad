#include "gui/services.h"

namespace GUI::Services {

eGameControlServices& GameControl() {
  static eGameControlServices group;
  return group;
}

eMenuServices& Menus() {
  static eMenuServices group;
  return group;
}

namespace {

const Core::eReportedGroups g_reportedGuiGroups{&GameControl(), &Menus()};

}  // namespace

}  // namespace GUI::Services
