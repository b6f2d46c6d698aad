// What the start page does until the menu pages exist: with "-edit -level
// NAME" on the command line the editor manager is made and installed and
// the level NAME (a level location, "map" or "map:mission") is loaded for
// editing; any other start loads nothing. A level that cannot be loaded is
// reported and the program goes on without one. At shut-down the level is
// unloaded and the manager goes, before the game data does.
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "io/key_tree.h"
#include "scene/level_location.h"
#include "scene/scene_manager.h"
#include "startup/services.h"

namespace Scene {

namespace {

std::string CommandLineLevel() {
  if (!eRegistry::eKey("cmdline/edit").Exists()) return {};
  const eRegistry::eKey level("cmdline/level");
  return level.Exists() ? level.GetNode()->value : std::string();
}

void OpenStartPageStandIn() {
  const std::string level = CommandLineLevel();
  if (level.empty()) {
    Core::NoteStandIn("Menu pages: the start page is not built yet: only \"-edit -level NAME\" loads a level");
    return;
  }
  Core::NoteStandIn(
      (eFormat("Menu pages: the start page is not built yet: the editor loads the level \"%1%\" of -edit -level")
       << level)
          .c_str());
  // The descriptions come with the game data, which the user profiles load
  // once they exist.
  Startup::Entities().initDescriptions();
  eLevelLocation location;
  location.Parse(level);
  eManager* manager = CreateManager("editor", true);
  try {
    const Error::eQuietScope quiet;
    manager->LoadLevel(location);
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << "Level \"" << level << "\" not loaded: " << error.message
        << (error.location.empty() ? std::string() : " (" + error.location + ")") << "\n";
    Error::Clear();
  }
}

void CloseStartPageStandIn() {
  if (eManager* manager = GetManager()) manager->Unload();
  SetManager(nullptr);
}

const Core::tBinding g_openStartPage(Startup::Menus().openStartPage, &OpenStartPageStandIn);
const Core::tBinding g_closeStartPage(Startup::Menus().closeStartPage, &CloseStartPageStandIn);

}  // namespace

}  // namespace Scene
