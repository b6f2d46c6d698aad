// The start page ("start"), the program's first page in the editor's start:
// it runs once, from its own activation, and goes. It applies the user's
// video mode, shows a wait window for one frame, mounts the resources again
// and reloads the game data, then reads the command line below "cmdline":
//
//   -edit MAP:MISSION [-level DIFFICULTY] [-sdlmod NAME]   the level in the editor
//   -game MAP:MISSION                                       the level as a game ("camp")
//   -reset_options                                          the default start
//
// and opens the level in a scene manager of the right mode, aims the camera
// over it and shows the page "singleplayer". The default start (no keys,
// "reset_options", or keys naming no level) opens the empty level in the
// editor's manager. Whatever goes wrong on the way is said and ends in the
// page "singleplayer" over the empty level: an unknown key ("Unknown command
// line parameter: <key>"), a mode the scene managers do not make, a level
// name that leaves the map folder, a level that does not load, an "-sdlmod"
// name that is not a resource name. The program goes on either way.
//
// GUI::OpenFirstPage is the GUI start's first page: "test" with ui_testPage,
// "viewer" in the viewer's start, else "start"; a page no class is
// registered for is warned about and the start page shown instead.
//
// What the flow asks of the screen, the data cycle and the page registry
// goes through one object a test replaces (eStartCalls). Main thread only.
#pragma once

#include <string>

#include "gui/pages/dialog_page.h"

namespace Scene {
class eLevelLocation;
}

namespace GUI {

class eStartCalls {
 public:
  virtual ~eStartCalls() = default;
  // The video mode of the user's options, a frame drawn after.
  virtual void ApplyVideoMode();
  // One frame at once.
  virtual void RedrawNow();
  // The resource tree mounted again and the game data reloaded.
  virtual void ReloadData();
  // The page of the name shown (ShowMenuPage).
  virtual void ShowPage(const std::string& name);
};

// The installed object, else the real one; for tests: a double (null: the
// real one again). Not owned.
eStartCalls& StartCalls();
void SetStartCallsForTests(eStartCalls* calls);

// The GUI start's first page by name, shown without destroying any: a name
// no page class is registered for is the warning "Page '<name>' not found"
// and the start page instead.
void OpenFirstPage(const std::string& name);
// A page asked for by a menu: shown, or, with no class of that name, the
// warning "Page '<name>' not found" and the current page stays. True when
// shown.
bool ShowMenuPage(const std::string& name);
// Whether the first page is the test page (ui_testPage).
bool IsTestMode();

}  // namespace GUI

class eDP_Start : public eDialogPage {
 public:
  static constexpr const char* kName = "start";
  static constexpr const char* kGamePage = "singleplayer";

  // The start flow, once: the page destroys itself first.
  void OnActivated() override;

  // The command line's start; false when it names neither "edit" nor "game".
  bool StartFromCommandLine();
  // The editor's manager, the empty level, the page "singleplayer".
  void StartDefault();

 private:
  // The wait window drawn for one frame, with the menu skin.
  void ShowWaitWindow();
  // Loads the location into the installed manager (a level that fails is
  // said, and the empty level loaded instead), aims the camera, shows the
  // game page.
  void OpenLevel(const Scene::eLevelLocation& location, const std::string& asked);
};
