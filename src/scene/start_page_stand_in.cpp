// What the start page does until the menu pages exist: with "-edit -level
// NAME" on the command line the editor manager is made and installed and
// the level NAME (a level location, "map" or "map:mission") is loaded for
// editing; any other start loads nothing. A level that cannot be loaded is
// reported and the program goes on without one. At shut-down the level is
// unloaded and the manager goes, before the game data does.
//
// The editor page would show the level in its 3D scene view. Until the GUI
// is part of the program, the loaded scene draws over the whole window
// each frame, through the GUI's draw-list entry when nothing else holds
// it, seen from above the level's south edge.
#include <algorithm>
#include <string>

#include "core/core_services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "io/key_tree.h"
#include "render/camera.h"
#include "render/frame.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"
#include "startup/services.h"

namespace Scene {

namespace {

std::string CommandLineLevel() {
  if (!eRegistry::eKey("cmdline/edit").Exists()) return {};
  const eRegistry::eKey level("cmdline/level");
  return level.Exists() ? level.GetNode()->value : std::string();
}

bool g_drawsScene = false;

void DrawSceneInWindow() {
  if (eScene* scene = GetCurrent()) scene->Draw(Render::GetMainContext());
}

// The main camera over the level: from above its south edge, looking at
// its middle.
void AimAtLevel() {
  const eTerritory* territory = GetCurrentTerritory();
  if (!territory || !territory->HasTerrain()) return;
  const Box2& bounds = territory->GetBounds();
  const Vec2 size(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y);
  const Vec3 middle((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f, 0.0f);
  const Vec3 target(middle.x, middle.y, territory->GetHeight(middle));
  const Vec3 eye(middle.x, bounds.min.y - size.y * 0.35f, target.z + std::max(size.x, size.y) * 0.5f);
  eCamera::Perspective().SetLookAt(eye, target, 0.0f, false);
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
  // Selecting a user profile loads the game data; no profiles exist yet, so
  // the part a level needs is loaded here, in the game data's order: the
  // descriptions, the environment presets, the texture map (which names the
  // level's common textures), the interaction rules' terrain tables, the
  // grass patterns and the texture aliases. The shut-down releases them
  // with the rest of the game data.
  eLevelLocation location;
  location.Parse(level);
  eManager* manager = CreateManager("editor", true);
  try {
    const Error::eQuietScope quiet;
    Startup::Entities().initDescriptions();
    Startup::Scene().loadEnvironment();
    Startup::Rendering().loadTextureMap();
    Startup::Interaction().load();
    Startup::Scene().loadGrass();
    Startup::Rendering().loadTextureAliases();
    manager->LoadLevel(location);
    AimAtLevel();
    Core::eGuiCalls& gui = Core::GuiCalls();
    if (!gui.collectDrawList.IsBound()) {
      gui.collectDrawList.Bind(&DrawSceneInWindow);
      g_drawsScene = true;
    }
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << "Level \"" << level << "\" not loaded: " << error.message
        << (error.location.empty() ? std::string() : " (" + error.location + ")") << "\n";
    Error::Clear();
  }
}

void CloseStartPageStandIn() {
  if (g_drawsScene) Core::GuiCalls().collectDrawList.Unbind();
  g_drawsScene = false;
  if (eManager* manager = GetManager()) manager->Unload();
  SetManager(nullptr);
}

const Core::tBinding g_openStartPage(Startup::Menus().openStartPage, &OpenStartPageStandIn);
const Core::tBinding g_closeStartPage(Startup::Menus().closeStartPage, &CloseStartPageStandIn);

}  // namespace

}  // namespace Scene
