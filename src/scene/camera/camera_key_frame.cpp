/*
 * Reads, writes and labels one key of a camera path, and makes a key from a camera's present view.
 * The key holds milliseconds and radians, and the conversions happen at the edge, in DDA_Handle
 * and GetText.
 */
#include "scene/camera/camera_key_frame.h"

#include <cmath>

#include "core/format.h"
#include "core/game_time.h"
#include "core/shared_buffer.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "render/camera.h"

namespace Helper::Camera {
namespace {

constexpr float kKeyEpsilon = 0.00001f;
constexpr float kHalfPi = 1.5707964f;

}  // namespace

// Rounded to one decimal: 1 radian is 57.29578 degrees and shows as 57.3, which converts back to
// about 1.00007. DDA_Handle compares before storing because of this loss.
float FovToDegrees(float radians) { return std::round(radians * 57.29578f * 10.0f) / 10.0f; }

float FovFromDegrees(float degrees) { return degrees * 0.017453292f; }

void eKeyFrame::DDA_Handle() {
  // Kept in milliseconds and radians, read and written as seconds and
  // degrees: a value read or set is taken back only when it differs from
  // the one shown, so a key read and written again keeps its own.
  float seconds = Core::MsToSeconds(time);
  const float secondsBefore = seconds;
  const DDA::eParamHints timeHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, time != 0);
  DDA::Parameter<float>("time", &seconds, &timeHints);
  if (seconds != secondsBefore) time = Core::SecondsToMs(seconds);

  DDA::Parameter<Vec3>("position", &position);
  DDA::Parameter<Vec3>("look_at", &lookAt);

  float degrees = FovToDegrees(fov);
  const float degreesBefore = degrees;
  DDA::Parameter<float>("fov", &degrees);
  if (degrees != degreesBefore) fov = FovFromDegrees(degrees);

  const DDA::eParamHints fromHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, std::fabs(easeFrom) >= kKeyEpsilon);
  DDA::Parameter<float>("ease_from", &easeFrom, &fromHints);
  const DDA::eParamHints toHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, std::fabs(easeTo) >= kKeyEpsilon);
  DDA::Parameter<float>("ease_to", &easeTo, &toHints);
  // Tension is measured against 1, where the two eases are measured against 0, so each hint
  // depends on a different neutral value.
  const DDA::eParamHints tensionHints =
      DDA::eParamHints(DDA::eParamHints::FlagWrite, std::fabs(tension - 1.0f) > kKeyEpsilon);
  DDA::Parameter<float>("tension", &tension, &tensionHints);
}

void eKeyFrame::GetText(SharedBuffer& text, DDA::eOperation*) {
  eFormat format("( %1%s )");
  format.AddFloat(Core::MsToSeconds(time));
  text.Assign(format.c_str());
}

// Rebuilds the eye from the target, the distance and two angles. A view angle of 0 makes pitch a
// quarter turn, so the eye is level with the target; a quarter turn makes pitch 0 and puts it
// straight above. Time, eases and tension keep their defaults.
eKeyFrame eKeyFrame::FromCamera(const eCamera& camera) {
  eKeyFrame key;
  const Vec3& target = camera.GetTarget();
  const float yaw = kHalfPi - camera.GetYawAngle();
  const float pitch = kHalfPi - camera.GetViewAngle();
  const float distance = camera.GetDistance();
  key.lookAt = target;
  key.position = Vec3(target.x + distance * std::cos(yaw) * std::sin(pitch),
                      target.y + distance * std::sin(yaw) * std::sin(pitch), target.z + distance * std::cos(pitch));
  key.fov = camera.GetFieldOfView();
  return key;
}

}  // namespace Helper::Camera
