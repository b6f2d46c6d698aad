// A snapshot of the scene camera that scene files and the editor's camera
// tools save and restore through its reflected properties: the target, the
// distance, the two angles and the field of view. Capture takes the
// perspective camera's values; Apply puts them back with one update.
#pragma once

#include "dda/server.h"
#include "math/vec2.h"

class eCameraState : public DDA::eServer {
 public:
  eCameraState() = default;

  const char* GetServerName() const override { return "eCameraState"; }
  // position, altitude, distance, viewAngle, yawAngle, fov; any targeted
  // request they serve makes the state pending.
  void DDA_Handle() override;

  // The perspective camera's target, distance, angles and field of view;
  // pending afterwards.
  void Capture();
  // When pending: the values into the perspective camera (a field of view of
  // 0 keeps the camera's own), one update unless deferred, no longer
  // pending. The camera stays locked while the values go in, so that they
  // make one update, not five.
  void Apply(bool deferUpdate);

  bool IsPending() const { return pending_; }

  Vec2 position;
  float altitude = 0.0f;
  float distance = 0.0f;
  float viewAngle = 0.0f;  // radians
  float yawAngle = 0.0f;   // radians
  float fov = 0.0f;        // radians; 0 keeps the camera's own

 private:
  bool pending_ = false;
};
