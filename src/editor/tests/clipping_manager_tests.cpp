// The clipping mode over the current clip preset: which edge the mouse
// takes, dragging the taken edges without ever passing the opposite one
// (against a running reference on random drags), the left button starting
// and ending a drag, its cursor, and v_boxWorld kept and given back.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/console.h"
#include "device/input_event.h"
#include "editor/camera/clipping_manager.h"
#include "editor/control/pick_point.h"
#include "editor/tests/history_marks.h"
#include "scene/camera/clip_regions.h"
#include "testsupport/core/state_guards.h"

namespace EditorTests {
namespace {

using SceneEditor::eClippingManager;

constexpr uint8_t kNone = eClippingManager::kEdgeNone;
constexpr uint8_t kLeft = eClippingManager::kEdgeLeft;
constexpr uint8_t kRight = eClippingManager::kEdgeRight;
constexpr uint8_t kBottom = eClippingManager::kEdgeBottom;
constexpr uint8_t kTop = eClippingManager::kEdgeTop;

Device::Input::eInputEvent Button(int32_t key) {
  Device::Input::eInputEvent event;
  event.kind = Device::Input::eInputEvent::kMouse;
  event.key = key;
  return event;
}

// The preset "edited": camera box +-100, pather +-200, world +-300. The
// ground under pixel (x, y) is (x, y, 0); pixels at x 10000 or more see no
// ground.
class ClippingManager : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene::eClippers& presets = Scene::Clippers();
    presets.Reset();
    auto* preset = static_cast<Scene::eClipper*>(presets.CreateItem("edited"));
    preset->camera = Box2({-100.0f, -100.0f}, {100.0f, 100.0f});
    preset->pather = Box2({-200.0f, -200.0f}, {200.0f, 200.0f});
    preset->world = Box2({-300.0f, -300.0f}, {300.0f, 300.0f});
    presets.push_back(preset);
    presets.SetEditedName(eTag("edited"));
    preset_ = preset;
    Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
      if (pixel.x >= 10000) return false;
      out = Vec3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0.0f);
      return true;
    });
  }
  void TearDown() override {
    Scene::SetPickForTests(nullptr);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eClippingManager::kModeName));
    Scene::Clippers().Reset();
  }

  void Hover(int x, int y) { mode_.OnMouseMove(tPoint2<int>(x, y)); }
  void Edges(uint8_t camera, uint8_t pather, uint8_t world) const {
    EXPECT_EQ(mode_.GetEdge(eClippingManager::kBoxCamera), camera);
    EXPECT_EQ(mode_.GetEdge(eClippingManager::kBoxPather), pather);
    EXPECT_EQ(mode_.GetEdge(eClippingManager::kBoxWorld), world);
  }

  Scene::eClipper* preset_ = nullptr;
  eClippingManager mode_;
  Core::eConsoleVariable* boxWorld_ = Core::FindVariable("v_boxWorld");
  CoreTests::eSavedVariable savedBoxWorld_{*boxWorld_};
};

// Within 10 units of an edge and between its ends; left before bottom,
// right, top; camera before pather before world.
TEST_F(ClippingManager, TheMouseTakesTheFirstBoxsEdgeWithinTenUnits) {
  const struct {
    int x, y;
    uint8_t camera, pather, world;
  } cases[] = {
      {-95, 0, kLeft, kNone, kNone},      {-110, 50, kLeft, kNone, kNone},   {-111, 50, kNone, kNone, kNone},
      {0, -105, kBottom, kNone, kNone},   {108, 50, kRight, kNone, kNone},   {0, 100, kTop, kNone, kNone},
      {-100, -100, kLeft, kNone, kNone},  {100, 100, kRight, kNone, kNone},  {-195, 0, kNone, kLeft, kNone},
      {0, 205, kNone, kTop, kNone},       {300, -300, kNone, kNone, kBottom}, {0, -290, kNone, kNone, kBottom},
      {-95, 150, kNone, kNone, kNone},    {150, 150, kNone, kNone, kNone},   {0, 0, kNone, kNone, kNone},
      {-105, 111, kNone, kNone, kNone},   {500, 0, kNone, kNone, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Hover(c.x, c.y);
    Edges(c.camera, c.pather, c.world);
  }
  // No ground under the mouse: the edges stay as they were.
  Hover(-95, 0);
  Hover(10000, 0);
  Edges(kLeft, kNone, kNone);
}

// A world edge taken first, then a camera edge: the world box lets its edge
// go, so a drag moves the camera edge alone.
TEST_F(ClippingManager, AnEdgeTakenBeforeIsLetGoWhenAnEarlierBoxTakesOne) {
  Hover(-300, 0);
  Edges(kNone, kNone, kLeft);
  Hover(-100, 0);
  Edges(kLeft, kNone, kNone);
  ASSERT_TRUE(mode_.OnInputDown(Button(256)));
  Hover(-150, 0);
  EXPECT_FLOAT_EQ(preset_->camera.min.x, -150.0f);
  EXPECT_FLOAT_EQ(preset_->world.min.x, -300.0f);
}

TEST_F(ClippingManager, ADraggedEdgeStopsBeforeTheOppositeEdge) {
  Hover(-100, 0);
  ASSERT_TRUE(mode_.OnInputDown(Button(256)));
  EXPECT_TRUE(mode_.IsDragging());
  const struct {
    int x;
    float left;
  } steps[] = {{-50, -50.0f}, {99, 99.0f}, {100, 99.0f}, {150, 99.0f}, {-400, -400.0f}};
  for (const auto& step : steps) {
    Hover(step.x, 37);
    EXPECT_FLOAT_EQ(preset_->camera.min.x, step.left) << step.x;
  }
  EXPECT_FLOAT_EQ(preset_->camera.max.x, 100.0f);
  EXPECT_FLOAT_EQ(preset_->camera.min.y, -100.0f);
  // The top edge of the pather box, pulled below its bottom.
  EXPECT_FALSE(mode_.OnInputUp(Button(256)));
  EXPECT_FALSE(mode_.IsDragging());
  Hover(0, 200);
  ASSERT_TRUE(mode_.OnInputDown(Button(256)));
  Hover(0, -200);
  Hover(0, -250);
  EXPECT_FLOAT_EQ(preset_->pather.max.y, 200.0f);
  Hover(0, -199);
  EXPECT_FLOAT_EQ(preset_->pather.max.y, -199.0f);
}

// Random drags of each edge of a box against a reference that remembers the
// last point on the edge's own side: the box never turns inside out.
TEST_F(ClippingManager, RandomDragsKeepEveryBoxTheRightWayRound) {
  std::mt19937 random(105);
  std::uniform_int_distribution<int> coordinate(-400, 400);
  const struct {
    int hoverX, hoverY;
    uint8_t edge;
  } grabs[] = {{-100, 0, kLeft}, {100, 0, kRight}, {0, -100, kBottom}, {0, 100, kTop}};
  for (int round = 0; round < 40; ++round) {
    for (const auto& grab : grabs) {
      SCOPED_TRACE(testing::Message() << "round " << round << " edge " << int(grab.edge));
      preset_->camera = Box2({-100.0f, -100.0f}, {100.0f, 100.0f});
      mode_.HoverAt(Vec3(static_cast<float>(grab.hoverX), static_cast<float>(grab.hoverY), 0.0f));
      ASSERT_EQ(mode_.GetEdge(eClippingManager::kBoxCamera), grab.edge);
      ASSERT_TRUE(mode_.OnInputDown(Button(256)));
      Box2 expected = preset_->camera;
      for (int step = 0; step < 25; ++step) {
        // Every fifth step lands exactly on the opposite edge.
        int v = coordinate(random);
        if (step % 5 == 4) v = grab.edge == kLeft || grab.edge == kBottom ? 100 : -100;
        const Vec3 p(static_cast<float>(grab.edge == kLeft || grab.edge == kRight ? v : 7),
                     static_cast<float>(grab.edge == kBottom || grab.edge == kTop ? v : 7), 0.0f);
        if (grab.edge == kLeft && p.x < expected.max.x) expected.min.x = p.x;
        if (grab.edge == kRight && p.x > expected.min.x) expected.max.x = p.x;
        if (grab.edge == kBottom && p.y < expected.max.y) expected.min.y = p.y;
        if (grab.edge == kTop && p.y > expected.min.y) expected.max.y = p.y;
        mode_.DragTo(p);
        const Box2& box = preset_->camera;
        ASSERT_LT(box.min.x, box.max.x);
        ASSERT_LT(box.min.y, box.max.y);
        ASSERT_FLOAT_EQ(box.min.x, expected.min.x);
        ASSERT_FLOAT_EQ(box.max.x, expected.max.x);
        ASSERT_FLOAT_EQ(box.min.y, expected.min.y);
        ASSERT_FLOAT_EQ(box.max.y, expected.max.y);
      }
      (void)mode_.OnInputUp(Button(256));
    }
  }
}

TEST_F(ClippingManager, OnlyTheLeftButtonOverAnEdgeDragsAndShowsTheDragCursor) {
  Hover(0, 0);
  EXPECT_FALSE(mode_.OnInputDown(Button(256)));
  EXPECT_FALSE(mode_.IsDragging());
  EXPECT_FALSE(mode_.UpdateCursor()) << "the base's cursor: none over nothing";
  Hover(-100, 0);
  EXPECT_TRUE(mode_.UpdateCursor());
  EXPECT_FALSE(mode_.OnInputDown(Button(512)));
  EXPECT_FALSE(mode_.IsDragging());
  EXPECT_TRUE(mode_.OnInputDown(Button(256 | static_cast<int32_t>(Device::Input::kCtrl))));
  EXPECT_TRUE(mode_.IsDragging());
  (void)mode_.OnInputUp(Button(512));
  EXPECT_TRUE(mode_.IsDragging());
  (void)mode_.OnInputUp(Button(256));
  EXPECT_FALSE(mode_.IsDragging());
}

TEST_F(ClippingManager, TheModeShowsTheBoxesAndLeavingItRestoresVBoxWorld) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    boxWorld_->SetBool(before);
    eSceneControl::SetCurrent(eClippingManager::kModeName);
    ASSERT_NE(dynamic_cast<eClippingManager*>(eSceneControl::Current()), nullptr);
    EXPECT_TRUE(boxWorld_->GetBool());
    eSceneControl::SetCurrent(eTag());
    EXPECT_EQ(boxWorld_->GetBool(), before);
  }
  // Destroyed while current: no deactivation comes, the value goes back all
  // the same.
  boxWorld_->SetBool(false);
  eSceneControl::SetCurrent(eClippingManager::kModeName);
  EXPECT_TRUE(boxWorld_->GetBool());
  eSceneControl::Remove(eTag(eClippingManager::kModeName));
  EXPECT_FALSE(boxWorld_->GetBool());
}

// Without a chosen preset the mode edits the common region's copy, which
// the collection hands out afresh; no preset changes.
TEST_F(ClippingManager, WithoutAChosenPresetNoPresetChanges) {
  Scene::Clippers().SetEditedName(eTag());
  mode_.HoverAt(Vec3(-100.0f, 0.0f, 0.0f));
  mode_.DragTo(Vec3(-40.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(preset_->camera.min.x, -100.0f);
}

// The presets are written with the map and no operation records their
// edits: a dragged edge of the map's preset marks the map changed (not the
// mission); a hover, a drag that moves nothing and one of the scratch
// region of no preset do not.
TEST_F(ClippingManager, ADraggedEdgeOfTheMapsPresetMarksTheMap) {
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"an edge dragged", [&] { mode_.HoverAt(Vec3(-100.0f, 0.0f, 0.0f)); mode_.DragTo(Vec3(-40.0f, 0.0f, 0.0f)); },
       "map"},
      {"an edge dragged where it is",
       [&] { mode_.HoverAt(Vec3(-100.0f, 0.0f, 0.0f)); mode_.DragTo(Vec3(-100.0f, 0.0f, 0.0f)); }, "none"},
      {"a hover", [&] { Hover(-100, 0); }, "none"},
      {"the scratch region dragged",
       [&] {
         Scene::Clippers().SetEditedName(eTag());
         mode_.HoverAt(Vec3(-100.0f, 0.0f, 0.0f));
         mode_.DragTo(Vec3(-40.0f, 0.0f, 0.0f));
       },
       "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    Scene::Clippers().SetEditedName(eTag("edited"));
    preset_->camera = Box2({-100.0f, -100.0f}, {100.0f, 100.0f});
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
