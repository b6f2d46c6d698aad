/*
 * Drives scene modes through presses, moves, edge events, timer ticks and holds, and checks where
 * the selected entity or the held model ends up. The mouse is a plain variable read through a
 * device hook, and a lambda answers the ground picks, so a drag can be checked against the
 * difference of two ground points. Both hooks are global and are set back to null when a test
 * ends. Timers run on a fake clock, and the queue is ticked by hand. The last two tests do without
 * the fixture: they check the registry of named modes and the size at which a selection band
 * appears.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/timer_queue.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_editor.h"
#include "editor/selection_entity.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/tests/camera_guards.h"
#include "testsupport/fake_clock.h"
#include "view/view.h"

namespace SceneEditorTests {

// A mode whose selection holds what the test puts there.
class eTestMode : public eSceneEditor {
 public:
  SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
  // Notes the state, then lets the base act on it, so that a test can check the order of the
  // changes as well as the last one.
  void SetState(int state) override {
    states.push_back(state);
    eSceneEditor::SetState(state);
  }
  SceneEditor::eSelectionEntity selection;
  std::vector<int> states;
};

// One selected entity above flat ground, seen by a camera whose picks depend on nothing but the
// pixel and skyFrom_.
class SceneEditorDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    eCamera& camera = eCamera::Perspective();
    // The mouse starts at (320, 240), the centre of this viewport.
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
    camera.Update("test");
    // The lambda reads mouse_ at each call, so assigning mouse_ moves the mouse without sending
    // the mode a move.
    reads_.mousePosition = [this] { return mouse_; };
    GUI::SetDeviceReadsForTests(&reads_);
    // The ground under a pixel: the camera's ray met with height 0, unless
    // the pixel is marked as sky.
    Scene::SetPickForTests([this](const tPoint2<int>& pixel, Vec3& out) {
      // Sky begins at this column and reaches to the right; out is left as it was.
      if (pixel.x >= skyFrom_) return false;
      const Vec3 view = Scene::PixelToView(pixel);
      out = eCamera::Perspective().Unproject(Vec2(view.x, view.y), 0.0f);
      return true;
    });
    entity_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    entity_->SetState(eEntity::StatePrototype, false);
    entity_->SetConstraint(eEntity::ConstrainNone);
    entity_->SetLayer(1);
    // The height differs from the ground's 0, so a drag that put the entity on the ground point,
    // instead of adding the step to its position, would show.
    entity_->WorldMatrix().T = Vec3(0.0f, 0.0f, 9.0f);
    mode_.selection.Select(static_cast<eResource*>(entity_.Get()), true);
  }
  // Both hooks point into this fixture, so they are taken back before its members are destroyed.
  void TearDown() override {
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
  }

  // Picks through the same hook as the mode, so expected positions carry the same rounding. A
  // pixel over the sky fails the test.
  Vec3 Ground(int x, int y) {
    Vec3 out;
    EXPECT_TRUE(Scene::PickPoint(tPoint2<int>(x, y), out));
    return out;
  }
  // Sets the polled position and passes the same one as the event, so that the two agree.
  void MoveTo(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    mode_.OnMouseMove(mouse_);
  }
  // OnPress takes no position, so mouse_ has to be set before it. The two states follow it because
  // a bare press begins a band, as the last test shows, while these tests need a press on an item.
  void Press(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    mode_.OnPress();
    mode_.SetDragState(eSceneEditor::kDragPressOnly);
    mode_.SetState(eSceneEditor::kStatePressed);
  }

  // The set-up sets only some of the scene camera's values, and picks
  // through it.
  const RenderTests::eFreshPerspective camera_;
  // Registered by address, so it is a member and lives until TearDown has unset it.
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{320, 240};
  // Far beyond the 640 pixels of the viewport: no sky unless a test lowers it.
  int skyFrom_ = 100000;
  eTestMode mode_;
  tRef<eGameEntity> entity_;
};

TEST_F(SceneEditorDrag, MovesWithinTwoPixelsKeepThePressAndMoveNothing) {
  Press(320, 240);
  // Each place is at most one pixel from the press on either axis, the diagonal one included.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{321, 240}, {321, 241}, {320, 241}}) {
    MoveTo(x, y);
    EXPECT_EQ(mode_.GetState(), eSceneEditor::kStatePressed) << x << "," << y;
  }
  EXPECT_EQ(entity_->GetPosition().x, 0.0f);
  EXPECT_EQ(entity_->GetPosition().y, 0.0f);
}

TEST_F(SceneEditorDrag, TheFirstMoveBeyondSwitchesAndLaterOnesFollowTheGround) {
  Press(320, 240);
  MoveTo(330, 240);
  EXPECT_EQ(mode_.GetState(), eSceneEditor::kStateDragging);
  // Pressed, then dragging: one change each, with no repeats.
  EXPECT_EQ(mode_.states, (std::vector<int>{17, 18}));
  EXPECT_EQ(entity_->GetPosition().x, 0.0f) << "the step past the threshold moves nothing";
  // The drag counts from the pixel where it switched, 330, and not from the press at 320; the ten
  // pixels of the threshold are never made up.
  const Vec3 from = Ground(330, 240);
  MoveTo(350, 260);
  const Vec3 to = Ground(350, 260);
  EXPECT_NEAR(entity_->GetPosition().x, to.x - from.x, 1e-3f);
  EXPECT_NEAR(entity_->GetPosition().y, to.y - from.y, 1e-3f);
  EXPECT_EQ(entity_->GetPosition().z, 9.0f) << "each item keeps its height";
  // Over no ground nothing moves, and the next step goes on from where the
  // last one ended.
  const Vec3 before = entity_->GetPosition();
  // Column 620 now lies in the sky, so the pick fails and the step is dropped.
  skyFrom_ = 600;
  MoveTo(620, 260);
  EXPECT_EQ(entity_->GetPosition().x, before.x);
  skyFrom_ = 100000;
  MoveTo(360, 260);
  const Vec3 later = Ground(360, 260);
  // Still measured from the first ground point: the steps 330 to 350 and 350 to 360 add up, and
  // the detour to 620 leaves no trace.
  EXPECT_NEAR(entity_->GetPosition().x, later.x - from.x, 1e-3f);
  mode_.OnRelease();
  EXPECT_EQ(mode_.GetState(), eSceneEditor::kStateNone);
  EXPECT_EQ(mode_.GetDragState(), 0);
}

// The heading is the angle from the selected entity to the ground under the mouse. With both at
// one point there is no direction, and the result has to be 0.
TEST_F(SceneEditorDrag, TheHeadingOverTheCentreIsZero) {
  // The entity at the ground point under the mouse.
  const Vec3 under = Ground(320, 240);
  entity_->WorldMatrix().T = under;
  EXPECT_EQ(mode_.GetMouseHeading(), 0.0f);
  // No move is sent: the heading asks for the mouse position itself.
  mouse_ = tPoint2<int>(400, 240);
  const Vec3 right = Ground(400, 240);
  EXPECT_NEAR(mode_.GetMouseHeading(), std::atan2(right.y - under.y, right.x - under.x), 1e-4f);
}

// Three rounds with the same timer: at the edge it steps the drag, a second "inside" event leaves
// it pending, and an "inside" event that really ends the edge state kills it.
TEST_F(SceneEditorDrag, TheEdgeTimerStepsTheDragUntilTheMouseComesBack) {
  TestSupport::eFakeClock clock;
  // Drops whatever earlier tests left in the queue.
  eTimerQueue::Clear();
  eTimerQueue::Start();
  Press(320, 240);
  MoveTo(330, 240);
  ASSERT_EQ(mode_.GetState(), eSceneEditor::kStateDragging);
  eEvent atEdge;
  atEdge.id = eSceneEditor::kEventMouseAtEdge;
  eEvent::Send(atEdge);
  EXPECT_TRUE(mode_.IsAtEdge());
  // The camera scrolls under the resting mouse: each tick one step.
  const float before = entity_->GetPosition().x;
  mode_.SetTimer(eSceneEditor::kEdgeTimer, eSceneEditor::kEdgeTimerMs);
  // Moved without telling the mode, so a change of position can come only from the tick.
  mouse_ = tPoint2<int>(340, 240);
  clock.AdvanceMs(10);
  eTimerQueue::Tick(clock.Counter(), 10'000'000);
  EXPECT_GT(entity_->GetPosition().x, before) << "one tick, one drag step";
  eEvent inside;
  inside.id = eSceneEditor::kEventMouseInside;
  eEvent::Send(inside);
  EXPECT_FALSE(mode_.IsAtEdge());
  mode_.SetTimer(eSceneEditor::kEdgeTimer, eSceneEditor::kEdgeTimerMs);
  eEvent::Send(inside);  // not at the edge: nothing is killed
  const float held = entity_->GetPosition().x;
  mouse_ = tPoint2<int>(360, 240);
  clock.AdvanceMs(10);
  eTimerQueue::Tick(clock.Counter(), 10'000'000);
  EXPECT_GT(entity_->GetPosition().x, held);
  // At the edge again, so this time the "inside" event has something to end, and the pending timer
  // goes with it.
  eEvent::Send(atEdge);
  mode_.SetTimer(eSceneEditor::kEdgeTimer, eSceneEditor::kEdgeTimerMs);
  eEvent::Send(inside);
  const float killed = entity_->GetPosition().x;
  mouse_ = tPoint2<int>(380, 240);
  clock.AdvanceMs(10);
  eTimerQueue::Tick(clock.Counter(), 10'000'000);
  EXPECT_EQ(entity_->GetPosition().x, killed) << "110 killed the pending tick";
  // Leaves no timer behind for mode_, which is destroyed with the fixture.
  eTimerQueue::Clear();
}

// A hold ends when the mode is activated or the scene is destroyed. Deactivating keeps it, so a
// hold begun before another mode takes over is still there.
TEST_F(SceneEditorDrag, ActivatingDropsAHoldAndDeactivatingKeepsIt) {
  mode_.BeginHold();
  mode_.Activate(false);
  EXPECT_TRUE(mode_.IsHolding());
  mode_.Activate(true);
  EXPECT_FALSE(mode_.IsHolding());
  mode_.BeginHold();
  eEvent destroying;
  destroying.id = eSceneEditor::kEventSceneDestroying;
  eEvent::Send(destroying);
  EXPECT_FALSE(mode_.IsHolding());
  // Neither holding nor hovering: the view shows its own cursor.
  EXPECT_FALSE(mode_.UpdateCursor());
}

// A mode without a selection of its own, whose held model is a bone with a
// view that notes the shared draw state and where it was drawn.
class eHoldingMode : public eSceneEditor {
 public:
  class eNotingView : public eView {
   public:
    // The draw state is noted during the call, because the mode puts it back afterwards and a test
    // could not read it then.
    void Draw(Render::eContext&, const Mat34& world) override {
      ++draws;
      opacity = Render::GetDrawState().overrideAlpha;
      flags = Render::GetDrawState().drawFlags;
      at = world.T;
    }
    int draws = 0;
    uint8_t opacity = 0;
    uint32_t flags = 0;
    Vec3 at;
  };

  // The view hangs on the bone, so drawing the held model reaches the view's Draw.
  eHoldingMode() : model(new eBone(), kAdoptRef), view(new eNotingView(), kAdoptRef) {
    model->AttachView(view.Get(), 0, true);
  }
  eBone* GetHeldModel() override { return withModel ? model.Get() : nullptr; }

  tRef<eBone> model;
  tRef<eNotingView> view;
  bool withModel = true;
};

// The steps are counted by their ground picks, since this mode has no selected entity whose
// movement could be measured.
TEST_F(SceneEditorDrag, EachFrameOfAnEdgeDragArmsOneMoreStep) {
  TestSupport::eFakeClock clock;
  eTimerQueue::Clear();
  eTimerQueue::Start();
  eHoldingMode mode;
  int picks = 0;
  // Takes the place of the fixture's pick until TearDown. The ground point is simply the pixel's
  // own coordinates.
  Scene::SetPickForTests([&picks](const tPoint2<int>& pixel, Vec3& out) {
    ++picks;
    out = Vec3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0.0f);
    return true;
  });
  Render::eContext context;
  // The count starts at 0 here, so picks made by presses, moves or frames are left out and the
  // result is that of the tick alone.
  auto ticked = [&] {
    picks = 0;
    clock.AdvanceMs(10);
    eTimerQueue::Tick(clock.Counter(), 10'000'000);
    return picks;
  };
  mode.OnPress();
  mode.SetDragState(eSceneEditor::kDragPressOnly);
  mode.SetState(eSceneEditor::kStatePressed);
  eEvent atEdge;
  atEdge.id = eSceneEditor::kEventMouseAtEdge;
  eEvent::Send(atEdge);
  mode.OnFrame(context);
  EXPECT_EQ(ticked(), 0) << "pressed, not dragging: no timer";
  // Ten pixels are past the threshold, so the press becomes a drag.
  mode.OnMouseMove(tPoint2<int>(mouse_.x + 10, mouse_.y));
  ASSERT_EQ(mode.GetState(), eSceneEditor::kStateDragging);
  for (int frame = 0; frame < 3; ++frame) {
    mode.OnFrame(context);
    EXPECT_EQ(ticked(), 1) << "each frame arms the timer, each tick one step";
  }
  // A frame re-arms the pending timer rather than adding one (one timer per
  // key): frames faster than the ticks step no more often.
  mode.OnFrame(context);
  mode.OnFrame(context);
  EXPECT_EQ(ticked(), 1);
  // Armed before the mouse comes back, so that the event has a pending step to remove.
  mode.OnFrame(context);
  mode.OnFrame(context);
  eEvent inside;
  inside.id = eSceneEditor::kEventMouseInside;
  eEvent::Send(inside);
  EXPECT_EQ(ticked(), 0) << "110 removed the pending steps";
  mode.OnFrame(context);
  EXPECT_EQ(ticked(), 0) << "no longer at the edge";
  eTimerQueue::Clear();
}

// Nothing is drawn until a hold begins; then each frame draws the model at the ground point under
// the mouse.
TEST_F(SceneEditorDrag, AHeldModelDrawsHalfSeeThroughUnderTheMouse) {
  eHoldingMode mode;
  Render::eContext context;
  mode.OnFrame(context);
  EXPECT_EQ(mode.view->draws, 0) << "nothing held";
  mode.BeginHold();
  mouse_ = tPoint2<int>(400, 300);
  mode.OnFrame(context);
  EXPECT_EQ(mode.view->draws, 1);
  // 160 of 255 is about 63 percent opaque.
  EXPECT_EQ(mode.view->opacity, 160);
  EXPECT_EQ(mode.view->flags, 4u);
  const Vec3 ground = Ground(400, 300);
  EXPECT_EQ(mode.view->at.x, ground.x);
  EXPECT_EQ(mode.view->at.y, ground.y);
  // The draw state is shared, so a value left behind would change whatever is drawn next.
  EXPECT_EQ(Render::GetDrawState().overrideAlpha, 255) << "restored";
  EXPECT_EQ(Render::GetDrawState().drawFlags, 0u);
  // A mode that holds nothing to draw still shows the hold cursor.
  mode.withModel = false;
  // The count stays at 1: the frame passes over the missing model, and the hold itself goes on.
  mode.OnFrame(context);
  EXPECT_EQ(mode.view->draws, 1);
  EXPECT_TRUE(mode.UpdateCursor());
}

TEST(SceneControlRegistry, ModesAreMadeOnceByNameInAnyCase) {
  // Static, so the registration is made once and stays until the program ends, even if the test is
  // repeated.
  static const eSceneControl::eRegistration registration("test_manager",
                                                         [] { return static_cast<eSceneControl*>(new eTestMode()); });
  eSceneControl* first = eSceneControl::Get("test_manager");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(eSceneControl::Get("TEST_Manager"), first);
  EXPECT_EQ(eSceneControl::Get(""), nullptr);
  try {
    (void)eSceneControl::Get("no_such_manager");
    // Reached only when the call above did not throw.
    ADD_FAILURE() << "an unknown mode is an error";
  } catch (const Error::eCustom& error) {
    EXPECT_EQ(error.message, "Unknown scene control object - 'no_such_manager'");
  }
  // Held before it becomes current, so that the hold's end shows that SetCurrent activated the
  // mode.
  static_cast<eTestMode*>(first)->BeginHold();
  eSceneControl::SetCurrent("test_manager");
  EXPECT_EQ(eSceneControl::Current(), first);
  EXPECT_FALSE(static_cast<eTestMode*>(first)->IsHolding()) << "activated";
  // Removing the current mode also leaves no mode current.
  eSceneControl::Remove(eTag("test_manager"));
  EXPECT_EQ(eSceneControl::Current(), nullptr);
  eSceneControl::ShutdownAll();
}

// The distance is taken on each axis by itself. (120, 120) is about 28 pixels away in a straight
// line but only 20 on either axis, so the band stays undrawn; (121, 100) is 21 along x and turns
// it drawn.
TEST(SceneControlRegistry, TheBandTurnsDrawnPastTwentyPixels) {
  eTestMode mode;
  GUI::eDeviceReads reads;
  tPoint2<int> mouse{100, 100};
  reads.mousePosition = [&] { return mouse; };
  GUI::SetDeviceReadsForTests(&reads);
  Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
    out = Vec3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0.0f);
    return true;
  });
  mode.OnPress();
  mode.OnMouseMove(tPoint2<int>(120, 120));
  EXPECT_EQ(mode.GetDragState(), 1) << "exactly 20 pixels";
  mode.OnMouseMove(tPoint2<int>(121, 100));
  EXPECT_EQ(mode.GetDragState(), 2);
  mode.OnRelease();
  EXPECT_EQ(mode.GetDragState(), 0);
  // There is no fixture to unset the hooks, and the device reads are locals of this test.
  Scene::SetPickForTests(nullptr);
  GUI::SetDeviceReadsForTests(nullptr);
}

}  // namespace SceneEditorTests
