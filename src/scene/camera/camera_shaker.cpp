/*
 * Turns requests for a shake into a brief jolt of the scene camera. Shake decides whether the
 * event counts and sets the deadline, duration and amplitude; Update, run from the after-quant
 * event, derives a random offset and roll from them; Apply lays both over the target the caller
 * wants. An end time of 0 marks the idle state, which Reset restores when a world comes or goes
 * and when a shake runs out.
 */
#include "scene/camera/camera_shaker.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "scene/id_registries.h"

namespace Scene {
namespace {

Core::eConsoleVariable s_cameraShake("cam_shake", 1);

constexpr float kUnitsPerMetre = 20.0f;
constexpr float kFarthest = 100.0f * kUnitsPerMetre;
constexpr float kNearForWeak = 15.0f * kUnitsPerMetre;
constexpr float kStrongStrength = 3.0f;
constexpr float kMaxAmplitude = 1.5f * kUnitsPerMetre;
constexpr float kRollDegreesPerUnit = 0.05f;
constexpr float kPi = 3.14159265358979f;

// Made at start-up, so it hears the first world's events.
const bool g_shakerMade = (CameraShaker(), true);

}  // namespace

eCameraShaker::eCameraShaker() {
  Subscribe(kEventWorldSetup);
  Subscribe(kEventWorldDestroyed);
  Subscribe(eQuantControl::kEventAfterQuant);
}

eCameraShaker::~eCameraShaker() = default;

eCameraShaker& CameraShaker() {
  static eCameraShaker shaker;
  return shaker;
}

void eCameraShaker::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldSetup || event.id == kEventWorldDestroyed) {
    Reset();
  } else if (event.id == eQuantControl::kEventAfterQuant) {
    Update();
  }
}

void eCameraShaker::Reset() {
  offset_ = Vec3();
  amplitude_ = 0.0f;
  endTime_ = 0;
  duration_ = 0.0f;
  roll_ = 0.0f;
}

void eCameraShaker::Shake(const Vec3& point, float strength) {
  const float r = Core::RandomUnit();
  if (s_cameraShake.GetInt() == 0) return;
  const eCamera& camera = eCamera::Perspective();
  Vec3 projected;
  ProjectPoint(projected, point, camera.GetViewProjection());
  // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison, is
  // rejected as well.
  if (!(projected.x >= -1.0f && projected.x <= 1.0f && projected.y >= -1.0f && projected.y <= 1.0f &&
        projected.z >= 0.0f && projected.z <= 1.0f)) {
    return;
  }
  const float distance = std::sqrt(Vec3::DistanceSquared(point, camera.GetEye()));
  if (distance > kFarthest) return;
  if (strength < kStrongStrength && distance > kNearForWeak) return;
  duration_ = 0.7f + 0.3f * r;
  endTime_ = Core::DeadlineAfter(static_cast<int32_t>(duration_ * 1000.0f));
  // A strength of 3 adds 9 units; the sum stops at 30.
  amplitude_ = std::min(amplitude_ + 3.0f * strength, kMaxAmplitude);
}

void eCameraShaker::Update() {
  if (endTime_ == 0) return;
  // Subtracting as unsigned keeps the difference right when the clock wraps; read as signed, it is
  // negative once the deadline has passed.
  const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(endTime_) - static_cast<uint32_t>(Core::GetTime()));
  if (left <= 0) {
    Reset();
    return;
  }
  // The draws come from a copy of the shared generator's state.
  eRandom scratch = *Core::g_CurrentRandom;
  eRandom* const shared = Core::g_CurrentRandom;
  // Redirects the draws below to the scratch copy. The pointer must be put back before the
  // function returns, since the copy dies with it.
  Core::g_CurrentRandom = &scratch;
  Vec3 direction;
  direction.z = Core::RandomSigned();
  direction.y = Core::RandomSigned();
  direction.x = Core::RandomSigned();
  const float remaining = Core::MsToSeconds(left);
  // Fades a local value and leaves amplitude_ at its peak: 9 units with 0.4 s of 0.8 s left gives
  // 4.5.
  const float amplitude = duration_ > 0.0f ? amplitude_ * (remaining / duration_) : 0.0f;
  const float length = Core::RandomUnit() * amplitude;
  const float lengthSquared = direction.LengthSquared();
  // A zero vector has no direction to scale, so the offset then goes straight up.
  if (lengthSquared > 0.0f) {
    offset_.SetScaled(direction, length / std::sqrt(lengthSquared));
  } else {
    offset_ = Vec3(0.0f, 0.0f, length);
  }
  roll_ = Core::RandomSigned() * amplitude * kRollDegreesPerUnit * kPi / 180.0f;
  Core::g_CurrentRandom = shared;
}

void eCameraShaker::Apply(const Vec3& target) {
  eCamera& camera = eCamera::Perspective();
  if (Core::GetQuantControl().IsPaused()) {
    camera.SetPosition(target);
    return;
  }
  Vec3 displaced = target;
  displaced.Add(offset_);
  camera.SetPosition(displaced);
  camera.SetLookAt(camera.GetEye(), camera.GetTarget(), roll_, true);
}

}  // namespace Scene
