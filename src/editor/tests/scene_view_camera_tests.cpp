// The scene view's camera on a fake clock: its step factor, game control's
// camera keys, the lift, the wheel, the middle button's turn, the lock, the
// glide, following, the screen-to-ground scale and the field of view read
// when the shutter ends; one table of cases over a view of 1024 x 768 whose
// camera looks north at the origin from 1000 units. And the eyes view, which
// starts its averages afresh for another unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/console.h"
#include "device/key_code.h"
#include "editor/control/scene_view.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "io/key_tree.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/fake_clock.h"

namespace SceneViewCameraTests {

using Device::Input::MouseButtonCode;

// The pointer that FindVariable returns is dereferenced without a check, so a name passed here
// must belong to a console variable that is already registered.
Core::eConsoleVariable& Variable(const char* name) { return *Core::FindVariable(name); }

// Public: the cases of the table reach the rig.
class SceneViewCamera : public testing::Test {
 public:
  // Runs once through gtest and again before each case of the table, so everything a case may
  // change has to be set back here. The order matters: camera, scene, device reads and console
  // variables are in place before the view is created at the end.
  void SetUp() override {
    saved_.Assign(eCamera::Perspective());
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(1024.0f, 768.0f));
    camera.SetFieldOfView(0.8f);
    // The eye is 800 south of the target and 600 above it, so the distance is sqrt(800^2 + 600^2)
    // = 1000, the figure the zoom and lock cases compare with. Looking along +y puts the screen's
    // right at -x.
    camera.SetLookAt(Vec3(0.0f, -800.0f, 600.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, false);
    Scene::SetCurrent(scene_.Get());
    mouse_ = tPoint2<int>(500, 400);
    buttons_ = 0;
    modifiers_ = 0;
    space_ = false;
    // The lambdas read the members at the moment of the call, so a case changes the simulated
    // devices simply by assigning to mouse_, buttons_, modifiers_ or space_.
    reads_.mousePosition = [this] { return mouse_; };
    reads_.mouseButtons = [this] { return buttons_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    // Just scan code 0x39 can read as held, and only while space_ is set; any other key reads as
    // up.
    reads_.keyDown = [this](uint32_t scanCode) { return space_ && scanCode == 0x39; };
    // The reads are handed over by address, so TearDown has to take them back before the fixture
    // is destroyed.
    GUI::SetDeviceReadsForTests(&reads_);
    // Off for every case but the one about ground above the eye, which switches it on for itself.
    // The saved-variable members hold the value from before the test.
    clip_.SetInt(0);
    Variable("cam_liftAuto").SetInt(1);
    eRegistry::eKey fov("camera/perspective/fov");
    // The node is touched only when the key exists; an absent key is remembered as an empty
    // string.
    savedFov_ = fov.Exists() ? fov.GetNode()->value : std::string();
    view_ = std::make_unique<eSceneView>();
    view_->Create();
    view_->SetSize(1024, 768);
  }
  void TearDown() override {
    // The view goes first, while the scene, the device reads and the bindings it works with are
    // still in place.
    view_.reset();
    GUI::SetDeviceReadsForTests(nullptr);
    Scene::SetCurrent(nullptr);
    // The bindings sit in a shared service, so one left behind would feed the next case's view.
    // The eyes binding also captures locals of its test by reference, and those are gone once the
    // test body returns.
    SceneEditor::Services::GameControl().cameraKeys.Unbind();
    SceneEditor::Services::GameControl().eyesPoint.Unbind();
    eRegistry::eKey("camera/perspective/fov").GetOrCreateNode()->value = savedFov_;
    eCamera::Perspective().Assign(saved_);
  }

  // One camera step after so many milliseconds.
  void Step(int ms) {
    // The clock has to move before the update, because the step factor k comes from the time
    // passed: 30 ms gives k = 3.
    clock_.AdvanceMs(ms);
    view_->UpdateCamera(false);
  }
  void HoldKeys(uint32_t keys) {
    // The mask is captured by value and stays held until another call replaces it or TearDown
    // unbinds it.
    SceneEditor::Services::GameControl().cameraKeys.Bind([keys] { return keys; });
  }
  static float Yaw() { return Scene::GetYawAngle(); }
  static float Distance() { return eCamera::Perspective().GetDistance(); }
  static const Vec3& Target() { return eCamera::Perspective().GetTarget(); }
  // A mouse move to the point, as the desktop delivers it.
  void MoveMouse(int x, int y) {
    // The event carries only its kind and the motion flag, no position, so the new point has to be
    // in mouse_ before the view is told of the move.
    mouse_ = tPoint2<int>(x, y);
    eSceneView::eInputEvent move;
    move.kind = eSceneView::eInputEvent::kMouse;
    move.flags = eSceneView::eInputEvent::kMotion;
    view_->OnMouseMove(move);
  }

  TestSupport::eFakeClock clock_;
  eCamera saved_;
  tRef<eScene> scene_{new eScene(), kAdoptRef};
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{500, 400};
  uint32_t buttons_ = 0;
  uint32_t modifiers_ = 0;
  bool space_ = false;
  Core::eConsoleVariable& clip_ = Variable("cam_clip");
  // Members are initialised when the fixture is constructed, before SetUp writes to either
  // variable, so these two hold the values from outside the test. The table's repeated SetUp calls
  // do not disturb them.
  const CoreTests::eSavedVariable savedClip_{Variable("cam_clip")};
  const CoreTests::eSavedVariable savedLiftAuto_{Variable("cam_liftAuto")};
  std::string savedFov_;
  std::unique_ptr<eSceneView> view_;
};

TEST_F(SceneViewCamera, BehavesAsThePlayerExpects) {
  struct eCase {
    const char* name;
    std::function<void(SceneViewCamera&)> run;
  };
  const eCase cases[] = {
      {"the first step moves as k = 1, the first after a pause of 250 ms as k = 10",
       [](SceneViewCamera& t) {
         t.HoldKeys(eSceneView::kKeyTurnLeft);
         const float before = Yaw();
         // No time has passed, yet the yaw turns by 2 degrees, which at 2k means k = 1.
         t.Step(0);
         EXPECT_NEAR(Yaw() - before, 2.0f, 0.001f);
         t.Step(250);
         // The pause adds 20 degrees to the first 2, so k was 10, not the 25 that 10 ms per unit
         // would give.
         EXPECT_NEAR(Yaw() - before, 22.0f, 0.001f);
       }},
      {"key 0x40 turns the yaw by 2k degrees, 0x80 back",
       [](SceneViewCamera& t) {
         // Uses up the view's first step, which counts as k = 1 whatever the clock says. With no
         // keys held it turns nothing, and the next 30 ms then count as k = 3, or 6 degrees.
         t.Step(0);
         t.HoldKeys(eSceneView::kKeyTurnLeft);
         const float before = Yaw();
         t.Step(30);
         EXPECT_NEAR(Yaw() - before, 6.0f, 0.001f);
         t.HoldKeys(eSceneView::kKeyTurnRight);
         t.Step(30);
         EXPECT_NEAR(Yaw() - before, 0.0f, 0.001f);
       }},
      {"key 0x01 alone pushes the scroll offset to (0, -50k)",
       [](SceneViewCamera& t) {
         t.Step(0);
         t.HoldKeys(eSceneView::kKeyScrollUp);
         t.Step(40);
         EXPECT_EQ(t.view_->GetScrollOffset(), tPoint2<int>(0, -200));
         // Up the screen is north here: the target went that way.
         EXPECT_GT(Target().y, 0.0f);
         EXPECT_NEAR(Target().x, 0.0f, 0.001f);
       }},
      {"a lift target 30 above a lift at rest keeps it, 60 above starts it",
       [](SceneViewCamera& t) {
         // The three values are velocity, height and target, in that order.
         t.view_->SetLift({0.0f, 100.0f, 130.0f});
         EXPECT_FALSE(t.view_->StepLift(1.0f));
         EXPECT_EQ(t.view_->GetLift().height, 100.0f);
         t.view_->SetLift({0.0f, 100.0f, 160.0f});
         EXPECT_TRUE(t.view_->StepLift(1.0f));
         // From rest with k = 1, one step adds 0.3 to the velocity and then the new velocity to
         // the height: 100 + 0.3.
         EXPECT_FLOAT_EQ(t.view_->GetLift().velocity, 0.3f);
         EXPECT_FLOAT_EQ(t.view_->GetLift().height, 100.3f);
       }},
      {"a lift far below accelerates up to its top speed and brakes at 2 v^2 / a",
       [](SceneViewCamera& t) {
         const float k = 2.0f;
         const float a = 0.3f * k;
         const float top = 20.0f * k;
         // With k = 2 the acceleration is 0.6 and the top speed 40. Speeding up takes 67 steps and
         // about 1,300 units, and braking starts about 5,300 units before the target, so 20,000
         // leaves room to reach the top speed.
         t.view_->SetLift({0.0f, 0.0f, 20000.0f});
         float fastest = 0.0f;
         int braking = 0;
         for (int i = 0; i < 2000; ++i) {
           const eSceneView::eLift before = t.view_->GetLift();
           if (!t.view_->StepLift(k)) break;
           // Whether a step speeds up or brakes is decided from the state before it. The braking
           // distance is four times what a steady stop needs, so the two alternate: at 40 with
           // 5,320 left it brakes to 39.4, whose limit of about 5,175 is below the 5,281 then
           // left, and it speeds up again.
           const float remaining = before.target - before.height;
           const float v = t.view_->GetLift().velocity;
           if (remaining > 2.0f * before.velocity * before.velocity / a) {
             EXPECT_FLOAT_EQ(v, std::min(before.velocity + a, top)) << "step " << i;
           } else {
             EXPECT_FLOAT_EQ(v, std::max(before.velocity - a, 0.0f)) << "step " << i;
             ++braking;
           }
           EXPECT_FLOAT_EQ(t.view_->GetLift().height, before.height + v) << "step " << i;
           fastest = std::max(fastest, v);
         }
         EXPECT_FLOAT_EQ(fastest, top);
         EXPECT_GT(braking, 0);
         EXPECT_EQ(t.view_->GetLift().velocity, 0.0f) << "at rest";
         EXPECT_NEAR(t.view_->GetLift().height, 20000.0f, 50.0f) << "within the dead band of its target";
       }},
      {"ground within half the lift radius above the eye lifts it at once, with no climb",
       [](SceneViewCamera& t) {
         t.clip_.SetInt(1);
         eCamera::Perspective().SetLookAt(Vec3(0.0f, -10.0f, -20.0f), Vec3(0.0f, 0.0f, -25.0f), 0.0f, false);
         // Starts with a velocity of 3, so that the zero expected below shows the jump also stops
         // a climb under way.
         t.view_->SetLift({3.0f, -25.0f, -25.0f});
         t.view_->SetTarget(Vec3(0.0f, 0.0f, -25.0f));
         // The ground is at 0 here; R = 1.5 x 20.
         EXPECT_FLOAT_EQ(t.view_->GetLift().height, 15.0f);
         EXPECT_EQ(t.view_->GetLift().velocity, 0.0f);
         // The resting target is the full radius above the ground, 0 + 30, while the jump itself
         // goes to half of it, 15.
         EXPECT_FLOAT_EQ(t.view_->GetLift().target, 30.0f);
         EXPECT_FLOAT_EQ(Target().z, 15.0f);
       }},
      {"the lift's pattern holds 1 + 7 + 13 + 19 + 25 + 30 points",
       [](SceneViewCamera& t) {
         EXPECT_EQ(t.view_->GetLiftSamples().size(), 95u);
         EXPECT_EQ(t.view_->GetLiftSamples().front().z, -1.0f) << "the middle one straight below";
       }},
      {"a wheel notch zooms by 150 with Ctrl, 10 with Shift, 50 alone, inverted backwards",
       [](SceneViewCamera& t) {
         const struct {
           uint32_t modifiers;
           bool inverted;
           float change;
         } notches[] = {{Device::Input::kCtrl, false, 150.0f},
                        {Device::Input::kShift, false, 10.0f},
                        {0, false, 50.0f},
                        {0, true, -50.0f}};
         for (const auto& notch : notches) {
           t.modifiers_ = notch.modifiers;
           t.view_->SetInvertWheel(notch.inverted);
           // Read again for each notch because the zooms add up: 1000, 1150, 1160, 1210, then back
           // to 1160.
           const float before = Distance();
           t.view_->OnWheel(1);
           EXPECT_NEAR(Distance() - before, notch.change, 0.01f) << notch.modifiers << " " << notch.inverted;
         }
       }},
      {"the middle button dragged 10 pixels right turns the yaw down by 2 degrees, and again",
       [](SceneViewCamera& t) {
         t.buttons_ = MouseButtonCode(2);
         const float before = Yaw();
         t.MoveMouse(510, 400);
         EXPECT_NEAR(Yaw() - before, -2.0f, 0.001f);
         t.MoveMouse(520, 400);
         // Each move is measured from the mouse's last point at 0.2 degrees a pixel. Measured from
         // the first point, the second move would add 4 degrees and end at -6.
         EXPECT_NEAR(Yaw() - before, -4.0f, 0.001f);
         t.view_->OnWheel(1);
         EXPECT_NEAR(Distance(), 1000.0f, 0.01f) << "no zoom while the middle button is held";
       }},
      {"the left button dragged with Space held moves the ground with the mouse",
       [](SceneViewCamera& t) {
         t.space_ = true;
         eSceneView::eInputEvent press;
         press.kind = eSceneView::eInputEvent::kMouse;
         press.flags = eSceneView::eInputEvent::kPress;
         press.key = static_cast<int32_t>(MouseButtonCode(0));
         EXPECT_TRUE(t.view_->OnMouseDown(press));
         EXPECT_TRUE(t.view_->GetViewFlags() & eSceneView::kPanning);
         t.MoveMouse(510, 400);
         // Ten pixels right: the target goes ten times 7 x the scroll scale
         // to the screen's left, so the ground follows the mouse.
         const Vec2 expected = t.view_->ScreenToGround(tPoint2<int>(-10, 0), 7.0f);
         EXPECT_NEAR(Target().x, expected.x, 0.01f);
         EXPECT_GT(Target().x, 0.0f) << "the screen's left is +x looking north";
         press.flags = eSceneView::eInputEvent::kRelease;
         EXPECT_TRUE(t.view_->OnMouseUp(press));
         EXPECT_FALSE(t.view_->GetViewFlags() & eSceneView::kPanning);
         t.space_ = false;
       }},
      {"locked, the buttons are taken and nothing moves the camera",
       [](SceneViewCamera& t) {
         t.view_->SetLocked(true);
         t.HoldKeys(eSceneView::kKeyTurnLeft | eSceneView::kKeyScrollRight);
         const float yaw = Yaw();
         eSceneView::eInputEvent press;
         press.kind = eSceneView::eInputEvent::kMouse;
         press.flags = eSceneView::eInputEvent::kPress;
         for (int button : {0, 1, 2}) {
           press.key = static_cast<int32_t>(MouseButtonCode(button));
           EXPECT_TRUE(t.view_->OnMouseDown(press)) << button;
         }
         t.buttons_ = MouseButtonCode(2);
         t.MoveMouse(560, 400);
         // The wheel does nothing while the middle button is held, so the button is let go first;
         // otherwise the unchanged distance would say nothing about the lock.
         t.buttons_ = 0;
         t.view_->OnWheel(1);
         eEvent edge;
         edge.id = 109;
         edge.data = 5;
         eEvent::Send(edge);
         // Held keys act only in a camera step. Without this one, the yaw and scroll checks would
         // pass even if the lock ignored the keys.
         t.Step(30);
         EXPECT_EQ(Yaw(), yaw);
         EXPECT_EQ(Distance(), 1000.0f);
         EXPECT_EQ(Target().x, 0.0f);
         EXPECT_EQ(t.view_->GetScrollOffset(), tPoint2<int>(0, 0));
       }},
      {"a glide of 0.01 ends at its point after one step",
       [](SceneViewCamera& t) {
         t.Step(0);
         t.view_->GlideTo(Vec2(300.0f, -40.0f), true);
         t.Step(100);
         EXPECT_NEAR(Target().x, 300.0f, 0.01f);
         EXPECT_NEAR(Target().y, -40.0f, 0.01f);
         EXPECT_EQ(t.view_->GetGlide().duration, 0.0f) << "the glide is over";
       }},
      {"following keeps the offset while the entity moves",
       [](SceneViewCamera& t) {
         tRef<eGameEntity> unit(new eGameEntity(), kAdoptRef);
         unit->WorldMatrix().T = Vec3(100.0f, 50.0f, 0.0f);
         t.Step(0);
         t.view_->SetFollow(unit.Get(), eSceneView::kFollowOffset);
         EXPECT_TRUE(t.view_->IsFollowing(unit.Get()));
         unit->WorldMatrix().T = Vec3(160.0f, 90.0f, 0.0f);
         t.Step(30);
         // The offset is the target less the unit, (0, 0) - (100, 50) = (-100, -50), so with the
         // unit at (160, 90) the target is (60, 40).
         EXPECT_NEAR(Target().x, 60.0f, 0.01f);
         EXPECT_NEAR(Target().y, 40.0f, 0.01f);
         EXPECT_NEAR(t.view_->GetFollowOffset().x, -100.0f, 0.01f);
         EXPECT_NEAR(t.view_->GetFollowOffset().y, -50.0f, 0.01f);
         t.view_->SetFollow(nullptr, eSceneView::kFollowOffset);
       }},
      {"the screen-to-ground scale is at least 0.05 units a pixel",
       [](SceneViewCamera& t) {
         const Vec2 far = t.view_->ScreenToGround(tPoint2<int>(1, 0), 1.0f);
         EXPECT_GT(std::hypot(far.x, far.y), 0.05f * 0.2f) << "from 1000 units a pixel is much more";
         // A pixel's right on the screen, looking north.
         EXPECT_LT(far.x, 0.0f);
         // The eye is now about 0.14 units from the target, close enough for the lower limit to
         // apply: 10 pixels x 3 x 0.05 x 0.2 = 0.3 units.
         eCamera::Perspective().SetLookAt(Vec3(0.0f, -0.1f, 0.1f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, false);
         const Vec2 near = t.view_->ScreenToGround(tPoint2<int>(10, 0), 3.0f);
         EXPECT_NEAR(std::hypot(near.x, near.y), 10.0f * 3.0f * 0.05f * 0.2f, 1e-5f);
       }},
      {"the shutter's end takes the field of view of \"camera/perspective/fov\", or keeps it and says so once",
       [](SceneViewCamera& t) {
         (void)t;
         eEvent shutterOff;
         shutterOff.id = 116;
         shutterOff.param = 0;
         eRegistry::eKey("camera/perspective/fov").GetOrCreateNode()->value = "45";
         eEvent::Send(shutterOff);
         // About 0.785 radians, which differs from the 0.8 of SetUp, so the value can only have
         // come from the key.
         EXPECT_FLOAT_EQ(eCamera::Perspective().GetFieldOfView(), 45.0f * 0.017453292f);
         CoreTests::eWarnings warnings;
         // "abc" is sent twice but warned of once, while "180" is a different text and gets a
         // warning of its own. The 45 degrees taken before stay in force through all three.
         for (const char* text : {"abc", "abc", "180"}) {
           eRegistry::eKey("camera/perspective/fov").GetOrCreateNode()->value = text;
           eEvent::Send(shutterOff);
           EXPECT_FLOAT_EQ(eCamera::Perspective().GetFieldOfView(), 45.0f * 0.017453292f) << text;
         }
         EXPECT_EQ(warnings.Count("camera/perspective/fov is not a field of view: \"abc\""), 1u);
         EXPECT_EQ(warnings.Count("camera/perspective/fov is not a field of view: \"180\""), 1u);
       }},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Gtest has already called SetUp once, so each pass undoes the previous state and builds a
    // fresh view, whose next step is a first step again. The last case is cleaned up by gtest's
    // own TearDown. The clock and the scene are members and carry over from case to case.
    TearDown();
    SetUp();
    c.run(*this);
  }
}

// The eyes view through two units' visors: switched on for unit A, then
// for unit B, B's first frame looks from B's visor, not from a mean that
// still holds A's.
TEST_F(SceneViewCamera, TheEyesViewOfAnotherUnitStartsFromItsOwnVisor) {
  // Made-up addresses that serve only to tell the units apart; nothing may dereference them.
  const eEntity* unitA = reinterpret_cast<const eEntity*>(0x1000);
  const eEntity* unitB = reinterpret_cast<const eEntity*>(0x2000);
  const eEntity* active = unitA;
  // Captures active by reference, so assigning to it changes the unit reported from the next frame
  // on.
  SceneEditor::Services::GameControl().eyesPoint.Bind([&](SceneEditor::Services::eUnitEyes& eyes) {
    eyes.unit = active;
    eyes.position = active == unitA ? Vec3(100.0f, 0.0f, 10.0f) : Vec3(-300.0f, 500.0f, 12.0f);
    eyes.direction = Vec3(0.0f, 1.0f, 0.0f);
    return true;
  });
  view_->SetEyesView(true);
  for (int i = 0; i < 5; ++i) Step(30);
  EXPECT_NEAR(eCamera::Perspective().GetEye().x, 100.0f, 0.01f);
  view_->SetEyesView(false);
  active = unitB;
  view_->SetEyesView(true);
  Step(30);
  // A mean still holding A's five frames would give (5 x 100 - 300) / 6, about 33, far outside the
  // tolerance.
  EXPECT_NEAR(eCamera::Perspective().GetEye().x, -300.0f, 0.01f);
  EXPECT_NEAR(eCamera::Perspective().GetEye().y, 500.0f, 0.01f);
  // Another unit while the view stays on starts afresh too.
  active = unitA;
  Step(30);
  EXPECT_NEAR(eCamera::Perspective().GetEye().x, 100.0f, 0.01f);
  EXPECT_NEAR(eCamera::Perspective().GetTarget().y, 20.0f, 0.01f) << "20 units ahead of the visor";
}

}  // namespace SceneViewCameraTests
