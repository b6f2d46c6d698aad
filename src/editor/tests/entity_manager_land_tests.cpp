// The entity manager and the land patches of a real level: while the mode
// works on entities, a patch that moves waits (it is not pressed into the
// heightmap again); it is on its first move after the mode is done. The
// level is the real land fixture's (a heightmap of 20 x 20 cells of 10
// units at height 3) with a crate and a patch whose "land" bone carries a
// flat 40-unit square at height 30.
#include <gtest/gtest.h>

#include "editor/entities/entity_manager.h"
#include "editor/tests/land_meshes.h"
#include "editor/tests/real_land_fixture.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "entity/services.h"
#include "gui/device_state.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"

namespace LandSaveTests {
namespace {

using SceneEditor::eEntityManager;

class EntityManagerLand : public LandSaveTest {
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
    eGameEntity* patch = Scene::FindEntity(0x12);
    ASSERT_NE(patch, nullptr);
    patch->GetSkeleton()->FindBone(eTag("ground"))->AttachView(LandTests::FlatSquareView(40.0f, 30.0f).Get(), 0, true);
    Entity::eLandExtender* land = Entity::eLandExtender::Find(patch);
    ASSERT_NE(land, nullptr);
    land->Remove();
    land->Apply();
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    mode_ = SceneEditor::EntityManager();
    ASSERT_NE(mode_, nullptr);
    mode_->Selection().Clear();
  }
  void TearDown() override {
    eSceneControl::Remove(eTag(eEntityManager::kModeName));
    GUI::SetDeviceReadsForTests(nullptr);
    LandSaveTest::TearDown();
  }
  static eGameEntity* Patch() { return Scene::FindEntity(0x12); }
  static eGameEntity* Crate() { return Scene::FindEntity(0x11); }
  static void MovePatchTo(float x, float y) {
    Patch()->WorldMatrix().T = Vec3(x, y, 0.0f);
    Patch()->NotifyTransform();
  }
  // The ground at the middle of cell (x, y).
  static float Ground(int x, int y) {
    return Scene::GetTerrainHeight(Vec3(10.0f * static_cast<float>(x) + 5.0f, 10.0f * static_cast<float>(y) + 5.0f, 0.0f));
  }
  void Down(int32_t key) {
    Device::Input::eInputEvent event;
    event.key = key;
    (void)mode_->OnInputDown(event);
  }
  void Up(int32_t key) {
    Device::Input::eInputEvent event;
    event.key = key;
    (void)mode_->OnInputUp(event);
  }
  void MouseTo(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    mode_->OnMouseMove(mouse_);
  }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{300, 300};
  eEntityManager* mode_ = nullptr;
};

TEST_F(EntityManagerLand, APatchMovedWhileTheModeDragsWaitsAndIsPressedOnItsFirstMoveAfter) {
  MovePatchTo(20.0f, 20.0f);
  ASSERT_NEAR(Ground(3, 3), 30.0f, 0.5f) << "the patch is pressed in where it stands";
  ASSERT_NEAR(Ground(12, 12), 3.0f, 0.5f);

  // The mode lifts the crate; meanwhile the patch is moved.
  mode_->Selection().Select(static_cast<eResource*>(Crate()), true);
  Down(eEntityManager::kKeyA);
  ASSERT_TRUE(mode_->IsDragging());
  ASSERT_TRUE(Entity::EditorCalls().isDragging());
  MouseTo(300, 280);
  MovePatchTo(110.0f, 110.0f);
  EXPECT_NEAR(Ground(3, 3), 30.0f, 0.5f) << "not taken out while the mode drags";
  EXPECT_NEAR(Ground(12, 12), 3.0f, 0.5f) << "not pressed in at the new place while the mode drags";
  Up(eEntityManager::kKeyA);
  ASSERT_FALSE(Entity::EditorCalls().isDragging());

  // Its first move after the drag presses it in where it now stands.
  MovePatchTo(110.0f, 110.5f);
  EXPECT_NEAR(Ground(3, 3), 3.0f, 0.5f);
  EXPECT_NEAR(Ground(12, 12), 30.0f, 0.5f);
}

TEST_F(EntityManagerLand, ALiftedPatchIsOutOfTheHeightmapDuringTheLiftAndPressedInAtItsNewHeightAfter) {
  MovePatchTo(20.0f, 20.0f);
  ASSERT_NEAR(Ground(3, 3), 30.0f, 0.5f);
  mode_->Selection().Select(static_cast<eResource*>(Patch()), true);
  Down(eEntityManager::kKeyA);
  EXPECT_NEAR(Ground(3, 3), 3.0f, 0.5f) << "the selection's terrain effect waits while the mode works";
  MouseTo(300, 280);  // 20 pixels up: 10 units higher
  EXPECT_NEAR(Ground(3, 3), 3.0f, 0.5f) << "a move during the lift does not press it in";
  Up(eEntityManager::kKeyA);
  EXPECT_NEAR(Ground(3, 3), 40.0f, 0.5f) << "pressed in at its new height";
}

}  // namespace
}  // namespace LandSaveTests
