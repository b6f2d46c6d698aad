/*
 * Draws the chosen camera trajectory into the scene view and holds the view's shutter on while the
 * mode is current. OnFrame looks the path up by name and hands it to DrawCameraPath, which only
 * computes lines and passes each one to a callback. The callback sends key lines straight to the
 * render context and gathers the others in a line mesh, flushed once at the end. Activate saves
 * and restores the shutter through savedShutter_ and shutterKept_.
 */
#include "editor/mission/camera_manager.h"

#include <typeinfo>

#include "core/log_message.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/control/scene_view.h"
#include "math/vec3.h"
#include "mission/objects/camera_paths.h"
#include "scene/play_flag.h"
#include "view/line_mesh.h"
#include "view/shape_draw.h"

namespace SceneEditor {

namespace {

const eSceneControl::eRegistration s_cameraManagerRegistration(eCameraManager::kModeName,
                                                               []() -> eSceneControl* { return new eCameraManager(); });

// The scene view's shutter; false when there is no scene view or it has no
// shutter (the editor's own view has none until game control's view takes
// its place), said once.
bool ReadShutter(bool& on) {
  // A missing view returns before the warning, so it does not use up the one message.
  eSceneView* view = eSceneView::Instance();
  if (view == nullptr) return false;
  DDA::eValue value;
  // The read and the conversion to bool must both succeed; on false the caller must not use `on`.
  if (DDA::Get(*view, DDA::ePath(eCameraManager::kShutterProperty), value, &typeid(bool)) && value.Get(on)) return true;
  static bool said = false;
  if (!said) {
    said = true;
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "Camera manager: the scene view has no \"shutter/on\"; the shutter is left as it is\n";
  }
  return false;
}

void WriteShutter(bool on) {
  eSceneView* view = eSceneView::Instance();
  if (view == nullptr) return;
  DDA::eValue value;
  value.Set(on);
  (void)DDA::Set(*view, DDA::ePath(eCameraManager::kShutterProperty), value, &typeid(bool));
}

}  // namespace

void DrawCameraPath(const Helper::Camera::eTrajectory& path, int32_t chosenKey, const eCameraPathLine& line) {
  using Helper::Camera::eKeyFrame;
  using Helper::Camera::ePlayback;
  const size_t count = path.size();
  if (count == 0) return;
  // The sample counter runs across spans, so the colours keep alternating
  // over the whole path.
  size_t sample = 0;
  // A path with one key skips this loop and gets its line from the code below. Keys at 0 and 100
  // ms give samples at 0, 50 and 100; the counter then stands at 3, so the next span starts with
  // the other colour.
  for (size_t i = 0; i + 1 < count; ++i) {
    const eKeyFrame& key = *path[i];
    const eKeyFrame& next = *path[i + 1];
    (void)line(key.position, key.lookAt, eCameraManager::kKeyColour, true);
    Vec3 eye = key.position;
    Vec3 lookAt = key.lookAt;
    // In 64 bits: a time near the top of the range must not wrap round.
    for (int64_t time = key.time; time <= next.time; time += eCameraManager::kSampleMs, ++sample) {
      eKeyFrame state;
      (void)ePlayback::Evaluate(path, static_cast<int32_t>(time), state);
      // A refused eye line skips its look-at line too, and the return below also leaves out the
      // last key's line and the crosses.
      const bool fits = line(eye, state.position, eCameraManager::kEyeColours[sample % 2], false) &&
                        line(lookAt, state.lookAt, eCameraManager::kLookAtColours[sample % 2], false);
      // A full buffer takes nothing more; sampling on would only cost time.
      if (!fits) return;
      eye = state.position;
      lookAt = state.lookAt;
    }
  }
  const eKeyFrame& last = *path[count - 1];
  (void)line(last.position, last.lookAt, eCameraManager::kKeyColour, false);
  // The negative test comes first, so the cast only sees valid values; an index past the last key
  // marks nothing.
  if (chosenKey < 0 || static_cast<size_t>(chosenKey) >= count) return;
  eKeyFrame state;
  (void)ePlayback::Evaluate(path, path[static_cast<size_t>(chosenKey)]->time, state);
  for (const Vec3& centre : {state.position, state.lookAt}) {
    // The three low bits of `signs` pick a corner: 1 gives the offset (-10, 10, 10), and the line
    // runs through the centre to the opposite corner.
    for (int signs = 0; signs < 8; ++signs) {
      const Vec3 offset((signs & 1) ? -eCameraManager::kCrossHalfSize : eCameraManager::kCrossHalfSize,
                        (signs & 2) ? -eCameraManager::kCrossHalfSize : eCameraManager::kCrossHalfSize,
                        (signs & 4) ? -eCameraManager::kCrossHalfSize : eCameraManager::kCrossHalfSize);
      const Vec3 from(centre.x + offset.x, centre.y + offset.y, centre.z + offset.z);
      const Vec3 to(centre.x - offset.x, centre.y - offset.y, centre.z - offset.z);
      (void)line(from, to, eCameraManager::kChosenColour, false);
    }
  }
}

eCameraManager::eCameraManager() = default;

eCameraManager::~eCameraManager() = default;

void eCameraManager::Activate(bool active) {
  eSceneEditor::Activate(active);
  if (active) {
    bool on = false;
    shutterKept_ = ReadShutter(on);
    // Without a value read there is nothing to restore, so the shutter is not touched now or on
    // deactivation.
    if (!shutterKept_) return;
    savedShutter_ = on;
    WriteShutter(true);
  } else if (shutterKept_) {
    shutterKept_ = false;
    WriteShutter(savedShutter_);
  }
}

Helper::Camera::eTrajectory* eCameraManager::GetCurrentPath() const {
  if (currentPath_.IsEmpty()) return nullptr;
  return Helper::Camera::Trajectories().Find(currentPath_);
}

void eCameraManager::OnFrame(Render::eContext& context) {
  eSceneEditor::OnFrame(context);
  // The base class has had its frame by now; only the path drawing stops during play.
  if (Scene::IsPlayRunning()) return;
  const Helper::Camera::eTrajectory* path = GetCurrentPath();
  if (path == nullptr || path->empty()) return;
  // Made at the first drawing: the mode may be made before the device.
  if (!lines_) lines_ = tRef<eLineMesh>(new eLineMesh(kPathLineCapacity, kPathLayer), kAdoptRef);
  // The result of AddLine travels back as "fits" and ends the sampling when the mesh is full;
  // direct lines do not count against its capacity.
  DrawCameraPath(*path, chosenKey_, [&](const Vec3& from, const Vec3& to, uint32_t argb, bool direct) {
    if (!direct) return lines_->AddLine(from, to, argb);
    Render::DrawLine(context, from, to, argb, kPathLayer);
    return true;
  });
  lines_->Flush(context);
}

}  // namespace SceneEditor
