// The pather profiles of "/set/pather.set" and the obstacle kinds of the key
// tree: defaults, speeds and flags, the reader's errors, the 255-profile
// limit, exact name look-ups, the obstacle costs and flags with the unknown
// profile warning, and the entries through which descriptions name them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/services.h"
#include "core/service.h"
#include "entity/services.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "scene/services.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace ProfileTablesTests {

namespace {

using Pather::eObstacleKind;
using Pather::eProfile;

// The tests here write a "pather.set" text into a scratch game folder, have it read into the
// profile table, and check the table through look-ups by index and by name. The profiles, obstacle
// kinds and terrain types live outside the fixture, so set-up fills the terrain types and
// tear-down clears all three before the next test. The derived fixture loads the profiles first,
// because an obstacle kind stores its costs by profile index.
class PatherProfiles : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Scene::InitBuiltInTerrainTypes();
  }
  void TearDown() override {
    // Clears the shared tables themselves, not members of the fixture; entries left here would
    // still be found by the next test.
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Scene::ClearTerrainTypes();
    IoTests::GameFolderTest::TearDown();
  }
  // The text as the game folder's "/set/pather.set", read as the world
  // set-up reads it.
  void LoadFile(const std::string& text) {
    Write("set/pather.set", text);
    // The file has to be written before the remount and the remount done before the read. A test
    // may call this several times with different texts, so each call starts again from an empty
    // repository.
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Pather::LoadProfiles();
  }
  void LoadFixture() { LoadFile(PatherTests::FixtureText("profiles.set")); }
};

TEST_F(PatherProfiles, TheFixtureReadsDefaultsSpeedsFlagsAndLaterEntries) {
  LoadFixture();
  ASSERT_EQ(Pather::GetProfileCount(), 3u);
  const eProfile& bare = *Pather::GetProfile(0);
  EXPECT_EQ(bare.name, "bare");
  // Type 0 starts out with -1, the same value a speed of 0 gets below, while the other types start
  // at cost 0, which is full speed.
  EXPECT_EQ(bare.terrainCost[0], -1.0f);
  for (size_t type = 1; type < eProfile::kTerrainTypes; ++type) EXPECT_EQ(bare.terrainCost[type], 0.0f) << type;
  for (float cost : bare.slopeCost) EXPECT_EQ(cost, 0.0f);
  for (uint8_t open : bare.aiOpen) EXPECT_EQ(open, 1);
  EXPECT_EQ(bare.radius, 30.0f);
  EXPECT_EQ(bare.flags, 0u);
  EXPECT_EQ(bare.priority, 0);

  const eProfile& human = *Pather::GetProfile(1);
  EXPECT_EQ(human.flags, eProfile::Human | eProfile::LinearPath);
  EXPECT_EQ(human.priority, -3);
  // The file gives metres and the profile holds world units, 20 to the metre: 0.5 becomes 10, and
  // the default of 30 above equals 1.5 m.
  EXPECT_EQ(human.radius, 10.0f);  // 0.5 m
  // Stops one class short because the last class, 14, holds -1 and is checked on its own.
  for (size_t c = 0; c + 1 < eProfile::kSlopeClasses; ++c) EXPECT_EQ(human.slopeCost[c], static_cast<float>(c));
  EXPECT_EQ(human.slopeCost[14], -1.0f);
  struct eSpeed {
    const char* type;
    float cost;
    uint8_t aiOpen;
  };
  // The file holds speed factors and the profile stores 1 / speed - 1: 0.25 gives 3, 0.5 gives 1
  // and 1 gives 0. Unclamped, 1.5 would give about -0.33, a negative cost. Zero, tiny and negative
  // speeds skip the division and store -1.
  const eSpeed speeds[] = {
      {"ground", 3.0f, 1},         // 0.5, then 0.25 overwrites it
      {"swamp", 1.0f, 0},          // 0.5 closed to the AI
      {"shallow_water", 0.0f, 1},  // 1.5 is clamped to 1
      {"water", -1.0f, 1},         // 0
      {"deep_water", -1.0f, 1},    // below 0.00001
      {"no_pass", -1.0f, 1},       // negative
  };
  for (const eSpeed& s : speeds) {
    // Both arrays are indexed by terrain type id, so the name has to be turned into its id first.
    const uint8_t type = Scene::GetTerrainPPId(eTag(s.type));
    EXPECT_EQ(human.terrainCost[type], s.cost) << s.type;
    EXPECT_EQ(human.aiOpen[type], s.aiOpen) << s.type;
  }
  // The speed factor comes back from the cost.
  EXPECT_EQ(1.0f / (human.terrainCost[Scene::GetTerrainPPId(eTag("swamp"))] + 1.0f), 0.5f);

  EXPECT_EQ(Pather::GetProfile(2)->flags, eProfile::Network | eProfile::BattleCrusher);
  // With three profiles the valid indices are 0 to 2; an index past the end gives null instead of
  // raising an error, so callers have to check.
  EXPECT_EQ(Pather::GetProfile(3), nullptr);
  EXPECT_EQ(Pather::GetProfile(Pather::kNoProfile), nullptr);
}

TEST_F(PatherProfiles, NamesCompareExactly) {
  LoadFixture();
  EXPECT_EQ(Pather::FindProfile("human"), 1);
  // The misses differ from "human" by case, a missing last letter or a trailing blank, so a
  // look-up that folds case, matches prefixes or trims would fail here.
  EXPECT_EQ(Pather::FindProfile("Human"), Pather::kNoProfile);
  EXPECT_EQ(Pather::FindProfile("huma"), Pather::kNoProfile);
  EXPECT_EQ(Pather::FindProfile("human "), Pather::kNoProfile);
  EXPECT_EQ(Pather::FindProfile(""), Pather::kNoProfile);
  // What an actor description's "PatherID" is told.
  EXPECT_EQ(Actor::PathfindingCalls().findPatherKind("tank"), 2);
  // 255 is the answer for an unknown name, which leaves 0 to 254 as usable indices and explains
  // the limit of 255 profiles.
  EXPECT_EQ(Actor::PathfindingCalls().findPatherKind("Tank"), 255);
  Pather::ClearProfiles();
  EXPECT_EQ(Pather::GetProfileCount(), 0u);
  EXPECT_EQ(Pather::FindProfile("tank"), Pather::kNoProfile);
}

// Numbers the names from 0, so a profile's name tells its index: a count of 2 gives {pathers
// {Profile "p0"} {Profile "p1"}}.
std::string ManyProfiles(int count) {
  std::string text = "{pathers";
  for (int i = 0; i < count; ++i) text += " {Profile \"p" + std::to_string(i) + "\"}";
  return text + "}";
}

TEST_F(PatherProfiles, BadFilesEndWithTheirErrors) {
  struct eCase {
    const char* name;
    std::string text;
    const char* message;
  };
  // In the first case the closing brace stands where the fifteenth class is expected, hence the
  // complaint about a number.
  const eCase cases[] = {
      {"14 slope classes", R"({pathers {Profile "a" {Height 0 1 2 3 4 5 6 7 8 9 10 11 12 13}}})", "Number expected!"},
      {"a foreign keyword in a profile", R"({pathers {Profile "a" {Speed 1}}})", "unexpected token"},
      {"a profile keyword in the wrong place", R"({pathers {Profile "a"} {Network}})", "unexpected token"},
      {"a foreign block outside", R"({pathers {Vehicle "a"}})", "unexpected token"},
      {"a radius without a number", R"({pathers {Profile "a" {Radius "wide"}}})", "Number expected!"},
      {"a profile without a name", R"({pathers {Profile {Human}}})", "String expected!"},
      {"256 profiles", ManyProfiles(256), "Profile: too many profiles (255 is maximum)"},
  };
  for (const eCase& c : cases) {
    // The whole box: the message and where in the file it was read.
    const std::string message = CoreTests::RaisedMessage([&] { LoadFile(c.text); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("/set/pather.set"), std::string::npos) << c.name << ": " << message;
  }
  // Runs straight after the failed loads: a total of exactly 255 also shows that no profiles from
  // them are left in the table.
  LoadFile(ManyProfiles(255));
  EXPECT_EQ(Pather::GetProfileCount(), 255u);
  EXPECT_EQ(Pather::FindProfile("p254"), 254);
}

TEST_F(PatherProfiles, HeightTakesTheClassesInOrder) {
  // Falling values make the order visible: class 0 must hold 14 and class 14 must hold 0, so a
  // reversed read would show.
  LoadFile(R"({pathers {Profile "a" {Height 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0}}})");
  const eProfile& a = *Pather::GetProfile(0);
  for (size_t c = 0; c < eProfile::kSlopeClasses; ++c) EXPECT_EQ(a.slopeCost[c], static_cast<float>(14 - c));
}

TEST_F(PatherProfiles, ATerrainTypeAbove15IsRefused) {
  // The built-in terrain table holds ids up to 6; a later one may hold more.
  auto& table = const_cast<std::vector<Scene::eTerrainPP>&>(Scene::TerrainPPTable());
  // 16 is the first id past the accepted range of 0 to 15. The entry goes into the shared terrain
  // table and is removed when tear-down clears it.
  table.push_back({16, eTag("lava")});
  const std::string message =
      CoreTests::FatalMessage([&] { LoadFile(R"({pathers {Profile "a" {Terrain "lava" 1}}})"); });
  EXPECT_NE(message.find("Profile: Invalid terrain ID"), std::string::npos) << message;
}

class ObstacleKinds : public PatherProfiles {
 protected:
  void SetUp() override {
    PatherProfiles::SetUp();
    LoadFixture();
  }
};

TEST_F(ObstacleKinds, KindsTakeTheirCostsAndFlagsFromTheKeyTree) {
  eRegistry::eNode root;
  // Has to exist before the kinds are read, since the warning is given during that read.
  const CoreTests::eWarnings warnings;
  PatherTests::ReadKeyTree(root, PatherTests::FixtureText("obstacles.reg"));
  Pather::ReadObstacleKinds(root.FindChild("obstacles"));
  // The unknown profile is said and the kind goes on.
  EXPECT_EQ(warnings.Count(R"(unknown pid "tnak" in obstacle "fence" description)"), 1u)
      << ::testing::PrintToString(warnings.Lines());
  ASSERT_EQ(Pather::GetObstacleKindCount(), 6u);
  const float blocked = Pather::kImpassableCost;
  struct eCase {
    const char* kind;
    uint32_t flags;
    std::vector<float> costs;  // bare, human, tank
  };
  // Costs are listed by profile index. For "wall", hexadecimal 0x10 is read as 16, 0 stays free
  // and the negative -5 turns into the impassable cost.
  const eCase cases[] = {
      {"open", 0, {blocked, blocked, blocked}},
      {"wall", 0, {16.0f, 0.0f, blocked}},  // "0x10", "0", "-5"
      {"marked", eObstacleKind::FlagDamage, {blocked, blocked, blocked}},
      {"people", eObstacleKind::FlagHuman, {blocked, blocked, blocked}},
      {"crushable", eObstacleKind::FlagCrushInBattle, {blocked, blocked, 200000.0f}},
      {"fence", 0, {blocked, 0.0f, 7.0f}},  // "abc" reads as 0
  };
  for (const eCase& c : cases) {
    const uint8_t id = Pather::FindObstacleKind(c.kind);
    ASSERT_NE(id, Pather::kNoObstacleKind) << c.kind;
    const eObstacleKind& kind = *Pather::GetObstacleKind(id);
    EXPECT_EQ(kind.flags, c.flags) << c.kind;
    EXPECT_EQ(kind.cost, c.costs) << c.kind;
    EXPECT_EQ(kind.CostFor(3), blocked) << c.kind;  // no such profile
  }
  // Descriptions name the kinds through their entry.
  EXPECT_EQ(Entity::PathfindingCalls().findObstacleKind("fence"), 5);
  EXPECT_EQ(Entity::PathfindingCalls().findObstacleKind("Fence"), 255);
  EXPECT_EQ(Pather::GetObstacleKind(6), nullptr);
}

TEST_F(ObstacleKinds, WithoutTheNodeTheTableIsEmpty) {
  eRegistry::eNode root;
  PatherTests::ReadKeyTree(root, PatherTests::FixtureText("obstacles.reg"));
  Pather::ReadObstacleKinds(root.FindChild("obstacles"));
  // Makes sure the table is filled first; otherwise the empty table expected below would prove
  // nothing.
  ASSERT_GT(Pather::GetObstacleKindCount(), 0u);
  // The program's key tree of the tests has no "obstacles".
  ASSERT_FALSE(eRegistry::eKey("obstacles").Exists());
  // Reads from the program's own key tree, not from a node passed in. When the node is missing,
  // the old kinds are dropped, not kept.
  Pather::LoadObstacleKinds();
  EXPECT_EQ(Pather::GetObstacleKindCount(), 0u);
  EXPECT_EQ(Pather::FindObstacleKind("fence"), Pather::kNoObstacleKind);
  EXPECT_EQ(Entity::PathfindingCalls().findObstacleKind("fence"), 255);
}

TEST_F(ObstacleKinds, TheWorldSetUpReadsProfilesThenKinds) {
  // Replaces the fixture's three profiles by one, but only on disk: the table keeps the old three
  // until loadTypes runs.
  Write("set/pather.set", R"({pathers {Profile "tank"}})");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  eRegistry::eKey key("obstacles");
  eRegistry::eNode* obstacles = key.GetOrCreateNode();
  obstacles->AddChild("hut", true)->AddChild("tank", true)->value = "12";
  Scene::PathfindingCalls().loadTypes();
  // Removed before the assertions, because a failing ASSERT leaves the test at once and the node
  // would stay in the shared key tree, where another test requires it to be absent.
  PatherTests::RemoveKeyTreeNode("obstacles");
  ASSERT_EQ(Pather::GetProfileCount(), 1u);
  ASSERT_EQ(Pather::GetObstacleKindCount(), 1u);
  // The kind's cost list has the profiles just read.
  EXPECT_EQ(Pather::GetObstacleKind(0)->cost, std::vector<float>{12.0f});
  EXPECT_EQ(Core::DescribeStandIns(Scene::PathfindingCalls()).find("Pather::LoadTypes"), std::string::npos);
}

}  // namespace

}  // namespace ProfileTablesTests
