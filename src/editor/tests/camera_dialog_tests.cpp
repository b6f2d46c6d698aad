// The camera panel: its eight buttons where they belong, each step applied
// to the scene camera through the scene's setters with and without CTRL,
// the field of view held within 10 .. 120 degrees, and the debug lines said
// only when the value's integer part moved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console.h"
#include "device/key_code.h"
#include "editor/camera/camera_dialog.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace EditorTests {
namespace {

using SceneEditor::eCameraDialog;

constexpr float kDegree = 0.017453292f;

class CameraDialog : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    reads_.keyModifiers = [this] { return modifiers_; };
    saved_.Assign(eCamera::Perspective());
    clip_->SetInt(0);
    dialog_ = dynamic_cast<eCameraDialog*>(GUI::CreateDialog(eCameraDialog::kDialogName, desktop_));
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    eCamera::Perspective().Assign(saved_);
    eDdaTest::TearDown();
  }

  eTextAutobutton* Button(const std::string& caption) const {
    for (eDialog* child : dialog_->GetChildren()) {
      if (child->GetCaption() == caption) return dynamic_cast<eTextAutobutton*>(child);
    }
    return nullptr;
  }
  // Clicks the button with CTRL held or not.
  void Click(const std::string& caption, bool ctrl = false) {
    eTextAutobutton* button = Button(caption);
    ASSERT_NE(button, nullptr) << caption;
    modifiers_ = ctrl ? Device::Input::kCtrl : 0u;
    button->Click();
    modifiers_ = 0;
  }

  eCameraDialog* dialog_ = nullptr;
  uint32_t modifiers_ = 0;
  eCamera saved_;
  Core::eConsoleVariable* clip_ = Core::FindVariable("cam_clip");
  CoreTests::eSavedVariable savedClip_{*clip_};
};

TEST_F(CameraDialog, EightAutoRepeatingButtonsEighteenHighInTheirPlaces) {
  EXPECT_EQ(dialog_->GetSize().x, 105);
  EXPECT_EQ(dialog_->GetSize().y, 87);
  const struct {
    const char* caption;
    int x, y, width;
  } cases[] = {{"Alt +", 35, 0, 35}, {"Alt -", 35, 23, 35}, {"a -", 0, 14, 30},  {"a +", 75, 14, 30},
               {"Y +", 10, 46, 30},  {"Y -", 65, 46, 30},   {"F +", 10, 69, 30}, {"F -", 65, 69, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    eTextAutobutton* button = Button(c.caption);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLocation().x, c.x);
    EXPECT_EQ(button->GetLocation().y, c.y);
    EXPECT_EQ(button->GetSize().x, c.width);
    EXPECT_EQ(button->GetSize().y, 18);
  }
  EXPECT_EQ(dialog_->GetChildren().size(), 8u);
}

// Each button's step on the camera, plain and with CTRL (coarser altitude
// and angle, finer yaw and field of view), and the line it logs.
TEST_F(CameraDialog, EachButtonStepsItsValueAndCtrlChangesTheStep) {
  const struct {
    const char* caption;
    bool ctrl;
    float distance, angle, yaw, fov;  // after the click, from 500, 40, 30, 60
    const char* line;
  } cases[] = {
      {"Alt +", false, 510, 40, 30, 60, "View alt = 510"},  {"Alt +", true, 600, 40, 30, 60, "View alt = 600"},
      {"Alt -", false, 490, 40, 30, 60, "View alt = 490"},  {"Alt -", true, 400, 40, 30, 60, "View alt = 400"},
      {"a +", false, 500, 41, 30, 60, "View angle = 41"},   {"a +", true, 500, 50, 30, 60, "View angle = 50"},
      {"a -", false, 500, 39, 30, 60, "View angle = 39"},   {"a -", true, 500, 30, 30, 60, "View angle = 30"},
      {"Y +", false, 500, 40, 45, 60, "Yaw angle = 45"},    {"Y +", true, 500, 40, 31, 60, "Yaw angle = 31"},
      {"Y -", false, 500, 40, 15, 60, "Yaw angle = 15"},    {"Y -", true, 500, 40, 29, 60, "Yaw angle = 29"},
      {"F +", false, 500, 40, 30, 70, "FOV = 70"},          {"F +", true, 500, 40, 30, 61, "FOV = 61"},
      {"F -", false, 500, 40, 30, 50, "FOV = 50"},          {"F -", true, 500, 40, 30, 59, "FOV = 59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + (c.ctrl ? " with CTRL" : ""));
    eCamera& camera = eCamera::Perspective();
    camera.SetDistance(500.0f);
    camera.SetFieldOfView(60.0f * kDegree);
    Scene::SetViewAngle(40.0f);
    Scene::SetYawAngle(30.0f);
    camera.Update("test");
    CoreTests::eConsoleLines lines({"con_debugs"});
    Click(c.caption, c.ctrl);
    EXPECT_NEAR(camera.GetDistance(), c.distance, 1e-3f);
    EXPECT_NEAR(Scene::GetViewAngle(), c.angle, 1e-3f);
    EXPECT_NEAR(Scene::GetYawAngle(), c.yaw, 1e-3f);
    EXPECT_NEAR(camera.GetFieldOfView() / kDegree, c.fov, 1e-3f);
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_NE(lines.Lines()[0].find(c.line), std::string::npos) << lines.Lines()[0];
  }
}

TEST_F(CameraDialog, TheFieldOfViewStopsAt120AndCtrlMinusGoesTo119) {
  eCamera& camera = eCamera::Perspective();
  camera.SetFieldOfView(eCameraDialog::kMaxFov);
  camera.Update("test");
  {
    CoreTests::eConsoleLines lines({"con_debugs"});
    const int16_t updates = camera.GetUpdateCount();
    Click("F +");
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), eCameraDialog::kMaxFov);
    EXPECT_EQ(camera.GetUpdateCount(), updates) << "nothing recomputed";
    EXPECT_TRUE(lines.Lines().empty());
  }
  CoreTests::eConsoleLines lines({"con_debugs"});
  Click("F -", true);
  EXPECT_NEAR(camera.GetFieldOfView() / kDegree, 119.0f, 1e-3f);
  ASSERT_EQ(lines.Lines().size(), 1u);
  EXPECT_NE(lines.Lines()[0].find("FOV = 119\n"), std::string::npos) << lines.Lines()[0];
  // At the low end: 15 degrees goes to 10, then stays there.
  camera.SetFieldOfView(15.0f * kDegree);
  Click("F -");
  Click("F -");
  EXPECT_FLOAT_EQ(camera.GetFieldOfView(), eCameraDialog::kMinFov);
  EXPECT_EQ(lines.Count("FOV = 10\n"), 1u);
}

// Without cam_clip the distance stays at 1 or more and the view angle in
// 0 .. 90; a press that changes nothing, or only the fraction, logs nothing.
TEST_F(CameraDialog, UnclippedLimitsHoldAndALimitSaysNothingMore) {
  eCamera& camera = eCamera::Perspective();
  camera.SetDistance(5.0f);
  CoreTests::eConsoleLines lines({"con_debugs"});
  Click("Alt -");
  EXPECT_FLOAT_EQ(camera.GetDistance(), 1.0f);
  EXPECT_EQ(lines.Count("View alt = 1\n"), 1u);
  Click("Alt -");
  Click("Alt -", true);
  EXPECT_FLOAT_EQ(camera.GetDistance(), 1.0f);
  EXPECT_EQ(lines.Lines().size(), 1u);

  // 0.5 degrees down to the limit 0: the value moved, its integer part not.
  Scene::SetViewAngle(0.5f);
  Click("a -");
  EXPECT_FLOAT_EQ(Scene::GetViewAngle(), 0.0f);
  Scene::SetViewAngle(85.0f);
  Click("a +", true);
  EXPECT_NEAR(Scene::GetViewAngle(), 90.0f, 1e-4f);
  EXPECT_EQ(lines.Count("View angle = 90\n"), 1u);
  EXPECT_EQ(lines.Lines().size(), 2u);

  // The yaw is not bounded.
  Scene::SetYawAngle(350.0f);
  Click("Y +");
  EXPECT_NEAR(Scene::GetYawAngle(), 365.0f, 1e-3f);
}

// With cam_clip the current clip region's distance range bounds the
// altitude (widened by the free range), and the free angle range the angle.
TEST_F(CameraDialog, WithCamClipTheClipLimitsBoundAltitudeAndAngle) {
  Scene::eClippers& regions = Scene::Clippers();
  regions.Reset();
  for (int player = 0; player <= Scene::eClippers::kPlayers; ++player) {
    Scene::eClipper& region = regions.GetParams(static_cast<uint8_t>(player < Scene::eClippers::kPlayers ? player : 255));
    region.distance = tRange<float>(50.0f, 1000.0f);
    region.viewAngle = tRange<float>(0.0f, 90.0f);
  }
  clip_->SetInt(1);
  eCamera& camera = eCamera::Perspective();
  camera.SetDistance(995.0f);
  CoreTests::eConsoleLines lines({"con_debugs"});
  Click("Alt +");
  EXPECT_FLOAT_EQ(camera.GetDistance(), 1000.0f);
  Click("Alt +", true);
  EXPECT_FLOAT_EQ(camera.GetDistance(), 1000.0f);
  EXPECT_EQ(lines.Count("View alt = 1000\n"), 1u);
  EXPECT_EQ(lines.Lines().size(), 1u);
  Core::eConsoleVariable* free = Core::FindVariable("cam_viewAngleFree");
  CoreTests::eSavedVariable savedFree(*free);
  free->SetBool(true);
  const float high = Core::FindVariable("cam_viewAngleFreeMax")->GetFloat();
  Scene::SetViewAngle(high - 0.5f);
  Click("a +", true);
  EXPECT_NEAR(Scene::GetViewAngle(), high, 1e-3f);
  regions.Reset();
}

TEST_F(CameraDialog, OtherCommandsGoToTheDialogBase) {
  EXPECT_FALSE(dialog_->Step(11, false));
  EXPECT_FALSE(dialog_->Step(2, true));
  EXPECT_TRUE(dialog_->Step(eCameraDialog::kCommandYawUp, false));
}

}  // namespace
}  // namespace EditorTests
