/*
 * Checks that the float unit factors are set by UpdateUnitConstants, while time conversion works
 * without them.
 */
#include <gtest/gtest.h>

#include "core/game_time.h"
#include "core/unit_constants.h"

namespace {

TEST(UnitConstants, RecomputationDerivesTheFactorsFromTheBaseUnits) {
  // Zero would remain in a factor that the recomputation failed to set.
  Core::SecondsPerMs = 0.0f;
  Core::WorldUnit = 0.0f;
  Core::Gravity = 0.0f;
  EXPECT_EQ(Core::MsToSeconds(1500), 1.5f);  // times are not converted with the float factor
  Core::UpdateUnitConstants();
  EXPECT_EQ(Core::SecondsPerMs, 0.001f);
  EXPECT_EQ(Core::WorldUnit, 0.05f);
  EXPECT_FLOAT_EQ(Core::Gravity, 0.0001962f);
  EXPECT_FLOAT_EQ(Core::MsToSeconds(1500), 1.5f);
}

}  // namespace
