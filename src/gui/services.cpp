/*
 * Holds the single instance of each GUI service group, built on first use so that initialisation
 * order does not matter to callers.
 */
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

eSceneServices& Scene() {
  static eSceneServices group;
  return group;
}

eEditorServices& Editor() {
  static eEditorServices group;
  return group;
}

eItemServices& Items() {
  static eItemServices group;
  return group;
}

namespace {

// Calling the accessors here builds all five groups during static initialisation.
const Core::eReportedGroups g_reportedGuiGroups{&GameControl(), &Menus(), &Scene(), &Editor(), &Items()};

}  // namespace

}  // namespace GUI::Services
