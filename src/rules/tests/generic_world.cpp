#include "rules/tests/generic_world.h"

#include "entity/services.h"
#include "geometry/spatial_storage.h"
#include "interaction/rules.h"
#include "scene/scene_storage.h"
#include "testsupport/io/text_data.h"

namespace RulesTests {

void GenericWordsTest::SetUp() {
  DescriptionTest::SetUp();
  const Box3 world(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
  Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
    spawned_.emplace_back(entity);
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
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text.empty() ? "{game_entity}" : text, "unit");
  EXPECT_TRUE(prototype) << text;
  if (!prototype) return tRef<eGameEntity>();
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  made_.push_back(prototype);
  made_.push_back(entity);
  return entity;
}

std::unique_ptr<Interaction::eAction> GenericWordsTest::Parse(const std::string& word, const std::string& text) {
  IoTests::eTextReader reader(text);
  std::unique_ptr<Interaction::eAction> action = Interaction::FindAction(word);
  action->Parse(*reader);
  return action;
}

}  // namespace RulesTests
