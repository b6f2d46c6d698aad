/*
 * Runs a table of conversion pairs through one loop: each row gives a file value, the expected
 * engine value and the functions for both directions.
 */
#include "pather/units.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace Pather::Units;

// Each file unit read into the engine's and written back: the reader's value
// and the writer's round trip.
TEST(PatherUnits, ReadAndWriteBack) {
  struct Case {
    const char* name;
    float file, engine;
    float (*to)(float);
    float (*from)(float);
  };
  // 2.5 metres for 50 units means 20 units a metre. So 72 km/h is 20 m/s, or 400 units a second,
  // or 0.4 a millisecond.
  const Case cases[] = {
      {"metres", 2.5f, 50.0f, MetresToUnits, UnitsToMetres},
      {"seconds", 0.25f, 250.0f, SecondsToMs, MsToSeconds},
      {"km/h", 72.0f, 0.4f, KmhToUnitsPerMs, UnitsPerMsToKmh},
      {"m/s", 5.0f, 0.1f, MpsToUnitsPerMs, UnitsPerMsToMps},
      {"m/s2", 9.8f, 0.000196f, Mps2ToUnitsPerMs2, UnitsPerMs2ToMps2},
      {"degrees", 90.0f, std::numbers::pi_v<float> / 2, DegreesToRadians, RadiansToDegrees},
      {"degrees/s", 180.0f, std::numbers::pi_v<float> / 1000, DegPerSecondToRadPerMs, RadPerMsToDegPerSecond},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.to(c.file), c.engine, 1e-6f * (1 + c.engine)) << c.name;
    EXPECT_NEAR(c.from(c.to(c.file)), c.file, 1e-4f * (1 + c.file)) << c.name;
  }
}

}  // namespace
