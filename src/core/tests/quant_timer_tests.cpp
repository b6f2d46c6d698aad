/*
 * Checks that a quant timer, started with a length in seconds, reports once that its due time in
 * game milliseconds has come.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/quant_timer.h"
#include "testsupport/core/state_guards.h"

namespace {

// Timers against the program's game time, which is put back afterwards.
class QuantTimer : public ::testing::Test {
 protected:
  static void SetNow(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  CoreTests::eQuantControlState savedTime;
};

TEST_F(QuantTimer, RunsUntilItsDueTimePasses) {
  SetNow(1000);
  eQuantTimer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.Passed());
  timer.Start(0.3f);
  EXPECT_EQ(timer.Due(), 1300);
  EXPECT_TRUE(timer.IsRunning());
  SetNow(1299);
  EXPECT_FALSE(timer.Passed());
  // The due time is 1000 + 300 = 1300 and counts as passed at exactly that value. The first true
  // answer also stops the timer.
  SetNow(1300);
  EXPECT_TRUE(timer.Passed());
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.Passed());

  timer.Start(1.0f);
  timer.Stop();
  SetNow(5000);
  EXPECT_FALSE(timer.Passed());
}

}  // namespace
