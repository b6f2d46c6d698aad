// The visibility grid built from the terrain: its extent, height range and
// levels, the kinds' bit layout, the empty grid without a terrain, and the
// nearest-cell height the weather and the particles ask.
#include <gtest/gtest.h>

#include <cmath>

#include "perception/tests/grid_world.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"

namespace {

using PerceptionTests::eGridTest;

class GridBuild : public eGridTest {};

TEST_F(GridBuild, TheGridCoversTheTerrainInSevenUnitCellsWithLevelsBetweenBaseAndTop) {
  // Ground at -20, a plateau at 100 in the terrain columns 10 to 19.
  MakeTerrain(40, 33, [](int x, int) { return x >= 10 && x < 20 ? 100 : -20; });
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  EXPECT_EQ(grid.GetWidth(), 57);   // trunc(10 / 7 x 40)
  EXPECT_EQ(grid.GetHeight(), 47);  // trunc(10 / 7 x 33)
  EXPECT_FLOAT_EQ(grid.GetBase(), -20.0f);
  EXPECT_FLOAT_EQ(grid.GetTop(), 340.0f);
  EXPECT_FLOAT_EQ(grid.GetScale(), 256.0f / 360.0f);
  EXPECT_EQ(grid.GetBlocksX(), 6);
  EXPECT_EQ(grid.GetBlocksY(), 5);
  // Cell 21 samples x 147, inside the plateau: trunc(120 x 256 / 360) = 85;
  // cell 2 (x 14) lies on the low ground: level 0.
  EXPECT_EQ(grid.GetLevel(21, 10), 85);
  EXPECT_EQ(grid.GetLevel(2, 10), 0);
  EXPECT_EQ(grid.GetKind(21, 10), 0);
  // Every level follows the terrain's interpolated height at its sample.
  const eHeightmap& terrain = *Scene::GetCurrentTerritory()->GetHeightmap();
  for (int j = 0; j < grid.GetHeight(); j += 3) {
    for (int i = 0; i < grid.GetWidth(); ++i) {
      const double z = terrain.GetHeight(Vec3(7.0f * static_cast<float>(i), 7.0f * static_cast<float>(j), 0.0f), 0);
      const int expected = static_cast<int>((z + 20.0) * 256.0 / 360.0);
      ASSERT_NEAR(grid.GetLevel(i, j), expected, 1) << i << ", " << j;
    }
  }
  // The nearest cell's height: the plateau's level back in world units.
  EXPECT_NEAR(grid.GetHeight(147.0f + 3.4f, 70.0f), 85.0f * 360.0f / 256.0f - 20.0f, 1e-3f);
  // Within half a cell short of the origin the nearest cell is still 0.
  EXPECT_GT(grid.GetHeight(-10.0f, 70.0f), -1e37f);
  EXPECT_FLOAT_EQ(grid.GetHeight(-11.0f, 70.0f), -3.0e38f);
  EXPECT_FLOAT_EQ(grid.GetHeight(7.0f * 57.0f, 70.0f), -3.0e38f);
}

TEST_F(GridBuild, TheKindsArePackedSixteenCellsToAWord) {
  eVisibilityHeightmap::eKinds kinds;
  kinds.Resize(33, 4);
  EXPECT_EQ(kinds.wordsPerRow, 3);
  EXPECT_EQ(kinds.words.size(), 12u);
  kinds.Set(17, 2, 2);
  kinds.Set(32, 3, 1);
  kinds.Set(15, 0, 3);
  // Cell (i, j) in word j x 3 + i / 16 at bit 2 x (i mod 16).
  EXPECT_EQ(kinds.words[2 * 3 + 1], 2u << 2);
  EXPECT_EQ(kinds.words[3 * 3 + 2], 1u);
  EXPECT_EQ(kinds.words[0], 3u << 30);
  EXPECT_EQ(kinds.Get(17, 2), 2);
  kinds.Set(17, 2, 0);
  EXPECT_EQ(kinds.words[2 * 3 + 1], 0u);
  EXPECT_EQ(kinds.Get(15, 0), 3);
}

TEST_F(GridBuild, WithoutATerrainTheGridIsEmptyAndEveryQueryIsOffTheGrid) {
  MakeFlat();
  Scene::ReleaseTerritory();
  Scene::CreateTerritory();  // a territory without a level
  eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  grid.Build();
  EXPECT_EQ(grid.GetWidth(), 0);
  EXPECT_EQ(grid.GetHeight(), 0);
  EXPECT_FLOAT_EQ(grid.GetBase(), 0.0f);
  EXPECT_FLOAT_EQ(grid.GetTop(), 1.0f);
  EXPECT_FLOAT_EQ(grid.GetScale(), 256.0f);
  EXPECT_FLOAT_EQ(grid.GetHeight(0.0f, 0.0f), -3.0e38f);
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(0, 0, 0), Vec3(50, 50, 0), 0.0f));
  Visibility::BeginCone(Eye(Vec3(0, 0, 10), Vec3(1, 0, 0), 360.0f), 100.0f, nullptr);
  EXPECT_FALSE(Visibility::GetViewCone().TestPoint(Vec3(0, 0, 0)));
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Vec3(0, 0, 0)), 1e38f);
  Visibility::EndCone(nullptr);
  // Stamping into no grid changes nothing and keeps no list.
  Visibility::eOccluder occluder = Occluder({{0, 0}}, 200, 1);
  occluder.Apply();
  occluder.Remove();
  EXPECT_TRUE(grid.GetLevels().empty());
}

}  // namespace
