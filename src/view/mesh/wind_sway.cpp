/*
 * Computes the sway vector from the wind amplitude, the game time and the object's placement.
 */
#include "view/mesh/wind_sway.h"

#include <cmath>

#include "core/game_time.h"
#include "view/services.h"

eWindSway ComputeWindSway(const Mat34& world, bool grouped) {
  float phase = 0.0f;
  if (!grouped) {
    const float dx = 10000.0f - world.T.x;
    const float dy = 10000.0f - world.T.y;
    phase = std::sin(0.01f * std::sqrt(dx * dx + dy * dy));
  }
  Vec3 direction;
  Mat3::Transform(direction, world, Vec3(0.4f, 0.91f, 0.0f));
  const float amplitude = View::SceneCalls().getWindSwayAmplitude();
  const float scale = grouped ? 1.0f : 0.005f;
  const float cycles = Core::MsToSeconds(Core::GetTime()) * 0.25f;
  eWindSway sway;
  sway.x = amplitude * direction.x * scale;
  sway.y = amplitude * direction.y * scale;
  // One cycle lasts four seconds: at 6 s, cycles is 1.5 and the fraction 0.5 gives half a turn.
  // Dropping whole turns keeps the angle small.
  sway.z = (cycles - std::floor(cycles) + phase) * 6.2831855f;
  sway.w = grouped ? 0.0f : 1.0f;
  return sway;
}
