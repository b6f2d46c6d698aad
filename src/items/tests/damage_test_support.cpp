/*
 * Builds and takes down the small world the damage tests run in, and records what the interaction
 * rules do there. Rules are text files written by LoadRules and then loaded; when one names a
 * registered action, its Execute adds a line to the single list behind DamageMarks. Place comes
 * after LoadRules, because it chooses an entity's table from the loaded rules. The storages, the
 * territory, the effect registry and the marks are shared by the whole program, so SetUp and
 * TearDown both reset what they use.
 */
#include "items/tests/damage_test_support.h"

#include <cstdio>

#include "core/quant_control.h"
#include "geometry/interaction_info.h"
#include "geometry/spatial_storage.h"
#include "interaction/action.h"
#include "interaction/rules.h"
#include "io/sdl_reader.h"
#include "items/damage/effect_registry.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace ItemsTests {

namespace {

// The rule's string argument, kept by Parse, opens each mark. With the text "hit", an entity
// "test", a volume "body" and data 0.5, the mark is "hit:test/body:0.50".
class eDamageMark : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    char data[32];
    std::snprintf(data, sizeof data, "%.2f", static_cast<double>(info.GetData()));
    // Info without an entity, or with something that is not an eEntity, leaves null here and is
    // marked as "?".
    const auto* entity = dynamic_cast<const eEntity*>(info.GetEntity());
    DamageMarks().push_back(text + ":" + (entity ? entity->GetDescName() : std::string("?")) + "/" +
                            info.GetVolumeName().GetText() + ":" + data);
  }
  void Parse(eSDLReader& reader) override { text = reader.GetString(); }
  std::string text;
};

// "damage_normal": records the context's normal, one decimal each.
class eDamageNormal : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    char text[64];
    const Vec3& n = info.GetNormal();
    // + 0 turns a negative zero into zero.
    std::snprintf(text, sizeof text, "normal:%.1f %.1f %.1f", static_cast<double>(n.x + 0.0f),
                  static_cast<double>(n.y + 0.0f), static_cast<double>(n.z + 0.0f));
    DamageMarks().push_back(text);
  }
};

// These objects register the action names during static initialisation, before a test can load
// rules that use them.
const Interaction::tActionRegistrar<eDamageMark> g_damageMark("damage_mark");
const Interaction::tActionRegistrar<eDamageNormal> g_damageNormal("damage_normal");

}  // namespace

std::vector<std::string>& DamageMarks() {
  // Being local to the function, the list is constructed at the first call, whatever the order of
  // static initialisation.
  static std::vector<std::string> marks;
  return marks;
}

void DamageWorld::SetUp() {
  DescriptionTest::SetUp();
  DamageMarks().clear();
  Damage::InitEffects();
  const Box3 world(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
  Core::GetQuantControl().SetTime(1000);
  // Written here so that the terrain tables are in place before LoadRules loads the interaction
  // data.
  Write("set/interaction_terrain/terrains.set", R"({terrains {"grass" {pp "ground"} {effect "fx_grass"}} {"sand" {pp "ground"}} {"stone" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
}

void DamageWorld::TearDown() {
  // The effects go first, since a fire may still follow one of the entities. The entities are
  // released while the storages holding their zones still stand, and the storages are emptied
  // after that.
  Damage::ClearEffects();
  entities_.clear();
  prototypes_.clear();
  Scene::ReleaseTerritory();
  Interaction::Deinit();
  Scene::GetSpatialStorage(0).Clear();
  Scene::GetSpatialStorage(1).Clear();
  DamageMarks().clear();
  DescriptionTest::TearDown();
}

void DamageWorld::LoadRules(const std::string& entitySet) {
  // The files must be written before Describe and Init, which work from what is in the game folder
  // by then.
  Write("set/interaction_entity/entity.set", entitySet);
  Write("set/interaction_terrain/effects.set", "{effects}");
  Describe();
  Interaction::Init();
}

eGameEntity* DamageWorld::Place(const std::string& body, const Vec3& at, const std::string& name) {
  prototypes_.push_back(EntityTests::ParseGameEntity("{game_entity " + body + "}", name));
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
  // The copy comes from a prototype, so the prototype state is cleared before the entity is placed
  // in the world.
  entity->SetState(eEntity::StatePrototype, false);
  entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  entity->NotifyTransform();
  entity->Refresh();
  // Shows that the steps above did put the body zone in storage. EXPECT is used because ASSERT
  // cannot return from a function that has a result.
  EXPECT_TRUE(entity->GetBodyZone().GetHandle().IsRegistered());
  (void)Interaction::ChooseEntityType(entity.Get());
  entities_.push_back(entity);
  // The entity belongs to entities_, so the pointer is good until that list is cleared.
  return entity.Get();
}

std::string DamageWorld::Plate(const std::string& name, const Vec3& centre, const std::string& more) {
  char position[96];
  std::snprintf(position, sizeof position, "{Position %g %g %g}", static_cast<double>(centre.x),
                static_cast<double>(centre.y), static_cast<double>(centre.z));
  // The extra keys go inside the Volume block, after its position, so they must be complete keys
  // of a volume.
  return "{Volume \"" + name + "\" {Bone \"root\"} {Box 0.2 20 20} " + position + " " + more + "}";
}

void DamageWorld::MakeGround() {
  Scene::CreateTerritory();
  eTerritory& territory = *Scene::GetCurrentTerritory();
  SceneTests::ReadNet(*territory.GetHeightmap(),
                      SceneTests::NetFile(
                          8, 8,
                          [](int x, int y) {
                            // The three rows get the kinds 5 - 2 = 3, 4 and 5, which the first
                            // list below names. At height -30 under water at -10 they lie 20 units
                            // deep, while the ground at 0 stays dry.
                            if (x == 6 && y >= 5 && y <= 7) return SceneTests::eNetCell{-30, y - 2, 1};
                            return SceneTests::eNetCell{0, 1, 1};
                          },
                          {{1, "ground"}, {3, "shallow_water"}, {4, "water"}, {5, "deep_water"}},
                          {{1, "ground"}}));
  territory.SetWaterLevel(-10.0f);
}

void DamageWorld::SetTime(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

}  // namespace ItemsTests
