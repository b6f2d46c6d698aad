/*
 * Moves six view values between the perspective camera and plain fields that DDA requests can read
 * and write. Capture and any request a field handled set pending_, and Apply does nothing without
 * it, so an untouched state leaves the camera alone. Writing the public fields directly does not
 * set pending_.
 */
#include "render/camera_state.h"

#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "render/camera.h"

namespace {

// Built on the first call and kept until the program ends, so the address given to DDA::Parameter
// stays valid.
const DDA::eParamHints& AngleHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints angle;
    angle.SetEditor(DDA::eParamHints::EditorSlider);
    return angle;
  }();
  return hints;
}

}  // namespace

void eCameraState::DDA_Handle() {
  DDA::Parameter<Vec2>("position", &position);
  DDA::Parameter<float>("altitude", &altitude);
  DDA::Parameter<float>("distance", &distance);
  DDA::Parameter<float>("viewAngle", &viewAngle, &AngleHints());
  DDA::Parameter<float>("yawAngle", &yawAngle);
  DDA::Parameter<float>("fov", &fov, &AngleHints());
  // A targeted request one of them served (a get, a set, a property read
  // from a file) leaves values to apply.
  if (const DDA::eRequest* request = DDA::CurrentRequest(); request && request->IsHandled()) pending_ = true;
}

void eCameraState::Capture() {
  const eCamera& camera = eCamera::Perspective();
  position = Vec2(camera.GetTarget().x, camera.GetTarget().y);
  altitude = camera.GetTarget().z;
  distance = camera.GetDistance();
  viewAngle = camera.GetViewAngle();
  yawAngle = camera.GetYawAngle();
  fov = camera.GetFieldOfView();
  pending_ = true;
}

void eCameraState::Apply(bool deferUpdate) {
  if (!pending_) return;
  eCamera& camera = eCamera::Perspective();
  // Puts the earlier lock state back instead of plainly unlocking, so a caller that had locked the
  // camera itself keeps its lock.
  const bool wasLocked = camera.IsLocked();
  camera.SetLocked(true);
  camera.SetPosition(Vec3(position.x, position.y, altitude));
  camera.SetDistance(distance);
  camera.SetViewAngle(viewAngle);
  camera.SetYawAngle(yawAngle);
  if (fov != 0.0f) camera.SetFieldOfView(fov);
  camera.SetLocked(wasLocked);
  pending_ = false;
  if (!deferUpdate) camera.Update("eCameraState.Apply");
}
