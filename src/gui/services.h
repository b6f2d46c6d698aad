// The GUI's calls into subsystems above it, as service groups named for
// their owners (core/service.h): game control's scene view, which takes the
// keyboard focus when nothing else holds it, and the menu pages with their
// locations and first page, and the scene's players, whom the players'
// value list names. Unbound, the focus has no default target, no page is
// shown and there are no players. Each group is on the core's stand-in
// report.
#pragma once

#include <cstdint>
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

struct eSceneServices : Core::eServiceGroup {
  eSceneServices() : eServiceGroup("Scene (for the GUI)") {}

  Core::tService<int32_t()> playerCount{*this, "Scene::GetPlayerCount", "no players in the players' value list"};
  // The stored name, or "player <n>".
  Core::tService<std::string(int32_t player)> playerName{
      *this, "Scene::GetPlayerName", [](int32_t player) { return "player " + std::to_string(player); }};
  // ARGB.
  Core::tService<uint32_t(int32_t player)> playerColor{*this, "Scene::GetPlayerColor"};
};

eGameControlServices& GameControl();
eMenuServices& Menus();
eSceneServices& Scene();

}  // namespace GUI::Services
