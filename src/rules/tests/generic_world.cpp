/*
 * Prepares and clears the world that each generic word test runs in. SetUp has spawned entities
 * kept and numbered, and LoadRules writes a small data set before loading it. Entities are held in
 * two lists of counted references, which TearDown empties before it unloads the rules and clears
 * the spatial storages.
 */
#include "rules/tests/generic_world.h"

#include "entity/services.h"
#include "geometry/spatial_storage.h"
#include "rules/tests/rules_world.h"
#include "interaction/rules.h"
#include "scene/scene_storage.h"

namespace RulesTests {

void GenericWordsTest::SetUp() {
  DescriptionTest::SetUp();
  // What the "note" actions of earlier tests wrote is not this test's.
  Notes().clear();
  SpanSceneStorage();
  Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
    spawned_.emplace_back(entity);
    // The entity is stored first, so the ids follow the spawn order and start at 1.
    entity->SetId(static_cast<uint16_t>(spawned_.size()));
  });
}

void GenericWordsTest::TearDown() {
  spawned_.clear();
  made_.clear();
  Interaction::Deinit();
  Interaction::ClearActionIds();
  Scene::GetSpatialStorage(0).Clear();
  Scene::GetSpatialStorage(1).Clear();
  DescriptionTest::TearDown();
}

void GenericWordsTest::LoadRules(const std::string& entitySet) {
  Write("set/interaction_terrain/terrains.set", R"({terrains {"grass" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
  Write("set/interaction_terrain/effects.set", "{effects}");
  Write("set/interaction_entity/entity.set", entitySet);
  Describe();
  Interaction::Init();
}

tRef<eGameEntity> GenericWordsTest::Make(const std::string& text) {
  return tRef<eGameEntity>(&MakeEntity(made_, "unit", text.empty() ? "{game_entity}" : text));
}

std::unique_ptr<Interaction::eAction> GenericWordsTest::Parse(const std::string& word, const std::string& text) {
  return ParseWord(word, text);
}

}  // namespace RulesTests
