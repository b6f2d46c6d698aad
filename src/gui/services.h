// The GUI's calls into subsystems above it, as service groups named for
// their owners (core/service.h): game control's scene view, which takes the
// keyboard focus when nothing else holds it, and the menu pages with their
// locations and first page. Unbound, the focus has no default target and
// no page is shown. Each group is on the core's stand-in report.
#pragma once

#include <string>

#include "core/service.h"

class eDialog;

namespace GUI::Services {

struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices() : eServiceGroup("Game control (for the GUI)") {}

  // The scene view when it exists and is visible and enabled, else the
  // fallback dialog it registered, else null.
  Core::tService<eDialog*()> focusTarget{*this, "eSceneView::GetFocusTarget",
                                         "a cleared keyboard focus has no default dialog"};
};

struct eMenuServices : Core::eServiceGroup {
  eMenuServices() : eServiceGroup("Menu pages, options and profiles (for the GUI)") {}

  // Builds the location tree rooted at "root" (before the desktop exists).
  Core::eCall initLocations{*this, "GUI::Navigation::Init", "no menu locations"};
  Core::eCall shutdownLocations{*this, "GUI::Navigation::Shutdown"};
  // Whether the program runs in test mode (its first page is "test").
  Core::tService<bool()> isTestMode{*this, "GUI::Pages::IsTestMode"};
  // Shows a page by name ("test", "viewer" or "start" at start-up).
  Core::tService<void(const std::string& page)> showPage{*this, "GUI::Pages::Show", "no first page is shown"};
};

eGameControlServices& GameControl();
eMenuServices& Menus();

}  // namespace GUI::Services
