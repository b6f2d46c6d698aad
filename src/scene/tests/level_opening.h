// A level opened for editing as the program's start opens it, for the tests
// (and benchmarks) that look at a level as the designer does: the editor's
// scene manager made and installed, the part of the game data a level needs
// loaded in the game data's order (the descriptions, the interface
// settings, the environment presets, the texture map, the terrain tables,
// the grass patterns, the editor's catalogue, the texture aliases), the
// level loaded and the main camera aimed over it. CloseLevel unloads it and drops the manager; the
// caller releases the game data with the rest of its tear-down.
#pragma once

#include <string>

#include "scene/camera/aim_at_level.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "startup/services.h"

namespace SceneTests {

inline void OpenLevelForEditing(const std::string& level) {
  Scene::eLevelLocation location;
  location.Parse(level);
  Scene::eManager* manager = Scene::CreateManager("editor", true);
  Startup::Entities().initDescriptions();
  Startup::GameControl().loadSettings();
  Startup::Scene().loadEnvironment();
  Startup::Rendering().loadTextureMap();
  Startup::Interaction().load();
  Startup::Scene().loadGrass();
  Startup::Editor().buildCatalogue();
  Startup::Rendering().loadTextureAliases();
  manager->LoadLevel(location);
  Scene::AimAtLevel();
}

inline void CloseLevel() {
  if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
  Scene::SetManager(nullptr);
}

}  // namespace SceneTests
