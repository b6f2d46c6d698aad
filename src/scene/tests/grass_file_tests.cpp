// The grass patterns of "/set/grass.set", the cell grid and the grass file:
// patterns by name across files, refused hostile files, the grid of an
// area, and clearing grass in an area.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/service.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "scene/grass/grass.h"
#include "scene/tests/grass_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Scene::Grass::eManager;
using SceneTests::eGrsBytes;
using SceneTests::kGrass;

// The grass fixtures below the checkout (known once the test main runs).
std::string GrassFixtures() { return std::string(KESTRAND_FIXTURES) + "/scene/grass/"; }

class GrassFile : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    SceneTests::LoadGrassSet(SceneTests::kGrassSet);
  }
  void TearDown() override { IO::Repository::Clear(); }

  SceneTests::eGrassDescriptions descriptions_{"tuft", "reed", "clover"};
};

// The hostile files, each refused before anything is sized from it.
struct eRefusedGrass {
  const char* file;
  std::string bytes;
};

std::vector<eRefusedGrass> RefusedGrass() {
  eGrsBytes head;
  head.Text("GRAS").Patterns({"meadow"});
  return {
      {"x1_below_x0.grs", eGrsBytes(head).Rect(5, 0, 4, 2, 20.0f).Bytes()},
      {"cell_size_0.grs", eGrsBytes(head).Rect(0, 0, 2, 2, 0.0f).U32(0).U32(0).U32(0).U32(0).Bytes()},
      {"cell_size_nan.grs", eGrsBytes(head).Rect(0, 0, 1, 1, std::nanf("")).U32(0).Bytes()},
      {"count_minus_1.grs", eGrsBytes().Text("GRASPMAP").I32(-1).Rect(0, 0, 1, 1, 20.0f).U32(0).Bytes()},
      {"count_4097.grs", eGrsBytes().Text("GRASPMAP").I32(4097).Rect(0, 0, 1, 1, 20.0f).U32(0).Bytes()},
      {"short_cells.grs", eGrsBytes(head).Rect(0, 0, 2, 2, 20.0f).U32(kGrass).U32(kGrass).U32(kGrass).Bytes()},
      {"huge_grid.grs", eGrsBytes(head).Rect(-2000000000, -2000000000, 2000000000, 2000000000, 20.0f).Bytes()},
      {"no_width_huge_height.grs", eGrsBytes(head).Rect(0, -2000000000, 0, 2000000000, 20.0f).Bytes()},
  };
}

TEST_F(GrassFile, TheGrassSetKeepsTheFirstOfANameAndTheModelsItFindsAndReadsOnAfterAWarning) {
  const CoreTests::eWarnings warnings;
  SceneTests::LoadGrassSet(R"({grass
    {"meadow" {models {"tuft"} {"nosuch"} {"tuft" "Dry"}} {dencity 0.5} {canburn} {colour 1 2 3}}
    {"MEADOW" {models {"reed"}} {strictangle}}
    {"reeds" {models {"reed"}} {strictangle}}
  })");
  EXPECT_EQ(warnings.Count("'MEADOW' pattern redefinition"), 1u);
  EXPECT_EQ(warnings.Count("'nosuch' pattern model not found"), 1u);
  const std::vector<Scene::Grass::ePattern>& patterns = Scene::Grass::GetPatterns();
  ASSERT_EQ(patterns.size(), 2u);
  const Scene::Grass::ePattern& meadow = patterns[0];
  EXPECT_EQ(meadow.name, "meadow");
  ASSERT_EQ(meadow.models.size(), 2u);
  EXPECT_EQ(meadow.models[0].description, "tuft");
  EXPECT_TRUE(meadow.models[0].texMod.IsEmpty());
  EXPECT_EQ(meadow.models[1].texMod, eTag("dry"));
  EXPECT_FLOAT_EQ(meadow.dencity, 0.5f);
  EXPECT_TRUE(meadow.canBurn);
  EXPECT_FALSE(meadow.strictAngle);
  EXPECT_EQ(patterns[1].name, "reeds");
  EXPECT_TRUE(patterns[1].strictAngle);
  EXPECT_FLOAT_EQ(patterns[1].dencity, 1.0f);
}

TEST_F(GrassFile, TheFixtureSavesByteForByteAsItWasRead) {
  const tRef<eManager> grass = SceneTests::MadeGrass(SceneTests::FixtureGrass());
  EXPECT_EQ(SceneTests::WrittenGrass(*grass), SceneTests::FixtureGrass());
  EXPECT_FALSE(grass->IsEmpty());
  EXPECT_EQ(grass->GetCell(0, 1), kGrass | 0x00401000);
  // The committed fixture is the same file, and the fuzz target's seed.
  EXPECT_EQ(SceneTests::ReadWholeFile(GrassFixtures() + "map.grs"), SceneTests::FixtureGrass());
}

TEST_F(GrassFile, CellsKeepTheirPatternByNameAndLoseItWhenItIsGone) {
  // Written with meadow, reeds; read with the two the other way round and a
  // third one first.
  SceneTests::LoadGrassSet(R"({grass {"clover" {models {"clover"}}} {"reeds" {models {"reed"} {"reed"} {"reed"}}}
                               {"meadow" {models {"tuft"}}}})");
  const tRef<eManager> swapped = SceneTests::MadeGrass(SceneTests::FixtureGrass());
  EXPECT_EQ(swapped->GetCell(0, 0), kGrass | 2);  // meadow
  EXPECT_EQ(swapped->GetCell(1, 0), kGrass | 1);  // reeds
  // meadow has one model now: variant 1 becomes its last, the turn stays.
  EXPECT_EQ(swapped->GetCell(0, 1), kGrass | 0x00400002);
  EXPECT_EQ(swapped->GetCell(1, 1), kGrass | 0x2001);

  // Without the table, numbers are taken as they are: 0 is clover now.
  eGrsBytes old;
  old.Text("GRAS").Rect(-1, 0, 1, 1, 20.0f).U32(kGrass | 0).U32(kGrass | 0x5001);
  const tRef<eManager> older = SceneTests::MadeGrass(old.Bytes());
  EXPECT_EQ(older->GetGrid().x0, -1);
  EXPECT_EQ(older->GetCell(-1, 0), kGrass | 0);
  // Variant 5 of a pattern of three models shows the third.
  EXPECT_EQ(older->GetCell(0, 0), kGrass | 0x2001);

  // Reeds removed from the set: its cells come back empty; a pattern whose
  // every model is missing empties its cells too.
  const CoreTests::eWarnings warnings;
  SceneTests::LoadGrassSet(R"({grass {"meadow" {models {"tuft"}}} {"bare" {models {"gone"}}}})");
  const tRef<eManager> removed = SceneTests::MadeGrass(SceneTests::FixtureGrass());
  EXPECT_EQ(removed->GetCell(0, 0), kGrass | 0);
  EXPECT_EQ(removed->GetCell(1, 0), 0u);
  EXPECT_EQ(removed->GetCell(1, 1), 0u);
  eGrsBytes bare;
  bare.Text("GRAS").Patterns({"bare"}).Rect(0, 0, 1, 1, 20.0f).U32(kGrass);
  EXPECT_TRUE(SceneTests::MadeGrass(bare.Bytes())->IsEmpty());
}

TEST_F(GrassFile, HostileFilesAreRefusedWithTheirName) {
  for (const eRefusedGrass& refused : RefusedGrass()) {
    eManager grass;
    EXPECT_EQ(CoreTests::FatalMessage([&] { SceneTests::ReadGrass(grass, refused.bytes, "/map/x/map.grs"); }),
              "Invalid grass file - /map/x/map.grs")
        << refused.file;
    EXPECT_EQ(grass.GetWidth() * grass.GetHeight(), 0) << refused.file;
    // The fuzz target's seeds hold the same files.
    EXPECT_EQ(SceneTests::ReadWholeFile(GrassFixtures() + refused.file), refused.bytes) << refused.file;
  }
  // A file cut short in its header reads zeros, a cell size of 0 among them.
  eManager cut;
  EXPECT_EQ(CoreTests::FatalMessage([&] { SceneTests::ReadGrass(cut, "GRASPMAP"); }),
            "Invalid grass file - /map/test/map.grs");
}

// Run by hand after the fixtures change: writes the grass fixtures into the
// source tree; running it twice gives the same bytes.
TEST_F(GrassFile, DISABLED_WriteTheGrassFixturesAgain) {
  const auto write = [](const std::string& name, const std::string& bytes) {
    std::ofstream(GrassFixtures() + name, std::ios::binary) << bytes;
  };
  write("map.grs", SceneTests::FixtureGrass());
  write("grass.set", SceneTests::kGrassSet);
  for (const eRefusedGrass& refused : RefusedGrass()) write(refused.file, refused.bytes);
}

TEST_F(GrassFile, AResetGridEndsAtTheCellBelowTheAreasMaximum) {
  struct eCase {
    Box2 area;
    Scene::Grass::eCellRect grid;
  };
  const eCase cases[] = {
      {Box2(Vec2(0, 0), Vec2(200, 200)), {0, 0, 10, 10}},
      {Box2(Vec2(0, 0), Vec2(200.5f, 199.9f)), {0, 0, 11, 10}},
      {Box2(Vec2(-30, -20), Vec2(10, 20)), {-2, -1, 1, 1}},
  };
  for (const eCase& c : cases) {
    eManager grass;
    grass.Reset(c.area);
    const Scene::Grass::eCellRect grid = grass.GetGrid();
    EXPECT_EQ(grid.x0, c.grid.x0);
    EXPECT_EQ(grid.y0, c.grid.y0);
    EXPECT_EQ(grid.x1, c.grid.x1);
    EXPECT_EQ(grid.y1, c.grid.y1);
    EXPECT_TRUE(grass.IsEmpty());
  }
}

TEST_F(GrassFile, ACircleClearsTheCellsWhoseCentreItHoldsUpToTheRowAndColumnItEndsIn) {
  eManager grass;
  grass.Reset(Box2(Vec2(0, 0), Vec2(200, 200)));
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) grass.SetCell(x, y, kGrass);
  }
  // Centre (50, 50), radius 46: its bounds end at 96, inside cell 4, whose
  // centre (90, 50) it holds; (90, 90) lies outside.
  grass.RemoveInArea(eBoundingCircle2(Vec2(50, 50), 46.0f));
  EXPECT_EQ(grass.GetCell(4, 2), 0u);
  EXPECT_EQ(grass.GetCell(2, 4), 0u);
  EXPECT_EQ(grass.GetCell(2, 2), 0u);
  EXPECT_EQ(grass.GetCell(4, 4), kGrass);
  EXPECT_EQ(grass.GetCell(5, 2), kGrass);
  EXPECT_EQ(grass.GetCell(0, 0), kGrass);
  // A circle far off the grid clears nothing.
  grass.RemoveInArea(eBoundingCircle2(Vec2(5000, 5000), 10.0f));
  EXPECT_EQ(grass.GetCell(9, 9), kGrass);
  // Every cell gone: the extender's question says so.
  grass.RemoveInArea(eBoundingCircle2(Vec2(100, 100), 1000.0f));
  EXPECT_TRUE(grass.IsEmpty());
  EXPECT_TRUE(Entity::SceneCalls().isGrassEmpty(&grass));
}

}  // namespace

namespace {

// The editor's grass tool hands a whole grid over: an assigned manager has
// the source's cell size, grid and every cell, and keeps none of its own;
// the service the grass extender calls does the same, and without a source
// changes nothing.
TEST_F(GrassFile, AnAssignedGridEqualsItsSourceCellForCell) {
  eManager source(10.0f);
  source.Reset(Box2(Vec2(-35, -20), Vec2(60, 45)));
  const Scene::Grass::eCellRect grid = source.GetGrid();
  uint32_t word = 1;
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    for (int32_t x = grid.x0; x < grid.x1; ++x, word += 0x1011) source.SetCell(x, y, kGrass | (word & 0x00FFFFFF));
  }
  const auto expectSame = [&](const eManager& copy) {
    EXPECT_EQ(copy.GetCellSize(), 10.0f);
    const Scene::Grass::eCellRect got = copy.GetGrid();
    ASSERT_EQ(got.x0, grid.x0);
    ASSERT_EQ(got.y0, grid.y0);
    ASSERT_EQ(got.x1, grid.x1);
    ASSERT_EQ(got.y1, grid.y1);
    for (int32_t y = grid.y0; y < grid.y1; ++y) {
      for (int32_t x = grid.x0; x < grid.x1; ++x) ASSERT_EQ(copy.GetCell(x, y), source.GetCell(x, y)) << x << "," << y;
    }
  };
  eManager target;
  target.Reset(Box2(Vec2(0, 0), Vec2(400, 400)));
  target.SetCell(15, 15, kGrass | 2);
  target.Assign(source);
  expectSame(target);
  EXPECT_EQ(target.GetCell(15, 15), 0u);

  eManager bound;
  const Scene::Grass::eSource handed(source);
  Entity::SceneCalls().assignGrass(&bound, &handed);
  expectSame(bound);
  Entity::SceneCalls().assignGrass(&bound, nullptr);
  expectSame(bound);
}

// Growing a grid to the land's extent keeps each cell's grass where it was.
TEST_F(GrassFile, AGridExtendedToAnAreaKeepsItsCellsInPlace) {
  eManager grass;
  grass.Reset(Box2(Vec2(0, 0), Vec2(60, 40)));  // cells 0..2 x 0..1
  grass.SetCell(0, 0, kGrass | 1);
  grass.SetCell(2, 1, kGrass | 2);
  grass.ExtendTo(Box2(Vec2(-40, 10), Vec2(20, 100)));
  const Scene::Grass::eCellRect grid = grass.GetGrid();
  EXPECT_EQ(grid.x0, -2);
  EXPECT_EQ(grid.y0, 0);
  EXPECT_EQ(grid.x1, 3);
  EXPECT_EQ(grid.y1, 5);
  EXPECT_EQ(grass.GetCell(0, 0), kGrass | 1);
  EXPECT_EQ(grass.GetCell(2, 1), kGrass | 2);
  EXPECT_EQ(grass.GetCell(-2, 4), 0u);
  // Inside already: nothing moves.
  grass.ExtendTo(Box2(Vec2(0, 0), Vec2(20, 20)));
  EXPECT_EQ(grass.GetGrid().x0, -2);
  EXPECT_EQ(grass.GetCell(2, 1), kGrass | 2);
  // An empty grid takes the area's.
  eManager empty;
  empty.ExtendTo(Box2(Vec2(0, 0), Vec2(40, 40)));
  EXPECT_EQ(empty.GetWidth(), 2);
  EXPECT_EQ(empty.GetHeight(), 2);
}

}  // namespace
