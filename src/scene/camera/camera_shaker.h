// The camera shaker: explosions and the like near the player's view shake
// the scene camera for a moment. Damage code asks for a shake at a world
// point with a strength; every quant the shaker draws a fresh displacement
// and roll that fade out over the shake's duration; the scene view's camera
// update points the camera at its wanted target through Apply, displaced
// and rolled. `cam_shake` 0 stops new shakes.
//
// The shake is cosmetic, so it must not change the simulation: Shake draws
// its one number from the simulation's generator whether it shakes or not
// (so the draws do not depend on a display switch), and Update draws from a
// scratch copy of the generator, leaving the shared sequence as it was.
//
// One program-wide instance, reset at each world set-up and destruction
// (events 1008, 1010), updated every quant (1023). Main thread.
#pragma once

#include <cstdint>

#include "core/eventable.h"
#include "math/vec3.h"

namespace Scene {

class eCameraShaker : public eEventable {
 public:
  eCameraShaker();
  ~eCameraShaker() override;

  void HandleEvent(eEvent& event) override;

  // Everything 0: no shake runs.
  void Reset();
  // A shake for an event of the strength at the point: only where the point
  // is on screen, within 100 m of the eye, and within 15 m unless the
  // strength is at least 3. It restarts the timing and adds to the
  // amplitude left, up to 1.5 m.
  void Shake(const Vec3& point, float strength);
  // One quant: a new displacement and roll, fading linearly to the end.
  void Update();
  // Points the scene camera at the target, displaced and rolled; while the
  // game is paused, at the target itself.
  void Apply(const Vec3& target);

  const Vec3& GetOffset() const { return offset_; }
  float GetAmplitude() const { return amplitude_; }
  int32_t GetEndTime() const { return endTime_; }
  float GetDuration() const { return duration_; }
  float GetRoll() const { return roll_; }

 private:
  Vec3 offset_;             // world units
  float amplitude_ = 0.0f;  // world units
  int32_t endTime_ = 0;     // game milliseconds; 0: no shake
  float duration_ = 0.0f;   // seconds
  float roll_ = 0.0f;       // radians
};

eCameraShaker& CameraShaker();

}  // namespace Scene
