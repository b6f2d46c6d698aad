// The terrain mode over a land as a level has it: a land entity whose "land"
// extender reads its heightmap (21 x 21 cells of 10 units, flat at 0) from a
// game file and stamps it into the current territory, with a flat map mesh
// of 10 x 10 squares of 20 units over the same ground. The mouse is placed
// through the perspective camera looking down on the land, so the mode finds
// its ground points in the land heightmap as in the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/tests/land_fixture.h"
#include "entity/extenders/extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_heightmap_extender.h"
#include "gui/device_state.h"
#include "render/camera.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/line_trace.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/text_data.h"

namespace LandTests {

namespace {

using SceneEditor::eLandEditor;
namespace History = SceneEditor::History;

tRef<eGameEntity> ParseLand(const std::string& text) {
  IoTests::eTextReader reader(text);
  tRef<eEntity> entity;
  Entity::Raw::Parse(*reader, entity, "land");
  reader->Close();
  return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(entity.Get()));
}

class LandGroundTest : public SceneTests::eTerrainTest {
 protected:
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    WriteMounted("map/t/land.net", SceneTests::NetFile(21, 21, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; }));
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    Scene::SetCurrent(scene_.Get());
    Scene::CreateTerritory();
    const tRef<eGameEntity> description =
        ParseLand(R"({game_entity {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "/map/t/land.net"}}})");
    ASSERT_TRUE(description);
    tRef<eResource> copy = description->Instance(eResource::CopyFlag);
    land_ = tRef<eGameEntity>(static_cast<eGameEntity*>(copy.Get()));
    land_->SetState(eEntity::StatePrototype, false);
    land_->SetConstraint(eEntity::ConstrainNone);
    land_->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    land_->NotifyTransform();
    land_->SendExtenderEvent(Entity::eExtender::EventRefresh);
    scene_->SetLand(land_.Get());
    ASSERT_TRUE(Scene::GetCurrentTerritory()->HasTerrain());

    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(640, 640));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(Vec3(100, 99.9f, 600), Vec3(100, 100, 0), 0, false);
    History::Clear(0);
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    mesh_ = FlatMesh(10, 20.0f);
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.heightmapExtender = Entity::eLandHeightmapExtender::Find(land_.Get());
    context.bigMesh = mesh_.Get();
    ASSERT_NE(context.GetHeightmap(), nullptr);
    // A hill from x = 40 to 160: the land's edges stay at 0.
    editor_->GetCurrentTool()->radius = 60.0f;
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    History::Clear(0);
    SceneEditor::LandContext().Clear();
    GUI::SetDeviceReadsForTests(nullptr);
    eCamera::Perspective().Assign(savedCamera_);
    Scene::SetCurrent(nullptr);
    land_ = tRef<eGameEntity>();
    scene_ = tRef<eScene>();
    SceneTests::eTerrainTest::TearDown();
  }

  // A left stroke of `ms` with the mouse over the ground point.
  void Stroke(const Vec3& ground, int64_t ms) {
    mouse_ = Scene::WorldToPixel(ground);
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kPress;
    editor_->OnInputDown(event);
    // The mouse reports every frame of 100 ms.
    for (int64_t left = ms; left > 0; left -= 100) {
      clock_.AdvanceMs(std::min<int64_t>(left, 100));
      editor_->OnMouseMove(mouse_);
    }
    event.flags = Device::Input::eInputEvent::kRelease;
    editor_->OnInputUp(event);
  }
  // A level ground trace across the land at the height, along x through
  // y = 100: where it first meets the terrain.
  bool Trace(float z, Vec3& hit) {
    std::vector<Scene::eTraceHit> hits;
    Scene::eLineTrace trace(Scene::eLineTrace::kTestGround, nullptr, -1);
    trace.SetSegment(Vec3(1, 100, z), Vec3(199, 100, z));
    if (!trace.Run(&hits) || hits.empty()) return false;
    hit = hits.front().point;
    return hits.front().kind == Scene::eTraceHit::kTerrain;
  }
  std::vector<int16_t> LandHeights() {
    std::vector<int16_t> out;
    const eHeightmap* heightmap = SceneEditor::LandContext().GetHeightmap();
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 21; ++x) out.push_back(const_cast<eHeightmap*>(heightmap)->GetCell(0, x, y)->height);
    }
    return out;
  }

  const eCamera savedCamera_ = eCamera::Perspective();
  TestSupport::eFakeClock clock_;
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{0, 0};
  tRef<eScene> scene_;
  tRef<eGameEntity> land_;
  tRef<eBigMesh> mesh_;
  eLandEditor* editor_ = nullptr;
};

// A one-second stroke raises a hill of 250 units in the middle (radius 60);
// the land
// heightmap and the territory follow at the stroke's end, so a level trace
// at 100 units that passed over the flat land now meets the hill's flank
// (the coarse levels that would step over it are gone).
TEST_F(LandGroundTest, AGroundTraceMeetsTheHillAStrokeRaised) {
  Vec3 hit;
  EXPECT_FALSE(Trace(100, hit));
  Stroke(Vec3(100, 100, 0), 1000);
  ASSERT_NEAR(mesh_->GetPosition(5 * 11 + 5).z, 250.0f, 0.5f);
  EXPECT_EQ(const_cast<eHeightmap*>(SceneEditor::LandContext().GetHeightmap())->GetCell(0, 10, 10)->height, 250);
  ASSERT_TRUE(Trace(100, hit));
  // On the hill's west flank (its foot between the vertices at 20 and 40),
  // where the ground is 100 high.
  EXPECT_GT(hit.x, 20.0f);
  EXPECT_LT(hit.x, 100.0f);
  EXPECT_NEAR(hit.z, 100.0f, 1e-3f);
  EXPECT_NEAR(Scene::GetTerrainHeight(hit), 100.0f, 5.0f);  // whole-unit cells
  EXPECT_FALSE(Trace(300, hit));
}

// The stroke's operation keeps the land heightmap's cells it touched as
// they were: undo gives the flat land back to the heightmap and the
// territory (the trace misses again), redo the hill.
TEST_F(LandGroundTest, UndoAndRedoCarryTheLandHeightmapAndTheTerritory) {
  const std::vector<int16_t> flat = LandHeights();
  Stroke(Vec3(100, 100, 0), 1000);
  ASSERT_EQ(History::GetCount(), 1u);
  const auto* operation = dynamic_cast<const History::eOperationLand*>(History::GetOperation(0));
  ASSERT_NE(operation, nullptr);
  ASSERT_TRUE(operation->GetRegion().HasHeights());
  const std::vector<int16_t> hill = LandHeights();
  ASSERT_NE(hill, flat);
  Vec3 hit;
  History::Undo();
  EXPECT_EQ(LandHeights(), flat);
  EXPECT_FALSE(Trace(100, hit));
  EXPECT_NEAR(mesh_->GetPosition(5 * 11 + 5).z, 0.0f, 1e-4f);
  History::Redo();
  EXPECT_EQ(LandHeights(), hill);
  EXPECT_TRUE(Trace(100, hit));
  EXPECT_NEAR(mesh_->GetPosition(5 * 11 + 5).z, 250.0f, 0.5f);
}

}  // namespace

}  // namespace LandTests
