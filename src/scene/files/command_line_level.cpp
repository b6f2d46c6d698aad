#include "scene/files/command_line_level.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "io/key_tree.h"
#include "scene/camera/aim_at_level.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "startup/services.h"

namespace Scene {

namespace {

constexpr char kOnlyEditLevel[] = "until the start page is built, only \"-edit -level NAME\" loads a level";

// The level "-edit -level NAME" names. Empty when the command line names
// none; then `why` says what it gave instead, unless it gave no switch at
// all (a plain start asks for no level).
std::string CommandLineLevel(std::string& why) {
  const bool edit = eRegistry::eKey("cmdline/edit").Exists();
  const eRegistry::eKey level("cmdline/level");
  const std::string name = level.Exists() ? level.GetNode()->value : std::string();
  if (edit && !name.empty()) return name;
  if (edit) {
    why = level.Exists() ? "-level names no level" : "-edit without -level NAME";
  } else if (level.Exists()) {
    why = "-level without -edit";
  } else if (const eRegistry::eKey switches("cmdline"); switches.Exists() && switches.GetNode()->ChildCount() > 0) {
    why = "-" + switches.GetNode()->GetChild(0)->name + " opens no level";
  }
  return {};
}

}  // namespace

void OpenCommandLineLevel() {
  std::string why;
  const std::string level = CommandLineLevel(why);
  if (level.empty()) {
    Core::NoteStandIn("Menu pages: the start page is not built yet: only \"-edit -level NAME\" loads a level");
    if (!why.empty()) Core::eLogMessage(Core::eLogMessage::Warning) << "No level loaded: " << why << " (" << kOnlyEditLevel << ")\n";
    return;
  }
  Core::NoteStandIn(
      (eFormat("Menu pages: the start page is not built yet: the editor loads the level \"%1%\" of -edit -level")
       << level)
          .c_str());
  // Selecting a user profile loads the game data; no profiles exist yet, so
  // the part a level needs is loaded here, in the game data's order: the
  // descriptions, the interface settings (the look of the marks its units
  // and structures show), the environment presets, the texture map (which
  // names the level's common textures), the interaction rules' terrain
  // tables, the grass patterns, the editor's entity catalogue (its browsers
  // list the descriptions from it) and the texture aliases. The shut-down
  // releases them with the rest of the game data.
  eLevelLocation location;
  location.Parse(level);
  if (location.mapName.empty()) {
    Core::eLogMessage(Core::eLogMessage::Error) << "Level \"" << level << "\" not loaded: invalid level name\n";
    return;
  }
  eManager* manager = CreateManager("editor", true);
  try {
    const Error::eQuietScope quiet;
    Startup::Entities().initDescriptions();
    Startup::GameControl().loadSettings();
    Startup::Scene().loadEnvironment();
    Startup::Rendering().loadTextureMap();
    Startup::Interaction().load();
    Startup::Scene().loadGrass();
    Startup::Editor().buildCatalogue();
    Startup::Rendering().loadTextureAliases();
    manager->LoadLevel(location);
    AimAtLevel();
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << "Level \"" << level << "\" not loaded: " << error.message
        << (error.location.empty() ? std::string() : " (" + error.location + ")") << "\n";
    Error::Clear();
  }
}

void CloseCommandLineLevel() {
  if (eManager* manager = GetManager()) manager->Unload();
  SetManager(nullptr);
}

}  // namespace Scene
