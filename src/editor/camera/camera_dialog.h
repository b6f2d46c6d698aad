// The camera panel "camera_dialog": eight auto-repeating buttons that step
// the scene camera's altitude (its distance from the target point), view
// angle, yaw and field of view. The view bar places it in its " Camera "
// group.
//
// Each command reads the value, sets value + step through the scene's
// camera setters (which hold the distance and the view angle within the
// clip limits while `cam_clip` is set, else the distance at 1 or more and
// the angle within 0 .. 90; the yaw is free) and reads it back. A debug
// line "View alt = ", "View angle = " or "Yaw angle = " with the new value
// ("%g") is logged only when the integer part changed, so a press at a
// limit says nothing. The field of view is held within 10 .. 120 degrees;
// a change of 0.00001 rad or less does nothing, else the camera is
// recomputed and "FOV = <degrees>" logged.
//
// CTRL, read when the command arrives, makes the altitude and angle steps
// ten times coarser and the yaw and field-of-view steps finer.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/dialog.h"

namespace SceneEditor {

class eCameraDialog : public eDialog {
 public:
  static constexpr const char* kDialogName = "camera_dialog";
  static constexpr int32_t kWidth = 105;
  static constexpr int32_t kHeight = 87;
  static constexpr int32_t kButtonHeight = 18;
  // Commands.
  static constexpr int32_t kCommandAltitudeUp = 3;
  static constexpr int32_t kCommandAltitudeDown = 4;
  static constexpr int32_t kCommandYawDown = 5;
  static constexpr int32_t kCommandYawUp = 6;
  static constexpr int32_t kCommandAngleUp = 7;
  static constexpr int32_t kCommandAngleDown = 8;
  static constexpr int32_t kCommandFovUp = 9;
  static constexpr int32_t kCommandFovDown = 10;
  // The field of view's bounds in radians (10 and 120 degrees).
  static constexpr float kMinFov = 0.17453292f;
  static constexpr float kMaxFov = 2.0943952f;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // One step of the command as with or without CTRL; false for a command
  // that is not the dialog's.
  bool Step(int32_t command, bool ctrl);
};

}  // namespace SceneEditor
