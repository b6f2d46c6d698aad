// The terrain kinds: the tables built from the two kind files, name and id
// lookups, texture masks, the legacy codes, and the kinds at a point of the
// current territory with water, air and underwater.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Scene::eTerrainKind;

// SetUp has already loaded the shared kind files when a test starts, so a test needing other kinds
// calls LoadTypes again, which builds the tables anew. In the pairs compared below the first
// number is the PP id and the second the FX id. No territory exists until a test asks for the
// ridge.
class TerrainTypes : public SceneTests::eTerrainTest {
 protected:
  // Looks the id up by name, because a kind that comes from the file gets its id from its place
  // there. A misspelt name would give 0 and a warning.
  static uint8_t FX(const char* name) { return Scene::GetTerrainFXId(eTag(name)); }
};

// Keeps the order of the tags, so comparing the texts checks the sorting of a list as well as its
// content.
std::vector<std::string> KindNameTexts(const std::vector<eTag>& tags) {
  std::vector<std::string> texts;
  for (const eTag& tag : tags) texts.push_back(tag.GetText());
  return texts;
}

// The second load replaces what SetUp loaded, otherwise road, rock and the others would still be
// counted in the size. Water is built in, so its block changes row 5 and adds none. "GRASS" finds
// "grass" whatever the case: its effect wins, while the ground PP of the earlier block stays
// because the later one names no PP.
TEST_F(TerrainTypes, BlocksUpdateKnownKindsAndAppendNewNamesOnceWithTheLaterPropertiesWinning) {
  LoadTypes(R"({terrains
    {"water" {effect "splash"} {physics "wet"}}
    {"grass" {effect "first"} {pp "ground"}}
    {"mud"}
    {"GRASS" {effect "second"}}
  })",
            "{textures}");
  const std::vector<Scene::eTerrainFX>& table = Scene::TerrainFXTable();
  ASSERT_EQ(table.size(), 11u);  // the nine built-in kinds, grass and mud
  EXPECT_EQ(table[5].name.GetText(), "water");
  EXPECT_EQ(table[5].effect.GetText(), "splash");
  EXPECT_EQ(Scene::GetTerrainFXPhysics(eTerrainKind{0, 5}).GetText(), "wet");
  EXPECT_EQ(table[9].name.GetText(), "grass");
  // A new kind's id is its index in the table: the built-in kinds take 0 to 8, so the first new
  // name gets 9.
  EXPECT_EQ(table[9].id, 9u);
  EXPECT_EQ(table[9].effect.GetText(), "second");
  EXPECT_TRUE(table[9].pp.Contains(eTag("ground")));
  EXPECT_EQ(table[10].name.GetText(), "mud");
  EXPECT_EQ(table[10].id, 10u);
  // The kinds file adds FX kinds alone; the PP table keeps its fixed seven rows.
  EXPECT_EQ(Scene::TerrainPPTable().size(), 7u);
}

TEST_F(TerrainTypes, BadKeywordsAndUnknownTextureKindsAreFatalWithTheName) {
  EXPECT_EQ(CoreTests::FatalMessage([&] { LoadTypes(R"({terrains {"grass" {colour "red"}}})", "{textures}"); }),
            "Unexpected block \"colour\"");
  // A texture row names its PP kind first and its FX kind second. The next case therefore uses the
  // valid PP "ground", so that the error can come from the FX name alone.
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { LoadTypes(SceneTests::kTerrainsSet, R"({textures {"grass*" "meadow" "grass"}})"); }),
            "Undefined terrain PP type - meadow");
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { LoadTypes(SceneTests::kTerrainsSet, R"({textures {"grass*" "ground" "clover"}})"); }),
            "Undefined terrain FX type - clover");
}

TEST_F(TerrainTypes, KindsBeyondId63AreRefusedWithAWarning) {
  std::string terrains = "{terrains";
  // Ids 9 to 63 leave room for 55 new kinds. The loop writes 56, so kind54 gets id 63 and kind55
  // is the first one refused.
  for (int i = 0; i < 56; ++i) terrains += " {\"kind" + std::to_string(i) + "\"}";
  terrains += "}";
  const CoreTests::eWarnings warnings;
  LoadTypes(terrains, "{textures}");
  EXPECT_EQ(Scene::TerrainFXTable().back().id, Scene::kMaxTerrainFXId);
  EXPECT_EQ(warnings.Count("Too many terrain_fx kinds, \"kind55\" ignored"), 1u);
  // The refused kind must not be found by name either, as an id above the limit would otherwise
  // get into use.
  EXPECT_EQ(Scene::FindTerrainFX(eTag("kind55")), nullptr);
}

TEST_F(TerrainTypes, TextureMasksMatchTheNameBelowTheLandFolder) {
  struct eCase {
    const char* texture;
    eTerrainKind kinds;
  };
  // The mask "grass*|*_dry" takes names that start with grass except those ending in _dry. Case
  // does not matter, a folder other than land never matches, and "/texture/lan" is shorter than
  // the folder prefix itself. Whatever matches no mask gets {0, 0}.
  const eCase cases[] = {
      {"/texture/land/grass01", {1, FX("grass")}},
      {"/Texture/Land/GRASS02", {1, FX("grass")}},
      {"/texture/land/grass_dry", {0, 0}},
      {"/texture/x/grass01", {0, 0}},
      {"/texture/land/sand3", {6, FX("sand")}},
      {"/texture/land/rock", {0, 0}},
      {"/texture/lan", {0, 0}},
  };
  for (const eCase& c : cases) {
    eTerrainKind kind;
    EXPECT_EQ(Scene::GetTextureTerrain(kind, c.texture), c.kinds) << c.texture;
  }
}

TEST_F(TerrainTypes, NamesAndIdsConvertWithWarningsAndUndefForUnknowns) {
  const CoreTests::eWarnings warnings;
  // The name lookups give 0 for an unknown name and warn once for each call, so each of the two
  // lava calls must leave its own message.
  EXPECT_EQ(Scene::GetTerrainPPId(eTag("swamp")), 6);
  EXPECT_EQ(Scene::GetTerrainPPId(eTag("lava")), 0);
  EXPECT_EQ(Scene::GetTerrainFXId(eTag("lava")), 0);
  EXPECT_EQ(warnings.Count("unknown terrain_pp type - lava"), 1u);
  EXPECT_EQ(warnings.Count("unknown terrain_fx type - lava"), 1u);
  EXPECT_EQ(Scene::GetTerrainPPName(eTerrainKind{2, 0}).GetText(), "no_pass");
  // Ids 12 and 100 lie beyond the ends of their tables; the lookups must answer with "undef" or an
  // empty effect instead of reading past the last row.
  EXPECT_EQ(Scene::GetTerrainPPName(eTerrainKind{12, 0}).GetText(), "undef");
  EXPECT_EQ(Scene::GetTerrainFXName(eTerrainKind{0, 100}).GetText(), "undef");
  EXPECT_TRUE(Scene::GetTerrainFXEffect(eTerrainKind{0, 100}).IsEmpty());
  EXPECT_EQ(Scene::GetTerrainFXEffect(eTerrainKind{0, FX("grass")}).GetText(), "fx_grass");
  // Here an unknown FX name becomes ground, 1, unlike the plain id lookup above, which gives 0.
  EXPECT_EQ(Scene::GetTerrainKinds(eTag("water"), eTag("lava")), (eTerrainKind{4, 1}));

  std::vector<eTag> names;
  Scene::ListTerrainPPNames(names);
  // Seven rows give four names, in alphabetical order and without repeats.
  EXPECT_EQ(KindNameTexts(names), (std::vector<std::string>{"ground", "no_pass", "swamp", "water"}));
  names.clear();
  // The second argument keeps the FX kinds whose pp list holds that tag. Grass lists "ground
  // swamp" and swamp lists "swamp", so both pass.
  Scene::ListTerrainFXNames(names, eTag("swamp"));
  EXPECT_EQ(KindNameTexts(names), (std::vector<std::string>{"grass", "swamp"}));
}

TEST_F(TerrainTypes, LegacyCodesResolveThroughTheTablesAndMissingNamesBecomeGround) {
  // A legacy code is a key into a fixed table and not an id: 13 becomes 3 and 8 becomes 2. A code
  // without a row falls back to ground.
  EXPECT_EQ(Scene::ConvertLegacyPP(13), 3);
  EXPECT_EQ(Scene::ConvertLegacyPP(8), 2);
  EXPECT_EQ(Scene::ConvertLegacyPP(9), 1);  // no row
  EXPECT_EQ(Scene::ConvertLegacyFX(20), FX("puddle"));
  EXPECT_EQ(Scene::ConvertLegacyFX(16), 3);
  eTerrainKind kind;
  EXPECT_EQ(Scene::GetTerritoryTerrain(kind, 129), (eTerrainKind{4, 5}));
  EXPECT_EQ(Scene::GetTerritoryTerrain(kind, 13), (eTerrainKind{6, 4}));
  // An unknown territory code gives {0, 0}, not ground, even though kind still holds the result of
  // the call before.
  EXPECT_EQ(Scene::GetTerritoryTerrain(kind, 2), (eTerrainKind{0, 0}));

  // Without the file's kinds the fixed tables point at ground.
  const CoreTests::eWarnings warnings;
  LoadTypes("{terrains}", "{textures}");
  // Code 20 still has its row, but the name puddle in it no longer resolves, so the result is
  // ground instead of 0.
  EXPECT_EQ(Scene::ConvertLegacyFX(20), 1);
  EXPECT_EQ(Scene::GetTerritoryTerrain(kind, 4), (eTerrainKind{1, 1}));
  EXPECT_GE(warnings.Count("unknown terrain_fx type - puddle"), 1u);
}

TEST_F(TerrainTypes, KindsAtAPointSeeWaterOnlyBelowTheLevelAndAirHighAboveTheGround) {
  eTerrainKind kind;
  EXPECT_EQ(Scene::GetTerrainPPAt(kind, Vec3(5, 5, 0)), (eTerrainKind{0, 0}));  // no territory
  eTerritory& territory = RidgeTerritory();
  EXPECT_EQ(Scene::GetTerrainPPAt(kind, Vec3(5, 5, 0)), (eTerrainKind{1, 1}));
  // GetTerrainPPAt goes by the ground and the water level, not by the height of the point: z 0 is
  // 10 above the water here and the answer is still water.
  EXPECT_EQ(Scene::GetTerrainPPAt(kind, Vec3(355, 5, 0)), (eTerrainKind{4, 5}));

  struct eCase {
    Vec3 point;
    eTerrainKind kinds;
  };
  // Water level -10 over lake ground at -30.
  const eCase cases[] = {
      {{355, 5, -15}, {4, 5}},    // in the water
      {{355, 5, -21}, {4, 3}},    // more than 10 below the surface
      {{355, 5, -9.5f}, {4, 5}},  // half a unit above the surface is still water
      {{355, 5, 100}, {0, 2}},    // high above: air
      {{5, 5, 20}, {1, 1}},       // 20 above dry ground
      {{5, 5, 20.5f}, {0, 2}},
  };
  // GetTerrainAtPosition does use the height of the point. Over dry ground at 0, z 20 still counts
  // as ground and 20.5 as air, so the limit itself belongs to the ground. In the lake z -21 is 11
  // below the surface and gets the underwater FX 3.
  for (const eCase& c : cases) {
    EXPECT_EQ(Scene::GetTerrainAtPosition(kind, c.point), c.kinds) << c.point.x << " " << c.point.z;
  }
  // Lowered below the lake's ground the water is above its level: dry.
  territory.SetWaterLevel(-40.0f);
  EXPECT_EQ(Scene::GetTerrainPPAt(kind, Vec3(355, 5, 0)), (eTerrainKind{0, 0}));
  // With the water gone the height counts from the lake's ground: -5 is 25 above -30, more than
  // 20, hence air.
  EXPECT_EQ(Scene::GetTerrainAtPosition(kind, Vec3(355, 5, -5)), (eTerrainKind{0, 2}));

  territory.SetWaterLevel(0.0f);
  struct eDepth {
    float height;
    eTerrainKind kinds;
  };
  // With the level at 0 a height is the negative depth. Water more than 100 deep is {5, 6}, from
  // 15 to 100 it is {4, 5}, and shallower it is {3, 4}. At the surface itself there is no water
  // kind.
  const eDepth depths[] = {{-101, {5, 6}}, {-100, {4, 5}}, {-15, {4, 5}}, {-14, {3, 4}}, {-0.5f, {3, 4}}, {0, {0, 0}}};
  for (const eDepth& d : depths) EXPECT_EQ(Scene::GetWaterTerrain(kind, d.height), d.kinds) << d.height;
}

}  // namespace
