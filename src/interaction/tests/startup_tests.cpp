// The interaction rules in the program's life: the game data's start-up and
// shut-down steps, the console command that reloads them, what the stand-in
// report says of them, and the sample game folder's data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/service.h"
#include "entity/extenders/extender_services.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "geometry/physics_calls.h"
#include "interaction/entity_info.h"
#include "interaction/rules.h"
#include "interaction/terrain_effects.h"
#include "interaction/tests/interaction_test_support.h"
#include "io/active_template.h"
#include "io/repository.h"
#include "scene/services.h"
#include "scene/terrain/terrain_types.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "view/services.h"

namespace {

// The fixture writes a small set of rule files but loads nothing, so that each test goes through
// the program's own start-up entry and can look at the state on both sides of it.
class ProgramLife : public InteractionTests::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // The pattern ties textures whose names start with "grass" to the terrain effect "grass";
    // GrassTexture asks for one of them.
    Write("set/interaction_terrain/textures.set", R"({textures {"grass*" "ground" "grass"}})");
    Write("set/interaction_entity/entity.set", R"({entities {"generic" {on spawn {mark "spawned"}}}})");
    Write("set/interaction_terrain/effects.set", R"({effects {"fx_grass"}})");
    // The tests call this again whenever they have changed the files, before they load or reload.
    Describe();
  }
  static Scene::eTerrainKind GrassTexture() {
    Scene::eTerrainKind kind;
    // The name "grass01" is matched by the pattern "grass*", so the answer shows whether the
    // texture table is loaded.
    return Scene::GetTextureTerrain(kind, "/texture/land/grass01");
  }
};

TEST_F(ProgramLife, TheGameDataStepsLoadAndClearTheTerrainTablesWithTheRules) {
  // The capture starts before the load, so that a complaint made during it would be counted below.
  const CoreTests::eConsoleLines lines({"con_debugs"});
  Startup::Interaction().load();
  EXPECT_TRUE(Interaction::IsLoaded());
  EXPECT_EQ(Interaction::EntityBlocks().size(), 1u);
  EXPECT_EQ(Interaction::TerrainEffects().size(), 1u);
  EXPECT_NE(Scene::FindTerrainFX(eTag("grass")), nullptr);
  // The texture and the effect come from separate tables; equal ids show that the two were joined
  // after loading.
  EXPECT_EQ(GrassTexture().fx, Scene::GetTerrainFXId(eTag("grass")));
  EXPECT_EQ(lines.Count("the rules are not built yet"), 0u);

  // One step has to empty both sides, the rules and the scene's terrain tables, as the checks
  // after it show.
  Startup::Interaction().clear();
  EXPECT_FALSE(Interaction::IsLoaded());
  EXPECT_TRUE(Interaction::EntityBlocks().empty());
  EXPECT_TRUE(Interaction::TerrainEffects().empty());
  EXPECT_EQ(Scene::FindTerrainFX(eTag("grass")), nullptr);

  // A level's world set-up and tear-down do the same.
  Scene::InteractionCalls().loadRules();
  EXPECT_TRUE(Interaction::IsLoaded());
  Scene::InteractionCalls().releaseRules();
  EXPECT_FALSE(Interaction::IsLoaded());
}

TEST_F(ProgramLife, ReloadingGivesEveryTypeItsNewTableAndTheTerrainTablesAgain) {
  Startup::Interaction().load();
  // The unit is made before the reload and kept, since the point is that a living entity's type
  // gets the new handlers.
  const tRef<eGameEntity> unit = Make("unit");
  RunSlot(*unit, Interaction::EventSpawn);
  Write("set/interaction_entity/entity.set", R"({entities {"generic" {on spawn {mark "edited"}}}})");
  Describe();

  const CoreTests::eConsoleLines lines({"con_debugs"});
  const Core::eCommand* command = Core::FindCommand("ed_reloadInteractions");
  ASSERT_NE(command, nullptr);
  ActiveTemplate::eContext context;
  // The command goes through the same line runner as the console, so its registration is tested
  // along with its work.
  ActiveTemplate::Execute(context, "ed_reloadInteractions");
  EXPECT_EQ(context.error, "");
  EXPECT_EQ(lines.Count("interactions successfully reloaded"), 1u);
  RunSlot(*unit, Interaction::EventSpawn);
  // The marks are not cleared between the two runs: "spawned" from the old table comes first, then
  // "edited" from the new one, on the same unit.
  EXPECT_EQ(InteractionTests::Marks(), (std::vector<std::string>{"spawned@0", "edited@0"}));
  EXPECT_EQ(GrassTexture().fx, Scene::GetTerrainFXId(eTag("grass")));
}

TEST_F(ProgramLife, TheStandInReportNamesNoEntryOfTheRules) {
  // The casts give the list one element type; the groups are of different classes and a braced
  // list cannot deduce a common base.
  for (const Core::eServiceGroup* group :
       {static_cast<const Core::eServiceGroup*>(&Physics::InteractionCalls()),
        static_cast<const Core::eServiceGroup*>(&Entity::InteractionCalls()),
        static_cast<const Core::eServiceGroup*>(&Entity::BoardingRulesCalls()),
        static_cast<const Core::eServiceGroup*>(&View::InteractionCalls()),
        static_cast<const Core::eServiceGroup*>(&Scene::InteractionCalls()),
        static_cast<const Core::eServiceGroup*>(&Startup::Interaction())}) {
    EXPECT_EQ(Core::DescribeStandIns(*group), "") << group->Subsystem();
  }
  // Of the stuff calls only this entry is checked, not the group as a whole.
  EXPECT_TRUE(Entity::StuffCalls().applyTerrainEffect.IsBound());
}

// The sample game folder's own data loads without a word, and every type of
// its entities finds its tags used.
TEST_F(ProgramLife, TheSampleFoldersDataLoadsWithoutAWarning) {
  // The files written by SetUp are dropped, so the sample's data is loaded without them.
  IO::Repository::Clear();
  const std::filesystem::path sample = std::filesystem::path(KESTRAND_SAMPLE_DATA) / "resource" / "set";
  for (const char* name : {"interaction_entity/entity.set", "interaction_terrain/effects.set",
                           "interaction_terrain/terrains.set", "interaction_terrain/textures.set"}) {
    // Binary mode keeps the bytes, line ends included, as they are on disk.
    std::ifstream in(sample / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    Write(std::string("set/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  Describe();
  // The watch begins after the files are in place and covers both the load and the making of the
  // entities.
  const CoreTests::eWarnings warnings;
  Startup::Interaction().load();
  // The entities are dropped at once; making one is enough to bring out the warnings about its
  // type.
  for (const char* name : {"hut", "tree", "tuft", "land", "human_for_cover"}) Make(name);
  // The first line is read only when the check fails, and then there is at least one.
  EXPECT_TRUE(warnings.Lines().empty()) << warnings.Lines().front();
}

}  // namespace
