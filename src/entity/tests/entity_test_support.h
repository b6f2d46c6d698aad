// What the entity tests share: a scene to stand in for the one not built yet
// (editing layer, play flag, terrain height, save options, the entities it
// registered), the game entities' other neighbours (the scene's spatial
// storages and state, the interaction rules, pathfinding, items), entities
// read from text, and a game folder whose ".def" files the description table
// knows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/extenders/stuff_extender.h"
#include "geometry/spatial_storage.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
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

// The game entities' neighbours for as long as it lives: the scene's area
// and obstacle storages (over -1000..1000), its state, terrain types by x
// (the type is x / 100, 0 west of the origin), obstacle classes ("building"
// 3, "tree" 4), carried masses by entity, and the interaction rules: one
// entity type for every description, whose handlers and named events the
// test sets, and a handler record per entity that keeps what it is told and
// writes "{Delay n}" when it has state. Every entity service is unbound when
// it goes, but for the one this library binds itself (the stuff holders').
class eGameServices {
 public:
  struct eHandler {
    eGameEntity* entity = nullptr;
    std::vector<std::string> notices;
    int32_t delay = 0;  // > 0: pending work, and written
    std::string read;   // what reading left here
    std::array<uint8_t, 16> state{};
  };

  eGameServices() {
    const Box3 map(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
    areas.Init(map);
    obstacles.Init(map);
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    scene.getSpatialStorage.Bind([this](int32_t kind) -> eSpatialStorage* {
      return kind == 1 ? &areas : kind == 2 ? &obstacles : nullptr;
    });
    scene.getState.Bind([this] { return sceneState; });
    scene.getTerrainType.Bind([](const Vec3& point) {
      // Kept in range before the conversion: a negative or huge float would
      // not fit the type (nor would NaN).
      const float type = point.x / 100.0f;
      return type > 0.0f ? static_cast<uint16_t>(std::min(type, 65535.0f)) : uint16_t{0};
    });
    scene.getSignalName.Bind([](int32_t type) { return "signal_" + std::to_string(type); });
    Entity::PathfindingCalls().findObstacleKind.Bind([](const std::string& name) -> uint8_t {
      return name == "building" ? 3 : name == "tree" ? 4 : 255;
    });
    Entity::ItemCalls().getCarriedMass.Bind([this](const eGameEntity* entity) {
      const auto found = carried.find(entity);
      return found == carried.end() ? 0.0f : found->second;
    });
    Entity::eInteractionCalls& rules = Entity::InteractionCalls();
    rules.chooseType.Bind([this](eGameEntity*) { return reinterpret_cast<const Interaction::eEntityType*>(this); });
    rules.getHandler.Bind([this](const Interaction::eEntityType*, int32_t slot) {
      const auto found = slots.find(slot);
      return found == slots.end() ? 255 : found->second;
    });
    rules.findEvent.Bind([this](const Interaction::eEntityType*, const eTag& name) {
      const auto found = events.find(name.GetText());
      return found == events.end() ? 255 : found->second;
    });
    rules.findAnimationEnd.Bind([this](const Interaction::eEntityType*, const eTag& name) {
      const auto found = events.find(name.GetText());
      return found == events.end() ? 255 : found->second;
    });
    rules.runHandler.Bind([this](eGameEntity* entity, int32_t handler) { ran.emplace_back(entity, handler); });
    rules.createHandler.Bind([this](eGameEntity* entity) {
      handlers.push_back(std::make_unique<eHandler>());
      handlers.back()->entity = entity;
      return reinterpret_cast<Interaction::eEntityHandler*>(handlers.back().get());
    });
    rules.destroyHandler.Bind([](Interaction::eEntityHandler* handler) { Of(handler).entity = nullptr; });
    rules.readHandler.Bind([](Interaction::eEntityHandler* handler, eSDLReader& reader) {
      reader.ExpectBlockStart();
      Of(handler).read = reader.GetIdent();
      Of(handler).delay = reader.GetInt();
      reader.ExpectBlockEnd();
    });
    rules.writeHandler.Bind([](Interaction::eEntityHandler* handler, eSDLWriter& writer) {
      if (Of(handler).delay <= 0) return;
      writer.Stream().WriteToken(4);
      writer.Stream().WriteIdent("Delay", -1);
      writer.Stream().WriteInt(Of(handler).delay);
      writer.Stream().WriteToken(5);
    });
    rules.hasPendingWork.Bind([](const Interaction::eEntityHandler* handler) { return Of(handler).delay > 0; });
    rules.step.Bind([](Interaction::eEntityHandler* handler) { --Of(handler).delay; });
    rules.notify.Bind([](Interaction::eEntityHandler* handler, int32_t notice, int32_t argument) {
      Of(handler).notices.push_back(std::to_string(notice) + ":" + std::to_string(argument));
    });
    rules.getState.Bind([](const Interaction::eEntityHandler* handler, uint8_t* state) {
      for (size_t i = 0; i < 16; ++i) state[i] = Of(handler).state[i];
    });
  }
  ~eGameServices() {
    for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
             &Entity::SceneCalls(), &Entity::VisibilityCalls(), &Entity::GameControlCalls(),
             &Entity::InteractionCalls(), &Entity::ItemCalls(), &Entity::PathfindingCalls(), &Entity::MissionCalls()}) {
      for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    // The stuff holders answer whether an entity holds an item in the
    // program itself: that binding is put back.
    Entity::ItemCalls().holdsItem.Bind(&Entity::eStuffExtender::HoldsItem);
    Entity::ClearPendingVelocities();
  }
  eGameServices(const eGameServices&) = delete;
  eGameServices& operator=(const eGameServices&) = delete;

  static eHandler& Of(const Interaction::eEntityHandler* handler) {
    return *reinterpret_cast<eHandler*>(const_cast<Interaction::eEntityHandler*>(handler));
  }

  eSpatialStorage areas;
  eSpatialStorage obstacles;
  int32_t sceneState = 1;
  std::map<const eGameEntity*, float> carried;
  std::map<int32_t, int32_t> slots;       // handler slot -> handler index
  std::map<std::string, int32_t> events;  // named event or ended animation -> handler index
  std::vector<std::pair<eGameEntity*, int32_t>> ran;
  std::vector<std::unique_ptr<eHandler>> handlers;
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

// What the game entity writes against the reference.
inline std::string WrittenGame(eGameEntity& entity, const eEntity& reference) {
  return IoTests::Written([&](eSDLWriter& writer) { entity.Write(writer, reference); });
}

// A game entity's prototype read from text ("{game_entity ...}").
inline tRef<eGameEntity> ParseGameEntity(const std::string& text, const std::string& name = "test") {
  tRef<eEntity> entity = ParseEntity(text, name);
  return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(entity.Get()));
}

// A copy of a game entity's prototype with the scene-file keys read into it
// (none for an empty text), as the scene loader makes it.
inline tRef<eGameEntity> GameCopyOf(eGameEntity& prototype, const std::string& keys = "") {
  tRef<eResource> copy = prototype.Instance(eResource::CopyFlag);
  tRef<eGameEntity> entity(static_cast<eGameEntity*>(copy.Get()));
  if (!keys.empty()) {
    IoTests::eTextReader reader(keys);
    entity->Load(*reader);
    reader->Close();
  }
  return entity;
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
