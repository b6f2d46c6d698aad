// The height bar's clipping over a real level whose entity stands stamped in
// the visibility grid: the clip takes the stamp out, the grid is built again
// from the clipped ground and the entity's occluder is stamped into it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.h"
#include "editor/land/height_tool_bar.h"
#include "editor/tests/real_land_fixture.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "perception/occluder.h"
#include "perception/visibility_heightmap.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"

namespace {

class ClipWithOccluders : public LandSaveTests::LandSaveTest {
 protected:
  void SetUp() override {
    // A load that fails says why.
    try {
      SetUpLevel();
    } catch (const Error::eCustom& error) {
      FAIL() << error.message << " " << error.location;
    } catch (const Error::eFatal&) {
      FAIL() << "the level's load ended in a fatal error (the log says which)";
    }
  }
  void SetUpLevel() {
    // The actors' target tables, which the world's set-up reads.
    (void)Put("set/target/select.set", "{selectors}\n");
    (void)Put("set/target/ammo.set", "{select_ammo}\n");
    (void)Put("set/pather.set", "{pathers {Profile \"foot\"}}\n");
    (void)Put("set/unmasking.set", "{unmasking}\n");
    LandSaveTests::LandSaveTest::SetUp();
    if (HasFatalFailure()) return;
    // A shed whose hit volume (20 x 20, 30 high) hides what stands behind it.
    (void)Put("entity/shed.def",
              R"({game_entity {Skeleton {Bone "shed"}}
                   {Volume "walls" {Bone "shed"} {Position 0 0 15} {Box 20 20 30} {able clear {visible} {obstacle}}}})");
    (void)Put("map/test/map", "{map\n  {Entity \"shed\" 0x12 {Position 100 100}}\n}");
    // The descriptions listed again, the shed's among them.
    Remount();
    Entity::Raw::Init();
    Reload();
    for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
      if (entity->GetDescName() == "shed") shed_ = entity.Get();
    }
    ASSERT_NE(shed_, nullptr) << "the shed did not spawn";
  }

  // The level of the grid's cell nearest the point (-1 off the grid).
  static int LevelAt(float x, float y) {
    const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
    const tPoint2<int> cell = grid.NearestCell(x, y);
    return grid.IsOnGrid(cell.x, cell.y) ? grid.GetLevel(cell.x, cell.y) : -1;
  }

  eGameEntity* shed_ = nullptr;
};

TEST_F(ClipWithOccluders, TheClipTakesEveryStampOutRebuildsTheGridAndStampsEveryOccluderAgain) {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  Visibility::eOccluder* occluder = shed_->GetOccluder();
  ASSERT_NE(occluder, nullptr);
  ASSERT_TRUE(occluder->IsApplied());
  ASSERT_EQ(grid.GetWidth(), 28) << "20 terrain cells of 10";
  // The shed's top, 30 above ground 3, against the open ground beside it.
  const int top = static_cast<int>(grid.ToLevel(33.0f));
  EXPECT_EQ(LevelAt(100, 100), top);
  const int groundBefore = LevelAt(150, 150);
  EXPECT_LT(groundBefore, top - 20);

  // The land grown and raised to 9 everywhere, then clipped to its mesh.
  eHeightmap* heights = Land().GetHeightmap();
  ASSERT_NE(heights, nullptr);
  heights->Grow(tPoint2<int>(20, 20), tPoint2<int>(10, 10), false);
  for (int y = 0; y < heights->GetLevel(0).grid.Height(); ++y) {
    for (int x = 0; x < heights->GetLevel(0).grid.Width(); ++x) heights->GetCell(0, x, y)->height = 9;
  }
  SceneEditor::ClipHeightmap();
  ASSERT_EQ(heights->GetLevel(0).grid.Width(), 21);
  EXPECT_EQ(grid.GetWidth(), 28);
  const int groundAfter = LevelAt(150, 150);
  EXPECT_GT(groundAfter, groundBefore) << "the grid built from the raised, clipped ground";
  // The shed's patch stamped again into the new grid, over the new ground.
  EXPECT_TRUE(occluder->IsApplied());
  EXPECT_EQ(LevelAt(100, 100), static_cast<int>(grid.ToLevel(33.0f))) << "the shed stamped again";
  // Listed in the block it stands in, so that its removal finds it.
  const tPoint2<int> cell = grid.NearestCell(100, 100);
  const std::vector<Visibility::eOccluder*>& block = grid.GetBlock(cell.x / 10, cell.y / 10);
  EXPECT_EQ(std::count(block.begin(), block.end(), occluder), 1);
  // Taken out, the grid is its ground again.
  occluder->Remove();
  EXPECT_EQ(LevelAt(100, 100), groundAfter);
}

}  // namespace
