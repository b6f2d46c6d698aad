// The zone mode over a mission world on sloping ground (every cell higher
// than its west and south neighbours), with the ground under the mouse
// answered by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/history.h"
#include "editor/mission/zone_manager.h"
#include "gui/device_state.h"
#include "mission/helpers.h"
#include "mission/objects/zones.h"
#include "mission/tests/mission_actor_fixture.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace EditorTests {
namespace {

using SceneEditor::eZoneManager;

class ZoneManager : public MissionTests::eMissionWorld {
 protected:
  void SetUp() override {
    eMissionWorld::SetUp();
    // 400 x 400 cells of 10 units from (-2000, -2000), rising to the
    // north-east.
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(
                            400, 400, [](int x, int y) { return SceneTests::eNetCell{x + 2 * y, 1, 1}; }, {}, {},
                            2000.0f, 2000.0f));
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    Scene::SetPickForTests([this](const tPoint2<int>&, Vec3& out) {
      out = ground_;
      return true;
    });
  }
  void TearDown() override {
    mode_.SetDragging(false);
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
    Helper::eZones::Instance().Clear();
    eMissionWorld::TearDown();
  }

  static float Height(float x, float y) { return Scene::GetTerrainHeight(Vec3(x, y, 0.0f)); }

  void Hover(float x, float y) {
    ground_ = Vec3(x, y, Height(x, y));
    mode_.OnMouseMove(tPoint2<int>(0, 0));
  }
  void Down(int32_t key, uint32_t modifiers = 0) {
    modifiers_ = modifiers;
    Device::Input::eInputEvent event;
    event.key = key;
    event.modifiers = modifiers;
    (void)mode_.OnInputDown(event);
    modifiers_ = 0;
  }
  void Up(int32_t key) {
    Device::Input::eInputEvent event;
    event.key = key;
    (void)mode_.OnInputUp(event);
  }
  // A zone made by the mode at the point and current.
  Helper::eZone* Make(const char* name, int32_t kind, float x, float y) {
    EXPECT_TRUE(mode_.CreateZone(Helper::eRemapableId(name), kind));
    Helper::eZone* zone = mode_.GetCurrentZone();
    zone->MoveTo(Vec3(x, y, 0.0f));
    return zone;
  }
  // The polygon's points in the world's ground plane.
  static std::vector<Vec2> WorldPoints(const Helper::eZonePolygonal& polygon) {
    std::vector<Vec2> out;
    for (const Vec2& p : polygon.points) out.emplace_back(polygon.GetPosition().x + p.x, polygon.GetPosition().y + p.y);
    return out;
  }
  // The position sits at the mean of the points, on the ground.
  static void ExpectCentred(const Helper::eZonePolygonal& polygon) {
    float mx = 0.0f;
    float my = 0.0f;
    for (const Vec2& p : polygon.points) {
      mx += p.x;
      my += p.y;
    }
    EXPECT_NEAR(mx, 0.0f, 1e-2f);
    EXPECT_NEAR(my, 0.0f, 1e-2f);
    const Vec3& at = polygon.GetPosition();
    EXPECT_FLOAT_EQ(at.z, Height(at.x, at.y));
  }

  GUI::eDeviceReads reads_;
  uint32_t modifiers_ = 0;
  Vec3 ground_ = Vec3::Zero;
  eZoneManager mode_;
};

TEST_F(ZoneManager, NewZonesHaveTheirShapesAndANameIsUsedOnce) {
  ASSERT_TRUE(mode_.CreateZone(Helper::eRemapableId("ring"), Helper::eZone::KindCircle));
  ASSERT_NE(mode_.GetCircle(), nullptr);
  EXPECT_EQ(mode_.GetCircle()->radius, 150.0f);
  ASSERT_TRUE(mode_.CreateZone(Helper::eRemapableId("field"), Helper::eZone::KindPolygon));
  const Helper::eZonePolygonal* polygon = mode_.GetPolygon();
  ASSERT_NE(polygon, nullptr);
  const std::vector<std::pair<float, float>> expected = {{-300, -500}, {-300, 500}, {300, 500}, {300, -500}};
  ASSERT_EQ(polygon->points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(polygon->points[i].x, expected[i].first) << i;
    EXPECT_EQ(polygon->points[i].y, expected[i].second) << i;
  }
  EXPECT_EQ(Helper::eZones::Instance().Find(Helper::eRemapableId("field")), polygon);

  // A taken name makes nothing and keeps the current zone.
  EXPECT_FALSE(mode_.CreateZone(Helper::eRemapableId("ring"), Helper::eZone::KindPolygon));
  EXPECT_EQ(mode_.GetCurrentZone(), polygon);
  EXPECT_EQ(Helper::eZones::Instance().GetZones().size(), 2u);
  EXPECT_NE(Helper::eZones::Instance().Find(Helper::eRemapableId("ring"))->GetKind(), Helper::eZone::KindPolygon);

  // Any other kind is fatal, and nothing is registered.
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)mode_.CreateZone(Helper::eRemapableId("odd"), 2); }),
            "Unknown zone type");
  EXPECT_EQ(Helper::eZones::Instance().Find(Helper::eRemapableId("odd")), nullptr);
}

// The states the mouse gives over a circle of radius 150 (and of 20, whose
// rim covers its centre) and over the new polygon at (100, 100).
TEST_F(ZoneManager, TheMouseFindsTheCentreTheRimAndThePoints) {
  struct eCase {
    const char* what;
    int32_t kind;
    float radius;
    float x, y;
    int32_t state;
    int32_t hovered;
  };
  const eCase cases[] = {
      {"circle centre", 0, 150.0f, 10.0f, 0.0f, eZoneManager::StateOverCentre, -1},
      {"circle just off the centre", 0, 150.0f, 30.0f, 0.0f, eZoneManager::StateIdle, -1},
      {"circle rim", 0, 150.0f, 0.0f, 150.0f, eZoneManager::StateOverRim, -1},
      {"circle rim, inner edge", 0, 150.0f, 135.0f, 0.0f, eZoneManager::StateOverRim, -1},
      {"circle rim, outer edge", 0, 150.0f, 0.0f, -165.0f, eZoneManager::StateOverRim, -1},
      {"circle outside", 0, 150.0f, 166.0f, 0.0f, eZoneManager::StateIdle, -1},
      {"small circle: the rim wins", 0, 20.0f, 10.0f, 0.0f, eZoneManager::StateOverRim, -1},
      {"polygon centre", 1, 0.0f, 5.0f, 5.0f, eZoneManager::StateOverCentre, -1},
      {"polygon's first point", 1, 0.0f, -310.0f, -510.0f, eZoneManager::StateOverPoint, 0},
      {"polygon's third point", 1, 0.0f, 320.0f, 500.0f, eZoneManager::StateOverPoint, 2},
      {"polygon edge, no point", 1, 0.0f, 0.0f, 500.0f, eZoneManager::StateIdle, -1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Helper::eZones::Instance().Clear();
    Helper::eZone* zone = Make("z", c.kind, 100.0f, 100.0f);
    if (c.kind == 0) mode_.GetCircle()->radius = c.radius;
    mode_.SetZoneState(eZoneManager::StateIdle);
    Hover(100.0f + c.x, 100.0f + c.y);
    EXPECT_EQ(mode_.GetZoneState(), c.state);
    if (c.kind == 1) {
      EXPECT_EQ(mode_.GetHoveredPoint(), c.hovered);
    }
    EXPECT_EQ(zone->GetPosition().x, 100.0f) << "hovering moves nothing";
  }
}

TEST_F(ZoneManager, DraggingTheCentreMovesTheZoneByTheMouseKeepingTheGrabOffset) {
  Helper::eZone* zone = Make("camp", Helper::eZone::KindCircle, 0.0f, 0.0f);
  Hover(20.0f, 0.0f);
  ASSERT_EQ(mode_.GetZoneState(), eZoneManager::StateOverCentre);
  Down(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateMoving);
  EXPECT_EQ(mode_.GetState(), eZoneManager::kStateDragging);
  Hover(520.0f, -300.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().x, 500.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().y, -300.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().z, Height(500.0f, -300.0f)) << "on the ground";
  Up(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateOverCentre);
  EXPECT_EQ(mode_.GetState(), eZoneManager::kStateNone);
  // After the release the mouse no longer carries it.
  Hover(900.0f, 900.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().x, 500.0f);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
}

TEST_F(ZoneManager, ANewZoneFollowsTheMouseUntilALeftClickPutsItDown) {
  Helper::eZone* zone = Make("new", Helper::eZone::KindPolygon, 0.0f, 0.0f);
  mode_.SetZoneState(eZoneManager::StatePlacing);
  mode_.SetDragging(true);
  Hover(300.0f, 200.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().x, 300.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().y, 200.0f);
  ground_ = Vec3(310.0f, 220.0f, 0.0f);
  Down(eZoneManager::kLeftButton);
  EXPECT_FLOAT_EQ(zone->GetPosition().x, 310.0f) << "the click puts it where the mouse is";
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateOverCentre);
  EXPECT_EQ(mode_.GetState(), eZoneManager::kStateNone);
  Up(eZoneManager::kLeftButton);
  Hover(600.0f, 600.0f);
  EXPECT_FLOAT_EQ(zone->GetPosition().x, 310.0f);
}

// Each point drag, insertion and deletion leaves the position at the mean
// of the points and on the sloping ground, the other points where they
// were in the world.
TEST_F(ZoneManager, PointEditsKeepThePositionAtTheMeanOnTheTerrain) {
  ASSERT_NE(Height(100.0f, 100.0f), Height(400.0f, 700.0f)) << "the ground slopes";
  auto* polygon = static_cast<Helper::eZonePolygonal*>(Make("field", Helper::eZone::KindPolygon, 100.0f, 100.0f));
  Hover(400.0f, 600.0f);
  ASSERT_EQ(mode_.GetHoveredPoint(), 2);
  Down(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetSelectedPoint(), 2);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateEditing);
  const std::vector<Vec2> before = WorldPoints(*polygon);
  Hover(500.0f, 900.0f);
  std::vector<Vec2> after = WorldPoints(*polygon);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_NEAR(after[2].x, 500.0f, 1e-2f);
  EXPECT_NEAR(after[2].y, 900.0f, 1e-2f);
  for (size_t i : {0u, 1u, 3u}) {
    EXPECT_NEAR(after[i].x, before[i].x, 1e-2f) << i;
    EXPECT_NEAR(after[i].y, before[i].y, 1e-2f) << i;
  }
  // The point moved by (100, 300): the mean by a quarter of it.
  EXPECT_NEAR(polygon->GetPosition().x, 125.0f, 1e-2f);
  EXPECT_NEAR(polygon->GetPosition().y, 175.0f, 1e-2f);
  ExpectCentred(*polygon);
  Up(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateOverPoint);

  // A point inserted at the next click, beside its nearest point towards
  // the nearer neighbour.
  mode_.SetZoneState(eZoneManager::StateInserting);
  Hover(-200.0f, 700.0f);
  Down(eZoneManager::kLeftButton);
  after = WorldPoints(*polygon);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(mode_.GetSelectedPoint(), 2);
  EXPECT_NEAR(after[2].x, -200.0f, 1e-2f);
  EXPECT_NEAR(after[2].y, 700.0f, 1e-2f);
  ExpectCentred(*polygon);

  // Deleting stops at three points; the selection steps back, from the
  // first to the last.
  mode_.SetSelectedPoint(0);
  EXPECT_TRUE(mode_.DeleteSelectedPoint());
  EXPECT_EQ(mode_.GetSelectedPoint(), 3);
  ExpectCentred(*polygon);
  EXPECT_TRUE(mode_.DeleteSelectedPoint());
  EXPECT_EQ(mode_.GetSelectedPoint(), 2);
  EXPECT_EQ(polygon->points.size(), 3u);
  EXPECT_FALSE(mode_.DeleteSelectedPoint());
  EXPECT_EQ(polygon->points.size(), 3u);
  ExpectCentred(*polygon);
}

TEST_F(ZoneManager, DraggingTheRimSetsTheRadius) {
  Helper::eZoneCircle* circle = nullptr;
  Make("camp", Helper::eZone::KindCircle, 0.0f, 0.0f);
  circle = mode_.GetCircle();
  Hover(150.0f, 0.0f);
  Down(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateEditing);
  Hover(0.0f, 250.0f);
  EXPECT_FLOAT_EQ(circle->radius, 250.0f);
  Hover(-30.0f, -40.0f);
  EXPECT_FLOAT_EQ(circle->radius, 50.0f);
  Up(eZoneManager::kLeftButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateOverRim);
  EXPECT_EQ(circle->GetPosition().x, 0.0f);
}

// Ctrl and the right button turn the polygon: its +X axis as it was when
// the turn began points at the mouse, at once.
TEST_F(ZoneManager, CtrlRightDragTurnsThePolygonTowardsTheMouse) {
  auto* polygon = static_cast<Helper::eZonePolygonal*>(Make("field", Helper::eZone::KindPolygon, 0.0f, 0.0f));
  Hover(800.0f, 800.0f);
  ASSERT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
  Down(eZoneManager::kRightButton, eZoneManager::kModCtrl);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateTurning);
  // A quarter turn: (x, y) becomes (-y, x).
  Hover(0.0f, 700.0f);
  const std::vector<std::pair<float, float>> quarter = {{500, -300}, {-500, -300}, {-500, 300}, {500, 300}};
  for (size_t i = 0; i < quarter.size(); ++i) {
    EXPECT_NEAR(polygon->points[i].x, quarter[i].first, 1e-2f) << i;
    EXPECT_NEAR(polygon->points[i].y, quarter[i].second, 1e-2f) << i;
  }
  // Always from the points as the turn began: back to +X is no turn.
  Hover(100.0f, 0.0f);
  EXPECT_NEAR(polygon->points[0].x, -300.0f, 1e-2f);
  EXPECT_NEAR(polygon->points[0].y, -500.0f, 1e-2f);
  // Over the centre: no turn either.
  Hover(0.0f, 0.0f);
  EXPECT_NEAR(polygon->points[1].y, 500.0f, 1e-2f);
  Up(eZoneManager::kRightButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
  // Without Ctrl the right button drops the selected point instead.
  mode_.SetSelectedPoint(1);
  Down(eZoneManager::kRightButton);
  EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
  EXPECT_EQ(mode_.GetSelectedPoint(), -1);
}

// Zone edits are not in the undo history: each marks the mission changed by
// itself, so that leaving asks to save them; looking and choosing do not.
TEST_F(ZoneManager, EveryZoneEditMarksTheMissionChangedAndLookingDoesNot) {
  struct eCase {
    const char* what;
    int32_t kind;
    std::function<void()> gesture;
    bool changes;
  };
  const eCase cases[] = {
      {"a new zone", 0, [&] { (void)mode_.CreateZone(Helper::eRemapableId("other"), 1); }, true},
      {"a taken name", 0, [&] { (void)mode_.CreateZone(Helper::eRemapableId("z"), 1); }, false},
      {"the centre dragged", 0, [&] { Hover(5.0f, 0.0f), Down(eZoneManager::kLeftButton), Hover(50.0f, 0.0f); }, true},
      {"the rim dragged", 0, [&] { Hover(150.0f, 0.0f), Down(eZoneManager::kLeftButton), Hover(200.0f, 0.0f); }, true},
      {"a point dragged", 1, [&] { Hover(300.0f, 500.0f), Down(eZoneManager::kLeftButton), Hover(350.0f, 520.0f); },
       true},
      {"a point inserted", 1, [&] { mode_.SetZoneState(eZoneManager::StateInserting), Hover(400.0f, 0.0f),
                                    Down(eZoneManager::kLeftButton); }, true},
      {"a point deleted", 1, [&] { mode_.SetSelectedPoint(1), (void)mode_.DeleteSelectedPoint(); }, true},
      {"the polygon turned", 1, [&] { Hover(800.0f, 800.0f), Down(eZoneManager::kRightButton, eZoneManager::kModCtrl),
                                      Hover(0.0f, 700.0f); }, true},
      {"the zone deleted", 0, [&] { mode_.ReleaseZone(); }, true},
      {"hovering, clicking the centre, choosing", 1, [&] {
         Hover(5.0f, 5.0f), Down(eZoneManager::kLeftButton), Up(eZoneManager::kLeftButton), Hover(300.0f, 500.0f);
         mode_.SelectZone(Helper::eRemapableId());
       }, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Helper::eZones::Instance().Clear();
    Make("z", c.kind, 0.0f, 0.0f);
    mode_.SetZoneState(eZoneManager::StateIdle);
    SceneEditor::History::Clear(6);
    c.gesture();
    EXPECT_EQ(SceneEditor::History::IsClean(SceneEditor::History::kKindMission), !c.changes);
    EXPECT_TRUE(SceneEditor::History::IsClean(SceneEditor::History::kKindMap));
    Up(eZoneManager::kLeftButton);
    Up(eZoneManager::kRightButton);
    mode_.SetDragging(false);
  }
  SceneEditor::History::Clear(6);
}

// A scene set up anew (1008), or one whose tear-down deletes the zones
// (1013), leaves the mode without zone, idle; what it draws and the mouse
// then touch no zone of the old scene.
TEST_F(ZoneManager, ANewOrDestroyedSceneDropsTheCurrentZone) {
  for (const int event : {eZoneManager::kEventSceneSetUp, Helper::kEventDestroying}) {
    SCOPED_TRACE(event);
    Helper::eZones::Instance().Clear();
    Make("camp", Helper::eZone::KindPolygon, 0.0f, 0.0f);
    Hover(0.0f, 0.0f);
    ASSERT_EQ(mode_.GetZoneState(), eZoneManager::StateOverCentre);
    MissionTests::SendSceneEvent(event);
    EXPECT_EQ(mode_.GetCurrentZone(), nullptr);
    EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
    Hover(-300.0f, -500.0f);
    Down(eZoneManager::kLeftButton);
    EXPECT_EQ(mode_.GetZoneState(), eZoneManager::StateIdle);
    Up(eZoneManager::kLeftButton);
  }
}

}  // namespace
}  // namespace EditorTests
