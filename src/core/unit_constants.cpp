/*
 * Derives the conversion factors from the base constants by a constexpr function, so the variables
 * are right before any dynamic initialiser reads them.
 */
#include "core/unit_constants.h"

namespace Core {
namespace {

struct eDerived {
  float secondsPerMs;
  float worldUnit;
  float gravity;
};

// One formula for both the constant initialisation and the recomputation.
constexpr eDerived Derive() {
  const float msPerSecond = static_cast<float>(MsPerSecond);
  // Gravity is divided by 1000 twice because its seconds are squared: 9.81 * 20 / 1,000,000 =
  // 0.0001962.
  return {1.0f / msPerSecond, 1.0f / UnitsPerMetre,
          GravityMetresPerSecond2 * UnitsPerMetre / (msPerSecond * msPerSecond)};
}

}  // namespace

constinit float SecondsPerMs = Derive().secondsPerMs;
constinit float WorldUnit = Derive().worldUnit;
constinit float Gravity = Derive().gravity;

void UpdateUnitConstants() {
  const eDerived derived = Derive();
  SecondsPerMs = derived.secondsPerMs;
  WorldUnit = derived.worldUnit;
  Gravity = derived.gravity;
}

}  // namespace Core
