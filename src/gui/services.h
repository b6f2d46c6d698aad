// The GUI's calls into subsystems above it, as service groups named for
// their owners (core/service.h): game control's scene view, which takes the
// keyboard focus when nothing else holds it and shows the scene beneath
// the desktop's dialogs, and the menu pages with their
// locations and first page, and the scene's players, whom the players'
// value list names, and the editor's state tree, which saves the GUI's state
// nodes. Unbound, the focus has no default target, no page is shown, there
// are no players and the state nodes stay in the GUI's own list, unsaved. Each group is on the core's stand-in
// report. Unbound, too, no scene is drawn beneath the dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "core/service.h"
#include "core/tag.h"
#include "gui/item_location.h"

class eDialog;
class eSprite;

namespace Render {
class eContext;
}

namespace DDA {
class eServer;
}

namespace GUI {
// The stand-in of the editor's state tree: the GUI's own list of its nodes.
void KeepStateNode(DDA::eServer* node, const std::string& path);
}  // namespace GUI

namespace GUI::Services {

struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices() : eServiceGroup("Game control (for the GUI)") {}

  // The scene view when it exists and is visible and enabled, else the
  // fallback dialog it registered, else null.
  Core::tService<eDialog*()> focusTarget{*this, "eSceneView::GetFocusTarget",
                                         "a cleared keyboard focus has no default dialog"};
  // The cursor of the interface action "disable": where a drop is refused.
  Core::tService<eSprite*()> disableCursor{*this, "Interface::Action::eGeneric::GetCursor",
                                           "a refused drop shows the default cursor"};
  // The scene view's frame: the loaded scene into the render context, in
  // its 3D layers beneath the dialog layer. The view is a dialog of the
  // game page; until game control builds it, each frame asks for it here,
  // before the desktop's dialogs are painted.
  Core::tService<void(Render::eContext& context)> drawSceneView{*this, "eSceneView::Draw",
                                                                "no scene is drawn beneath the dialogs"};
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
  // Moves the current page location to its child of that name (a missing
  // child is warned about there), or to its parent: the page scripts'
  // "navigation".
  Core::tService<void(const eTag& name)> enterLocation{*this, "GUI::Navigation::EnterLocation",
                                                       "page scripts do not move between menu locations"};
  Core::eCall exitLocation{*this, "GUI::Navigation::ExitLocation", "page scripts do not move between menu locations"};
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

struct eEditorServices : Core::eServiceGroup {
  eEditorServices() : eServiceGroup("Editor framework (for the GUI)") {}

  // Attaches a node (the dialog states, the console's history) to the
  // editor's state tree, saved in "editor_desktop.set", under the
  // '/'-separated path.
  Core::tService<void(DDA::eServer* node, const std::string& path)> registerState{
      *this, "SceneEditor::State::eSerializer::Register", "the GUI's state nodes are kept unsaved",
      [](DDA::eServer* node, const std::string& path) { KeepStateNode(node, path); }};
};

// What an item drag asks of the inventory. Unbound, no location holds an
// item, so no item drags.
struct eItemServices : Core::eServiceGroup {
  eItemServices() : eServiceGroup("Items, inventory, weapons and damage (for the GUI)") {}

  // The item at the location, its kind's Block and size, its description
  // and where it lies.
  Core::tService<DragNDrop::eItemFacts(const DragNDrop::eItemLocation& location)> itemFacts{
      *this, "Inventory::eLocation::GetItemData", "no item drags"};
  // The icon of the item's kind (variant 0), owned by the kind; null for none.
  Core::tService<eSprite*(const DragNDrop::eItemLocation& location)> icon{*this, "Stuff::GetIcon"};
  // One inventory cell in pixels.
  Core::tService<tPoint2<int>()> cellSize{*this, "Inventory::GetCellSize"};
};

eGameControlServices& GameControl();
eMenuServices& Menus();
eSceneServices& Scene();
eEditorServices& Editor();
eItemServices& Items();

}  // namespace GUI::Services
