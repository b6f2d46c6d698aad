// What the entity tests share: a scene to stand in for the one not built yet
// (editing layer, play flag, terrain height, save options, the entities it
// registered), entities read from text, and a game folder whose ".def"
// files the description table knows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/descriptions.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "io/repository.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace EntityTests {

// Binds the scene's entries for as long as it lives.
class eSceneDouble {
 public:
  eSceneDouble() {
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    scene.getEditingLayer.Bind([this] { return editingLayer; });
    scene.isPlayRunning.Bind([this] { return playing; });
    scene.registerEntity.Bind([this](eEntity* entity, bool) {
      registered.push_back(entity);
      entity->SetId(static_cast<uint16_t>(registered.size()));
    });
    scene.getTerrainHeight.Bind([this](const Vec3& point) { return point.x * slope + height; });
    scene.getSaveOptions.Bind([this] { return saveOptions; });
  }
  ~eSceneDouble() {
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    for (Core::eServiceBase* call :
         std::initializer_list<Core::eServiceBase*>{&scene.getEditingLayer, &scene.isPlayRunning, &scene.registerEntity,
                                                    &scene.getTerrainHeight, &scene.getSaveOptions}) {
      call->Unbind();
    }
  }
  eSceneDouble(const eSceneDouble&) = delete;
  eSceneDouble& operator=(const eSceneDouble&) = delete;

  int32_t editingLayer = 1;
  bool playing = false;
  // The terrain: height + slope * x.
  float height = 0.0f;
  float slope = 0.0f;
  uint32_t saveOptions = 0x1;
  std::vector<eEntity*> registered;
};

// A prototype read from the text of a ".def" file.
inline tRef<eEntity> ParseEntity(const std::string& text, const std::string& name = "test") {
  IoTests::eTextReader reader(text);
  tRef<eEntity> entity;
  Entity::Raw::Parse(*reader, entity, name);
  reader->Close();
  return entity;
}

// A copy of the prototype, as spawning makes it.
inline tRef<eEntity> CopyOf(eEntity& prototype) {
  tRef<eResource> copy = prototype.Instance(eResource::CopyFlag);
  return tRef<eEntity>(static_cast<eEntity*>(copy.Get()));
}

// A game folder whose ".def" files below "entity/" are known as
// descriptions once Describe ran; the table is empty again afterwards.
class DescriptionTest : public IoTests::GameFolderTest {
 protected:
  void TearDown() override {
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }
  // Mounts what was written and reads the description table.
  static void Describe() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
  }

  eSceneDouble scene_;
};

}  // namespace EntityTests
