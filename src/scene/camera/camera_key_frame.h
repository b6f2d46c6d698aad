// A camera view as the mission's camera paths keep it: the eye, the point
// looked at and the field of view (eState), and one key of a path
// (eKeyFrame), which adds the time from the start of the path, the easing
// into and out of the key, the tension of the curve through it and the
// tangents computed when the path starts to play (never saved).
//
// The key lives with the scene rather than with the paths because the
// scenario messages keep one of their own: the view they save before a
// message's path plays and return to afterwards.
//
// In a mission file a key is a reflected block:
//
//   {key001 {time 2.5} {position 0 -200 300} {look_at 0 0 0} {fov 57.3} {ease_to 0.5}}
//
// "time" is kept in milliseconds and written in seconds; "fov" is kept in
// radians and shown and written in degrees rounded to one decimal; "time",
// the eases and the tension are written only when they differ from a new
// key's.
//
// Main thread.
#pragma once

#include <cstdint>

#include "dda/server.h"
#include "math/vec3.h"

class eCamera;

namespace Helper::Camera {

struct eState {
  Vec3 position;
  Vec3 lookAt;
  float fov = 0.0f;  // radians
};

class eKeyFrame : public DDA::eServer, public eState {
 public:
  const char* GetServerName() const override { return "camera key"; }
  // "time", "position", "look_at", "fov", "ease_from", "ease_to", "tension".
  void DDA_Handle() override;
  // "( <seconds>s )".
  void GetText(SharedBuffer& text, DDA::eOperation* operation) override;

  // The camera's present view: the point looked at is its target, the eye
  // lies at its distance along its view and yaw angles; everything else as
  // in a new key.
  static eKeyFrame FromCamera(const eCamera& camera);

  int32_t time = 0;  // game time in milliseconds from the start of the path
  Vec3 positionTangent;
  Vec3 lookAtTangent;
  float fovTangent = 0.0f;
  float easeFrom = 0.0f;
  float easeTo = 0.0f;
  float tension = 1.0f;
};

// The field of view as written: degrees rounded half away from zero to one
// decimal; and back to radians.
float FovToDegrees(float radians);
float FovFromDegrees(float degrees);

}  // namespace Helper::Camera
