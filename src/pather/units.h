// The data files' units and the engine's: files give metres, seconds, km/h,
// m/s, m/s², degrees and degrees per second; the engine works in world units
// (20 to the metre), milliseconds and radians. Readers convert with the To
// forms on reading and writers back with the From forms.
#pragma once

#include <numbers>

namespace Pather::Units {

inline constexpr float kUnitsPerMetre = 20.0f;
inline constexpr float kMsPerSecond = 1000.0f;

constexpr float MetresToUnits(float metres) { return metres * kUnitsPerMetre; }
constexpr float UnitsToMetres(float units) { return units / kUnitsPerMetre; }
constexpr float SecondsToMs(float seconds) { return seconds * kMsPerSecond; }
constexpr float MsToSeconds(float ms) { return ms / kMsPerSecond; }
// Speeds in world units per millisecond.
constexpr float KmhToUnitsPerMs(float kmh) { return kmh * 20000.0f / 3600000.0f; }
constexpr float UnitsPerMsToKmh(float speed) { return speed * 3600000.0f / 20000.0f; }
constexpr float MpsToUnitsPerMs(float mps) { return mps * 0.02f; }
constexpr float UnitsPerMsToMps(float speed) { return speed / 0.02f; }
// Accelerations in world units per millisecond squared.
constexpr float Mps2ToUnitsPerMs2(float mps2) { return mps2 * 0.00002f; }
constexpr float UnitsPerMs2ToMps2(float accel) { return accel / 0.00002f; }
constexpr float DegreesToRadians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }
constexpr float RadiansToDegrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }
// Turn rates in radians per millisecond.
constexpr float DegPerSecondToRadPerMs(float rate) { return rate * std::numbers::pi_v<float> / 180000.0f; }
constexpr float RadPerMsToDegPerSecond(float rate) { return rate * 180000.0f / std::numbers::pi_v<float>; }

}  // namespace Pather::Units
