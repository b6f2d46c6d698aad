/*
 * Builds a small panel of buttons from a table and turns each press into one step of a camera
 * value. A notification reaches OnNotify, which passes its command and the CTRL state to Step;
 * Step chooses the size and sign and goes through StepCameraValue for the distance and the two
 * angles, or through StepFieldOfView, which does its own limiting and camera update. The dialog
 * keeps no copy of a value: a step starts from what the camera reports at that moment, so changes
 * made elsewhere are not undone.
 */
#include "editor/camera/camera_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log_message.h"
#include "core/string_helpers.h"
#include "device/key_code.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_cameraDialog(eCameraDialog::kDialogName, []() -> eDialog* {
  auto* dialog = new eCameraDialog();
  dialog->SetName(eCameraDialog::kDialogName);
  return dialog;
});

constexpr float kCameraDegreesToRadians = 0.017453292f;
constexpr float kCameraRadiansToDegrees = 57.29578f;

struct eCameraButtonDesc {
  const char* caption;
  int32_t x;  // negative: from the right edge (W + x)
  int32_t y;  // negative: from the bottom edge (H + y)
  int32_t width;
  int32_t command;
};
constexpr eCameraButtonDesc kCameraButtons[] = {
    {"Alt +", 35, 0, 35, eCameraDialog::kCommandAltitudeUp},
    {"Alt -", 35, 23, 35, eCameraDialog::kCommandAltitudeDown},
    {"a -", 0, 14, 30, eCameraDialog::kCommandAngleDown},
    {"a +", 75, 14, 30, eCameraDialog::kCommandAngleUp},
    {"Y +", 10, 46, 30, eCameraDialog::kCommandYawUp},
    {"Y -", -40, 46, 30, eCameraDialog::kCommandYawDown},
    {"F +", 10, -18, 30, eCameraDialog::kCommandFovUp},
    {"F -", -40, -18, 30, eCameraDialog::kCommandFovDown},
};

// Wraps the member getter in a free function, so that StepCameraValue can take it like the scene's
// own getters.
float CameraDistance() { return eCamera::Perspective().GetDistance(); }

// Sets value + step through the setter and logs the value read back when
// its integer part moved.
template <class Get, class Set>
void StepCameraValue(const char* label, float step, Get get, Set set) {
  const float before = get();
  set(before + step);
  // Read back rather than computed, because the setter may have limited the value.
  const float after = get();
  // Truncation goes towards zero, so a step from -0.5 to 0.5 counts as no change and logs nothing,
  // while 9.5 to 10.5 is logged.
  if (std::trunc(before) == std::trunc(after)) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << label << Core::FloatToString(after) << "\n";
}

void StepFieldOfView(float degrees) {
  eCamera& camera = eCamera::Perspective();
  const float current = camera.GetFieldOfView();
  // The step comes in degrees, the camera holds radians. From 115 degrees a step of +10 stops at
  // 120.
  const float wanted = std::clamp(current + degrees * kCameraDegreesToRadians, eCameraDialog::kMinFov, eCameraDialog::kMaxFov);
  // At a bound the clamp returns the current value, so a repeating button neither updates the
  // camera nor fills the log.
  if (std::fabs(wanted - current) <= 0.00001f) return;
  camera.SetFieldOfView(wanted);
  camera.Update("camera dialog");
  Core::eLogMessage(Core::eLogMessage::Debug) << "FOV = " << Core::FloatToString(wanted * kCameraRadiansToDegrees) << "\n";
}

}  // namespace

void eCameraDialog::Create() {
  eDialog::Create();
  Resize(kWidth, kHeight);
  for (const eCameraButtonDesc& desc : kCameraButtons) {
    // With a width of 105, x = -40 gives 65; with a height of 87, y = -18 gives 69, so an 18 high
    // button ends exactly at the bottom edge.
    const int32_t x = desc.x < 0 ? kWidth + desc.x : desc.x;
    const int32_t y = desc.y < 0 ? kHeight + desc.y : desc.y;
    eTextAutobutton* button = GUI::CreateTextAutoButton(this, desc.caption, tPoint2<int>(x, y));
    button->SetSize(desc.width, kButtonHeight);
    button->MapNotify(this, 3, desc.command);
  }
}

void eCameraDialog::OnNotify(eNotifyInfo& info) {
  if (Step(info.command, (GUI::GetKeyModifiers() & Device::Input::kCtrl) != 0)) return;
  eDialog::OnNotify(info);
}

bool eCameraDialog::Step(int32_t command, bool ctrl) {
  switch (command) {
    case kCommandAltitudeUp:
    case kCommandAltitudeDown: {
      const float step = (ctrl ? 100.0f : 10.0f) * (command == kCommandAltitudeUp ? 1.0f : -1.0f);
      StepCameraValue("View alt = ", step, &CameraDistance, &Scene::SetCameraDistance);
      return true;
    }
    case kCommandAngleUp:
    case kCommandAngleDown: {
      const float step = (ctrl ? 10.0f : 1.0f) * (command == kCommandAngleUp ? 1.0f : -1.0f);
      StepCameraValue("View angle = ", step, &Scene::GetViewAngle, &Scene::SetViewAngle);
      return true;
    }
    case kCommandYawUp:
    case kCommandYawDown: {
      const float step = (ctrl ? 1.0f : 15.0f) * (command == kCommandYawUp ? 1.0f : -1.0f);
      StepCameraValue("Yaw angle = ", step, &Scene::GetYawAngle, &Scene::SetYawAngle);
      return true;
    }
    case kCommandFovUp:
    case kCommandFovDown:
      StepFieldOfView((ctrl ? 1.0f : 10.0f) * (command == kCommandFovUp ? 1.0f : -1.0f));
      return true;
    default:
      return false;
  }
}

}  // namespace SceneEditor
