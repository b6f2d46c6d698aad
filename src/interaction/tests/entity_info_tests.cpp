/*
 * Checks how the tags of an entity select rule blocks and how the chosen blocks become its table,
 * with one row per matching block and one column per event pattern. Tests load a rule text, make
 * entities with given props, then either run a column and read Marks() or query the table
 * directly. A lookup answers with a column index, or 255 when there is none. Tables are built when
 * an entity first needs them, so some faults appear in Load() and others only in Make().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/services.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "interaction/rules.h"
#include "interaction/tests/interaction_test_support.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using InteractionTests::Marks;
using Strings = std::vector<std::string>;

// Every entity matches the first block; tanks the second, heavy tanks the
// third, whose bullet handler overloads the others'.
const char* const kTanks = R"({entities
  {"" {on bullet_hit {mark "all"}}}
  {"tank" {inflammation_time 2.5} {on bullet_hit {mark "tank"}} {on "door" {mark "door"}}}
  {"heavy tank" {on bullet_hit overload {mark "heavy"}}}
  {"generic"}
  {"tank heavy ace" {on bullet_hit overload {mark "ace"} {run_inherited} {run_inherited} {mark "after"}}}
})";

class Tables : public InteractionTests::RulesTest {
 protected:
  // An entity of the props (the description name comes last).
  tRef<eGameEntity> Typed(const std::string& props, const std::string& name = "unit") {
    // Empty props pass an empty text on, which Make() turns into a bare game entity without a
    // Props entry.
    return Make(name, props.empty() ? "" : "{game_entity {Props \"" + props + "\"}}");
  }
  // Returns a copy of the marks. A reference to the shared list would make a comparison of two
  // calls compare the list with itself.
  Strings BulletHit(eGameEntity& entity) {
    Marks().clear();
    RunSlot(entity, Interaction::EventBulletHit);
    return Marks();
  }
};

TEST_F(Tables, MatchingBlocksRunInFileOrderAndAnOverloadCutsThoseAboveIt) {
  Load(kTanks);
  const struct {
    const char* props;
    Strings marks;
  } cases[] = {
      {"", {"all@0"}},                        // an empty tag string matches every entity
      {"tank", {"all@0", "tank@1"}},          // both inherit: first block first
      {"tank heavy", {"heavy@2"}},            // the overload runs alone
      {"ace heavy tank", {"ace@4", "heavy@2", "heavy@2", "after@4"}},  // unless it runs the rows above itself
  };
  for (const auto& c : cases) {
    const tRef<eGameEntity> entity = Typed(c.props);
    // For "ace heavy tank" the rows 0 to 4 all match. Row 4 overloads, so it starts alone and
    // marks "ace". Each run_inherited then runs what lies above it, where the overload of row 2
    // again cuts off rows 0 and 1, giving "heavy" twice. "after" comes last because the handler
    // resumes once the inherited ones return.
    EXPECT_EQ(BulletHit(*entity), c.marks) << c.props;
  }

  // A pattern only the tank block handles runs there for a heavy tank too.
  const tRef<eGameEntity> heavy = Typed("tank heavy");
  // An overload acts within its own column: the one for bullet_hit in row 2 leaves the door
  // handler of row 1 in force. The upper-case name finds it too. The four rows include the
  // "generic" block, which matches though it has no handlers.
  Marks().clear();
  Interaction::eInfo info(heavy.Get());
  info.Raise(eTag("DOOR"));
  EXPECT_EQ(Marks(), Strings{"door@1"});
  EXPECT_EQ(Table(*heavy)->RowCount(), 4u);
  EXPECT_EQ(Table(*heavy)->ColumnCount(), 2u);
}

TEST_F(Tables, TheInflammationTimeIsTheTypesInMillisecondsAndNeverWithoutOne) {
  Load(R"({entities {"generic"} {"straw" {inflammation_time 2.5}} {"wet" {inflammation_time 1}}})");
  Entity::eInteractionCalls& rules = Entity::InteractionCalls();
  // A block without any handler still gives its type the time.
  EXPECT_EQ(rules.getInflammationTime(Table(*Typed("straw"))), 2500.0f);
  EXPECT_EQ(rules.getInflammationTime(Table(*Typed("stone"))), 1e38f);
  EXPECT_EQ(rules.getInflammationTime(Table(*Typed("straw wet"))), 1000.0f) << "a later block overrides";
  EXPECT_EQ(rules.getInflammationTime(nullptr), 1e38f);
}

TEST_F(Tables, TheSameTagsInAnotherOrderAreAnotherTableAndTagsNoBlockListsAreWarnedOnce) {
  Load(kTanks);
  // Capturing starts after the load, so the counts cover what making the entities reports.
  const CoreTests::eWarnings warnings;
  // All three share one description name, which leaves the order of the tags as the only
  // difference. Blocks match in either order, so the two tables differ as objects but give the
  // same marks.
  const tRef<eGameEntity> a = Typed("tank heavy", "a");
  const tRef<eGameEntity> b = Typed("heavy tank", "a");
  const tRef<eGameEntity> again = Typed("tank heavy", "a");
  EXPECT_NE(Table(*a), Table(*b));
  EXPECT_EQ(Table(*a), Table(*again));
  EXPECT_EQ(BulletHit(*a), BulletHit(*b));
  EXPECT_EQ(warnings.Count("Unknown props"), 0u) << "a type's own name needs no block";

  const tRef<eGameEntity> camouflaged = Typed("tank camo", "c");
  // The twin has the same tag list and so finds the table already built; the warning belongs to
  // building it.
  const tRef<eGameEntity> twin = Typed("tank camo", "c");
  EXPECT_EQ(warnings.Count("Unknown props : \"camo\""), 1u) << "once per tag list";
}

TEST_F(Tables, WithoutABlockOfTheTagGenericEveryTypeIsWarnedAboutIt) {
  Load(R"({entities {"" {on spawn {mark "spawned"}}}})");
  const CoreTests::eWarnings warnings;
  const tRef<eGameEntity> crate = Make("crate");
  // "generic" counts as a tag of this entity though its text never gives it. The block with the
  // empty tag string matches but does not list that tag, hence the warning.
  EXPECT_EQ(warnings.Count("Unknown props : \"generic\""), 1u);
  ASSERT_NE(Table(*crate), nullptr) << "the table is built all the same";
  RunSlot(*crate, Interaction::EventSpawn);
  EXPECT_EQ(Marks(), Strings{"spawned@0"});
}

TEST_F(Tables, FaultsInTheFileAreFatalErrorsAndLeaveNothingLoaded) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({entities {"a" {on spawn} {on SPAWN}}})", "event already defined"},
      {R"({entities {"a" {when spawn}}})", "unexpected token"},
      {R"({entities {"a" {on spawn {explode}}}})", "unknown action 'explode'"},
      {R"({entities {"a" {on blow inherit {mark}}}})", "unexpected token"},
      {R"({tables {"a"}})", "File signature mismatch (read 'tables' instead of 'entities')"},
  };
  // The broken texts are loaded one after another without a reset between them, so a failed load
  // has to clear up after itself. In the first case the words differ only in case and still count
  // as the same event.
  for (const auto& c : cases) {
    const std::string message = CoreTests::RaisedMessage([&] { Load(c.text); });
    // Searches for a part of the message, as the full text also names the file.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n" << message;
    EXPECT_NE(message.find("entity.set"), std::string::npos) << "the file is named: " << message;
    EXPECT_FALSE(Interaction::IsLoaded());
    EXPECT_EQ(Interaction::EntityBlocks().size(), 0u);
    EXPECT_EQ(Interaction::EventCount(), 0u);
    EXPECT_EQ(Interaction::ActionCount(), 0u);
  }
  // The same pattern in two blocks, and an opponent blow with its mark, are
  // fine.
  Load(R"({entities {"a" {on spawn}} {"b" {on spawn}} {"c" {on blow opponent overload}}})");
  // Patterns are shared between blocks: "spawn" counts once for "a" and "b", and "blow opponent"
  // is the second.
  EXPECT_EQ(Interaction::EventCount(), 2u);
  EXPECT_FALSE(Interaction::EntityBlocks()[2]->handlers[0]->inherit);
}

TEST_F(Tables, ColumnsAreIndexedByKindVariantNameAndTerrain) {
  Load(R"({entities {"generic"
    {on ik begin "turret" {mark}} {on ik end "turret" {mark}}
    {on terrain_pp "ground" enter {mark}} {on terrain_fx "grass" leave {mark}}
    {on animation_end "open" {mark}} {on fire "gun" {mark}} {on operatable off {mark}} {on blow opponent {mark}}
  }})");
  {
    const tRef<eGameEntity> unit = Make("unit");
    // Columns are numbered in the order the file lists the patterns: ik begin 0, ik end 1, ground
    // enter 2, grass leave 3, animation_end 4, fire 5, operatable off 6, blow opponent 7.
    const Interaction::eEntityInfo& table = *Table(*unit);
    ASSERT_EQ(table.GetIKEntries().size(), 2u) << "a begin and an end handler are two entries";
    EXPECT_EQ(table.GetIKEntries()[0].begin, 0);
    EXPECT_EQ(table.GetIKEntries()[0].end, 255);
    EXPECT_EQ(table.GetIKEntries()[1].begin, 255);
    EXPECT_EQ(table.GetIKEntries()[1].end, 1);
    EXPECT_EQ(table.FindTerrain(Interaction::EventTerrainPP, Scene::GetTerrainPPId(eTag("ground")), true), 2);
    EXPECT_EQ(table.FindTerrain(Interaction::EventTerrainPP, Scene::GetTerrainPPId(eTag("ground")), false), 255);
    EXPECT_EQ(table.FindTerrain(Interaction::EventTerrainFX, Scene::GetTerrainFXId(eTag("grass")), false), 3);
    EXPECT_EQ(table.FindNamed(Interaction::EventAnimationEnd, eTag("open")), 4);
    EXPECT_EQ(table.FindNamed(Interaction::EventEffect, eTag("open")), 255) << "each named kind has its own list";
    EXPECT_EQ(table.FindNamed(Interaction::EventFire, eTag("gun")), 5);
    // The variant picks one of a pair: 0 is "on" or the plain blow, 1 is "off" or "opponent". Only
    // the second of each pair has a handler here, so variant 0 gives 255.
    EXPECT_EQ(table.GetColumn(Interaction::EventOperatable, 1), 6);
    EXPECT_EQ(table.GetColumn(Interaction::EventOperatable, 0), 255);
    EXPECT_EQ(table.GetColumn(Interaction::EventBlow, 1), 7);
    EXPECT_EQ(table.GetColumn(Interaction::EventBlow, 0), 255);
  }
  // A terrain name the terrain tables lack is an error when the table is
  // built (here when an entity asks; while entities of a type live, when
  // the data loads).
  made_.clear();
  Load(R"({entities {"generic" {on terrain_fx "lava" enter}}})");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Make("unit"); }), "unknown terrain_fx type - lava");
}

TEST_F(Tables, ATableBeyondTheBytesOfColumnsAndRowsIsRefusedWhenItIsBuilt) {
  // Writes the given number of effect handlers, "e0" upwards, into one block. The names all
  // differ, so each takes a column of its own.
  const auto effects = [](int count) {
    std::string handlers;
    for (int i = 0; i < count; ++i) handlers += "{on \"e" + std::to_string(i) + "\"}";
    return "{entities {\"generic\" " + handlers + "}}";
  };
  // The widest table allowed: indices run from 0 to 253, below the 255 that means no column.
  Load(effects(254));
  {
    const tRef<eGameEntity> widest = Make("unit");
    ASSERT_NE(Table(*widest), nullptr);
    EXPECT_EQ(Table(*widest)->ColumnCount(), 254u);
    EXPECT_EQ(Table(*widest)->FindNamed(Interaction::EventEffect, eTag("e253")), 253);
  }
  made_.clear();
  Load(effects(255));
  EXPECT_EQ(CoreTests::FatalMessage([&] { Make("unit"); }),
            "interaction table overflow: 255 columns (254 is maximum)");

  std::string blocks = "{entities {\"generic\"}";
  // An empty tag string matches every entity, so these 256 blocks and the "generic" one make 257
  // rows, one too many. No handlers are needed to reach the limit.
  for (int i = 0; i < 256; ++i) blocks += "{\"\"}";
  Load(blocks + "}");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Make("unit"); }), "interaction table overflow: 257 rows (256 is maximum)");
}

}  // namespace
