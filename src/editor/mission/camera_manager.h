// The mission editor's camera path mode ("camera_manager"): draws the path
// being edited into the scene view, and turns the view's shutter on while it
// is the current mode (the kept value comes back when it stops being so).
//
// The drawing of a path with keys k0 .. kn:
// - a green line (kKeyColour) from each key's eye to the point it looks at;
// - the eye's and the look-at point's course between two keys, sampled every
//   50 ms of path time from the first key's time up to and including the
//   next key's; each sample adds one line from the previous sample's eye and
//   one from the previous look-at point. The eye lines alternate between
//   kEyeColours, the look-at lines between kLookAtColours, sample by sample
//   from the first key across the whole path;
// - when a key is chosen, white crosses (the four space diagonals of a cube
//   of half-size 10) on the eye and the look-at point at its time.
// Nothing is drawn while the mission is simulated.
//
// The bar ("se_camera_manager", camera_manager_bar.h) sets the current path
// and the chosen key.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/tag.h"
#include "editor/control/scene_editor.h"
#include "platform/counted_ref.h"

class eLineMesh;
struct Vec3;

namespace Helper::Camera {
class eTrajectory;
}

namespace SceneEditor {

// Receives one line of a path's drawing; `direct` for the key lines drawn
// straight into the frame rather than into the path lines. False when no
// more lines fit: the sampling stops there.
using eCameraPathLine = std::function<bool(const Vec3& from, const Vec3& to, uint32_t argb, bool direct)>;

// The lines of the path as the mode draws them (the path's tangents must be
// prepared). `chosenKey` -1 marks no key.
void DrawCameraPath(const Helper::Camera::eTrajectory& path, int32_t chosenKey, const eCameraPathLine& line);

class eCameraManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "camera_manager";
  static constexpr uint32_t kKeyColour = 0xFF00FF00;
  static constexpr uint32_t kEyeColours[2] = {0xFF0000F0, 0xFF00FFFF};
  static constexpr uint32_t kLookAtColours[2] = {0xFFFFFF00, 0xFF7F7F00};
  static constexpr uint32_t kChosenColour = 0xFFFFFFFF;
  static constexpr int32_t kSampleMs = 50;
  static constexpr float kCrossHalfSize = 10.0f;
  static constexpr int32_t kPathLineCapacity = 20000;
  static constexpr int32_t kPathLayer = 18;
  static constexpr const char* kShutterProperty = "shutter/on";

  eCameraManager();
  ~eCameraManager() override;

  // On: the scene view's shutter kept and turned on; off: the kept value
  // back.
  void Activate(bool active) override;
  void OnFrame(Render::eContext& context) override;

  // The trajectory named by the current path; null when the name is empty
  // or unknown.
  Helper::Camera::eTrajectory* GetCurrentPath() const;
  const eTag& GetCurrentPathName() const { return currentPath_; }
  void SetCurrentPathName(const eTag& name) { currentPath_ = name; }
  int32_t GetChosenKey() const { return chosenKey_; }
  void SetChosenKey(int32_t index) { chosenKey_ = index; }
  bool GetSavedShutter() const { return savedShutter_; }

 private:
  eTag currentPath_;
  int32_t chosenKey_ = -1;
  tRef<eLineMesh> lines_;
  bool savedShutter_ = false;
  bool shutterKept_ = false;
};

}  // namespace SceneEditor
