// Occluders stamped into the grid and taken out in any order, kinds under
// overlapping stamps, land patches re-sampling the ground under stamps, and
// the patch rectangle's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "perception/tests/grid_world.h"
#include "perception/visibility_heightmap.h"
#include "scene/scene_record.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/log_capture.h"

namespace {

using PerceptionTests::eGridSnapshot;
using PerceptionTests::eGridTest;
using PerceptionTests::Snapshot;

class Stamping : public eGridTest {};

TEST_F(Stamping, OverlappingOccludersComeOutExactInEitherOrder) {
  MakeTerrain(40, 40, [](int x, int y) { return (x * 7 + y * 3) % 40; });
  const eGridSnapshot before = Snapshot();
  // A crosses block borders (x 8 to 14); B overlaps it and is lower in
  // part, so the maximum of both matters.
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A removed first" : "B removed first");
    Visibility::eOccluder a = Occluder(Rect(8, 8, 14, 12), 120, 2);
    Visibility::eOccluder b = Occluder(Rect(11, 10, 16, 22), 90, 1);
    a.Apply();
    b.Apply();
    const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
    EXPECT_EQ(grid.GetLevel(12, 11), 120);
    EXPECT_EQ(grid.GetKind(12, 11), 1);  // B blocks over A's screen
    EXPECT_EQ(grid.GetKind(9, 9), 2);
    EXPECT_EQ(grid.GetBlock(1, 1).size(), 2u);
    if (aFirst) {
      a.Remove();
      EXPECT_EQ(grid.GetLevel(9, 9), before.levels[9 * grid.GetWidth() + 9]);
      EXPECT_EQ(grid.GetLevel(12, 11), std::max<uint8_t>(90, before.levels[11 * grid.GetWidth() + 12]));
      b.Remove();
    } else {
      b.Remove();
      EXPECT_EQ(grid.GetKind(12, 11), 2);
      a.Remove();
    }
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(grid.GetBlock(1, 1).empty());
  }
}

TEST_F(Stamping, ManyOccludersRemovedInRandomOrderLeaveTheGridAsBuilt) {
  MakeTerrain(40, 40, [](int x, int y) { return (x * 13 + y * 5) % 60; });
  const eGridSnapshot before = Snapshot();
  std::mt19937 random(136);
  std::vector<Visibility::eOccluder> occluders(40);
  for (Visibility::eOccluder& occluder : occluders) {
    const int x = static_cast<int>(random() % 50);
    const int y = static_cast<int>(random() % 50);
    occluder = Occluder(Rect(x, y, x + static_cast<int>(random() % 7), y + static_cast<int>(random() % 7)),
                        static_cast<uint8_t>(random() % 256), 1 + static_cast<int>(random() % 2));
  }
  for (Visibility::eOccluder& occluder : occluders) occluder.Apply();
  std::vector<size_t> order(occluders.size());
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), random);
  // Half out, then in again, then all out: every state in between is the
  // stack of what is applied.
  for (size_t k = 0; k < order.size() / 2; ++k) occluders[order[k]].Remove();
  for (size_t k = 0; k < order.size() / 2; ++k) occluders[order[k]].Apply();
  std::shuffle(order.begin(), order.end(), random);
  for (const size_t k : order) occluders[k].Remove();
  EXPECT_TRUE(Snapshot() == before);
}

TEST_F(Stamping, ABlockingCellStaysBlockingUnderAScreen) {
  MakeFlat();
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  Visibility::eOccluder wall = Occluder({{5, 5}}, 40, 1);
  Visibility::eOccluder screen = Occluder({{5, 5}, {6, 5}}, 80, 2);
  wall.Apply();
  screen.Apply();
  EXPECT_EQ(grid.GetKind(5, 5), 1);
  EXPECT_EQ(grid.GetKind(6, 5), 2);
  EXPECT_EQ(grid.GetLevel(5, 5), 80);
  screen.Remove();
  EXPECT_EQ(grid.GetKind(5, 5), 1);
  EXPECT_EQ(grid.GetLevel(5, 5), 40);
  EXPECT_EQ(grid.GetKind(6, 5), 0);
  wall.Remove();
}

TEST_F(Stamping, LiftingTakesAnOccluderOutOnceAndPutsItBack) {
  MakeFlat();
  const eGridSnapshot before = Snapshot();
  Visibility::eOccluder wall = Occluder(Rect(3, 3, 4, 4), 200, 1);
  wall.Apply();
  const eGridSnapshot stamped = Snapshot();
  {
    const Visibility::eLift lift(&wall);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(wall.IsLifted());
    // A second lift of the lifted occluder does nothing.
    const Visibility::eLift again(&wall);
    EXPECT_TRUE(wall.IsLifted());
  }
  EXPECT_FALSE(wall.IsLifted());
  EXPECT_TRUE(Snapshot() == stamped);
  // The cone's bracket does the same for the observer's own occluder.
  Visibility::BeginCone(Eye(Sample(3, 3, 10), Vec3(1, 0, 0), 90), 50.0f, &wall);
  EXPECT_TRUE(Snapshot() == before);
  Visibility::EndCone(&wall);
  EXPECT_TRUE(Snapshot() == stamped);
  wall.Remove();
}

TEST_F(Stamping, WhileTheSceneIsDestroyedNothingIsUnstamped) {
  MakeFlat();
  Visibility::eOccluder wall = Occluder({{2, 2}}, 100, 1);
  wall.Apply();
  const eGridSnapshot stamped = Snapshot();
  const int32_t state = Scene::Record().state;
  Scene::Record().state = Scene::StateDestroying;
  wall.Remove();
  Scene::Record().state = state;
  EXPECT_TRUE(Snapshot() == stamped);
  // The lists forget it, so nothing freed with the scene is left in them.
  EXPECT_TRUE(Visibility::GetHeightmap().GetBlock(0, 0).empty());
}

TEST_F(Stamping, APatchThatIsNotInTheGridIsNeverUnstampedFromIt) {
  // Applied while no grid exists: the grid built later keeps its ground.
  Visibility::eOccluder early = Occluder({{4, 4}}, 200, 1);
  early.Apply();
  MakeTerrain(40, 40, [](int x, int y) { return (x + y) % 30; });
  const eGridSnapshot built = Snapshot();
  early.Remove();
  EXPECT_TRUE(Snapshot() == built);
  // Stamped, then the grid is built again: its removal leaves the new grid
  // alone.
  Visibility::eOccluder wall = Occluder({{6, 6}}, 250, 1);
  wall.Apply();
  Visibility::GetHeightmap().Build();
  EXPECT_TRUE(Snapshot() == built);
  wall.Remove();
  EXPECT_TRUE(Snapshot() == built);
  // A patch reaching off the grid is not stamped at all.
  Visibility::eOccluder beyond = Occluder({{56, 3}, {57, 3}}, 250, 1);
  beyond.Apply();
  EXPECT_TRUE(Snapshot() == built);
  beyond.Remove();
}

// --- Land patches -----------------------------------------------------------------------------

class Patching : public eGridTest {
 protected:
  // Raises the terrain cells [x0, x1] x [y0, y1] to the height.
  static void RaiseTerrain(int x0, int y0, int x1, int y1, int height) {
    eHeightmap& terrain = *Scene::GetCurrentTerritory()->GetHeightmap();
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) terrain.GetCell(0, x, y)->height = static_cast<int16_t>(height);
    }
  }
};

TEST_F(Patching, APatchUnderAnOccluderResamplesTheGroundAndStampsItAgain) {
  MakeTerrain(40, 40, [](int x, int y) { return x == 39 && y == 39 ? 16 : 0; });  // scale 1
  eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  Visibility::eOccluder wall = Occluder({{10, 10}}, 30, 1);
  wall.Apply();
  // The ground under cells 8 to 12 (terrain cells 5 to 8) rises to 50 and
  // to 20.
  RaiseTerrain(5, 5, 8, 8, 50);
  RaiseTerrain(7, 7, 7, 7, 20);
  grid.Patch(nullptr, Box2(Vec2(56, 56), Vec2(84, 84)));
  EXPECT_EQ(grid.GetLevel(10, 10), 30);  // the fine ground (20) under the wall's 30
  EXPECT_EQ(grid.GetKind(10, 10), 1);
  EXPECT_EQ(grid.GetLevel(8, 8), 50);
  EXPECT_EQ(grid.GetLevel(13, 13), 0);  // outside the area
  wall.Remove();
  EXPECT_EQ(grid.GetLevel(10, 10), 20);
  EXPECT_EQ(grid.GetKind(10, 10), 0);
}

TEST_F(Patching, ANarrowPatchResamplesItsCellAndOneOutsideTheGridIsRefused) {
  MakeTerrain(40, 40, [](int x, int y) { return x == 39 && y == 39 ? 16 : 0; });
  eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  RaiseTerrain(0, 0, 39, 38, 12);
  // 3 units wide inside cell (20, 20) (x 140 to 147): that cell alone.
  grid.Patch(nullptr, Box2(Vec2(141, 141), Vec2(144, 144)));
  EXPECT_EQ(grid.GetLevel(20, 20), 12);
  EXPECT_EQ(grid.GetLevel(21, 20), 0);
  EXPECT_EQ(grid.GetLevel(20, 19), 0);
  const eGridSnapshot before = Snapshot();
  const CoreTests::eWarnings warnings;
  grid.Patch(nullptr, Box2(Vec2(-300, -300), Vec2(-100, -100)));
  grid.Patch(nullptr, Box2(Vec2(5000, 10), Vec2(5100, 20)));
  EXPECT_EQ(warnings.Count("Heightmap not patched with NULL!, outside area"), 2u);
  EXPECT_TRUE(Snapshot() == before);
  // An area reaching into the grid from outside is clamped, not refused.
  grid.Patch(nullptr, Box2(Vec2(-300, -300), Vec2(3, 3)));
  EXPECT_EQ(grid.GetLevel(0, 0), 12);
  EXPECT_EQ(warnings.Count("outside area"), 2u);
}

}  // namespace
