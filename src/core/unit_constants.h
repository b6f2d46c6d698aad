// The program's units: game time in milliseconds, lengths in world units (20
// to the metre). The base constants are fixed; the derived conversion factors
// are computed from them once during static initialisation (they hold their
// values before any code of the program runs) and again by
// Core::UpdateUnitConstants, which start-up calls. Everything else reads them
// directly.
#pragma once

#include <cstdint>

namespace Core {

// Base constants.
//
// The nominal length of a simulation quant in milliseconds, from which the
// per-quant conversions are derived. The step that each quant really adds to
// the game time follows the quant thread's period and is
// eQuantControl::GetQuantStep.
inline constexpr int32_t QuantLength = 20;
inline constexpr int32_t MsPerSecond = 1000;
// World units in one metre.
inline constexpr float UnitsPerMetre = 20.0f;
// Gravity in metres per second squared.
inline constexpr float GravityMetresPerSecond2 = 9.81f;

// Derived constants.
//
// Seconds in one millisecond (1/1000) in single precision.
// (Core::MsToSeconds divides by MsPerSecond instead: a time converted with
// this factor does not read back to the same millisecond.)
extern constinit float SecondsPerMs;
// The length of one world unit in metres (0.05).
extern constinit float WorldUnit;
// Gravity in world units per millisecond squared (0.0001962).
extern constinit float Gravity;

// Recomputes the derived constants from the base constants.
void UpdateUnitConstants();

}  // namespace Core
