/*
 * Checks the clock functions against a fake counter set by hand, then the real counter for order
 * alone.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace {

TEST(Clock, FakeCounterDrivesProcessTimeAndTicks) {
  TestSupport::eFakeClock clock;
  clock.SetMs(3723500);
  EXPECT_EQ(Platform::ProcessMilliseconds(), 3723500);
  EXPECT_EQ(Platform::GetTickCount(), 3723500u);
  // Frequency / 1000 is the counts per millisecond, so the quotient is milliseconds again.
  EXPECT_EQ(Platform::QueryPerformanceCounter() / (Platform::QueryPerformanceFrequency() / 1000), 3723500);
}

TEST(Clock, RealCounterIsMonotonic) {
  // Two reads in a row may be equal.
  const int64_t a = Platform::QueryPerformanceCounter();
  const int64_t b = Platform::QueryPerformanceCounter();
  EXPECT_LE(a, b);
  EXPECT_GE(Platform::ProcessMilliseconds(), 0);
}

}  // namespace
