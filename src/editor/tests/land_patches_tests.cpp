// The terrain mode takes the scene's land patches off while it is current
// outside play, and puts them back under another mode and for play; the
// map's own ground stays in the territory throughout.
#include <gtest/gtest.h>

#include <string>

#include "editor/control/scene_control.h"
#include "editor/land/land_editor.h"
#include "editor/tests/real_land_fixture.h"
#include "entity/files/descriptions.h"
#include "entity/land/land_extender.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"

namespace LandSaveTests {
namespace {

class LandPatchesTest : public LandSaveTest {
 protected:
  void SetUp() override {
    LandSaveTest::SetUp();
    if (HasFatalFailure()) return;
    (void)Put("entity/patch.def",
              R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender "land_patch"}})");
    (void)Put("map/test/map", "{map\n  {Entity \"crate\" 0x11}\n  {Entity \"patch\" 0x12}\n}");
    Remount();
    Entity::Raw::Init();
    Reload();
  }
  void TearDown() override {
    eSceneControl::SetCurrent("");
    LandSaveTest::TearDown();
  }
  // The patch of the scene, found anew after every load.
  static Entity::eLandExtender* Patch() {
    const eScene* scene = Scene::GetCurrent();
    if (!scene) return nullptr;
    for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
      if (Entity::eLandExtender* land = Entity::eLandExtender::Find(entity.Get());
          land && entity.Get() != Scene::Land()) {
        return land;
      }
    }
    return nullptr;
  }
};

TEST_F(LandPatchesTest, ThePatchesAreOffOnlyWhileTheTerrainModeIsCurrentOutsidePlay) {
  ASSERT_NE(Patch(), nullptr);
  ASSERT_TRUE(Patch()->IsApplied());
  const struct {
    const char* step;
    const char* mode;  // made current; null: the level loaded again
    bool applied;
  } steps[] = {
      {"terrain mode", SceneEditor::eLandEditor::kModeName, false},
      {"no mode", "", true},
      {"terrain mode again", SceneEditor::eLandEditor::kModeName, false},
      {"level loaded again under the terrain mode", nullptr, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    if (s.mode) {
      eSceneControl::SetCurrent(s.mode);
    } else {
      Reload();
    }
    ASSERT_NE(Patch(), nullptr);
    EXPECT_EQ(Patch()->IsApplied(), s.applied);
    // The land's heights (3 everywhere), not the empty territory's.
    const Entity::eLandExtender* ground = Entity::eLandExtender::Find(Scene::Land());
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->IsApplied());
    EXPECT_FLOAT_EQ(Scene::GetTerrainHeight(Vec3(150, 150, 0)), 3.0f);
  }
  // Play sees the patches.
  Manager().StartPlay();
  ASSERT_NE(Patch(), nullptr);
  EXPECT_TRUE(Patch()->IsApplied());
}

}  // namespace
}  // namespace LandSaveTests
