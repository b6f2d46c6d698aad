// A level the editor's tests load through the editor's scene manager: a game
// folder with a land, two descriptions ("crate" and "tank", whose hit volume
// is a 60 x 10 x 4 box about its origin) and the map "test" with a crate 0x11
// and a tank 0x10 on the map layer. The editing layer
// is the map's while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/history.h"
#include "entity/files/descriptions.h"
#include "io/file_system.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "scene/editing_layer.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/scene_file.h"
#include "scene/files/scene_manager.h"
#include "scene/grass/grass.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace EditorTests {

class EditorLevel : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    // The world's set-up reads the interaction rules (the editor links them
    // with the items).
    Write("set/interaction_terrain/effects.set", "{effects}\n");
    Write("set/interaction_entity/entity.set", "{entities {\"generic\"}}\n");
    Write("set/interaction_terrain/terrains.set", "{terrains {\"ground\" {pp \"ground\"}}}\n");
    Write("set/interaction_terrain/textures.set", "{textures}\n");
    // The tank's hit volume reaches 30 units ahead and behind its origin.
    Write("entity/tank.def", R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 60 10 4}}})");
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("map/test/map", R"({map
  {Entity "tank" 0x10}
  {Entity "crate" 0x11}
})");
    WriteMoreFiles();
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
    auto* manager = static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
    Scene::eLevelLocation location;
    location.Parse("test");
    manager->LoadLevel(location);
    Scene::SetEditingLayer(1);
    SceneEditor::History::Clear(6);
  }
  void TearDown() override {
    SceneEditor::History::Clear(6);
    Scene::SetEditingLayer(0);
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Scene::Environment::Presets().Clear();
    IoTests::GameFolderTest::TearDown();
  }

  // A derived fixture's own descriptions, or its own map over the one above.
  virtual void WriteMoreFiles() {}

  static Scene::eEditorManager& Manager() { return *static_cast<Scene::eEditorManager*>(Scene::GetManager()); }

  CoreTests::eFreshLog log_;
};

}  // namespace EditorTests
