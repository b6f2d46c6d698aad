#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "testsupport/core/state_guards.h"

namespace {

// The program's quant control holds the game time of the conversions below;
// periods draw from the current generator. Both are put back afterwards.
class GameTime : public ::testing::Test {
 protected:
  void SetNow(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  CoreTests::eQuantControlState savedTime;
  CoreTests::eRandomState savedGenerators;
};

TEST_F(GameTime, SecondsBecomeMillisecondsTruncatedTowardZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float seconds;
    int32_t ms;
  } cases[] = {{0.0015f, 1},
               {-0.0015f, -1},
               {0.0f, 0},
               {1.5f, 1500},
               {-2.25f, -2250},
               {0.0019f, 1},
               {-0.0019f, -1},
               {0.29f, 290},
               {-0.29f, -290},
               {0.001f, 1},
               {1e12f, Core::TimeInfinity},
               {-1e12f, INT32_MIN},
               {2400.0007f, 2400000},  // 2400000.73 ms: a fraction the float holds
               {-2400.0007f, -2400000},
               {2400.001f, 2400001},
               {nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(Core::SecondsToMs(c.seconds), c.ms) << c.seconds;

  EXPECT_EQ(Core::MsToSeconds(1), 0.001f);  // the factor holds before any start-up step
  EXPECT_FLOAT_EQ(Core::MsToSeconds(-2250), -2.25f);
}

TEST_F(GameTime, MillisecondsWrittenAsSecondsReadBackUnchanged) {
  for (int32_t ms = -100000; ms <= 100000; ++ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(Core::MsToSeconds(ms)));
    ASSERT_EQ(Core::SecondsToMs(std::strtof(text, nullptr)), ms) << text;
  }
}

// Saving writes MsToSeconds of a time, loading reads SecondsToMs of the
// float. Where a float step of the seconds is under half a millisecond (below
// 16,384 s) the ms come back; beyond, the float written after a load is the
// one written before, so saving a loaded game again gives the same bytes.
TEST_F(GameTime, SecondsWrittenReadAndWrittenAgainKeepTheirBytes) {
  constexpr int64_t kExactBelow = 16384000;
  const auto bits = [](float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  // What goes wrong with the ms, or nothing.
  const auto fault = [&](int32_t ms) -> std::string {
    const float written = Core::MsToSeconds(ms);
    const int32_t read = Core::SecondsToMs(written);
    if (bits(Core::MsToSeconds(read)) != bits(written)) return std::to_string(ms) + " writes other bytes when loaded";
    if (std::abs(static_cast<int64_t>(ms)) < kExactBelow && read != ms) {
      return std::to_string(ms) + " reads back as " + std::to_string(read);
    }
    return "";
  };
  const int32_t table[] = {0,        1,         999,        1000,        16777215,   16777217,
                           1 << 30,  INT32_MAX, INT32_MIN,  -1,          -16777217,  16383999,
                           5633624,  9876543,   123456789,  -987654321,  2000000011, 86400000};
  for (const int32_t ms : table) EXPECT_EQ(fault(ms), "");
  // And a sweep over the whole range from a fixed seed: the first fault and
  // how many.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  std::string first;
  int faults = 0;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::string found = fault(static_cast<int32_t>(state >> 32));
    if (found.empty()) continue;
    if (faults++ == 0) first = found;
  }
  EXPECT_EQ(faults, 0) << first;
}

TEST_F(GameTime, DeadlinesAndPeriodsFollowTheGameTime) {
  SetNow(500);
  int32_t deadline = 0;
  Core::SetDeadline(&deadline, 1.5f);
  EXPECT_EQ(deadline, 2000);
  EXPECT_EQ(Core::GetTime(), 500);

  // The first call fires at once and draws the phase from the current generator.
  SetNow(1000);
  const eRandom before = *Core::g_CurrentRandom;
  eRandom expected = before;
  const int32_t phase = static_cast<int32_t>(expected.Next() / 16777216.0 * 100);
  int32_t due = 0;
  EXPECT_TRUE(Core::CheckPeriod(&due, 100));
  EXPECT_EQ(due, 1000 + phase);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), before.GetCount() + 1);

  due = 1100;
  SetNow(1099);
  EXPECT_FALSE(Core::CheckPeriod(&due, 100));
  SetNow(1350);  // late: fires until it has caught up
  EXPECT_TRUE(Core::CheckPeriod(&due, 100));
  EXPECT_TRUE(Core::CheckPeriod(&due, 100));
  EXPECT_TRUE(Core::CheckPeriod(&due, 100));
  EXPECT_FALSE(Core::CheckPeriod(&due, 100));
  EXPECT_EQ(due, 1400);

  due = 0;
  EXPECT_TRUE(Core::CheckPeriod(&due, 0));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Core::CheckPeriod(&due, 0));
}

TEST_F(GameTime, ADeadlinePassesOnceWhenReachedAndIsCleared) {
  struct Case {
    int32_t deadline, now;
    bool passed;
    int32_t after;
  };
  const Case cases[] = {
      {0, 5000, false, 0},              // unset
      {2000, 1999, false, 2000},        // not yet
      {2000, 2000, true, 0},            // reached
      {2000, 2600, true, 0},            // late
      {-1000, 0, true, 0},              // set before the scene's start
      {INT32_MAX, INT32_MIN, true, 0},  // across the wrap of the game time
      {INT32_MIN, INT32_MAX, false, INT32_MIN},
  };
  for (const Case& c : cases) {
    SetNow(c.now);
    int32_t deadline = c.deadline;
    EXPECT_EQ(Core::DeadlinePassed(&deadline), c.passed) << c.deadline << " at " << c.now;
    EXPECT_EQ(deadline, c.after);
  }
}

TEST_F(GameTime, ADeadlineSetNowAtTimeZeroIsDueAtOnce) {
  SetNow(0);
  int32_t deadline = 0;
  Core::SetDeadline(&deadline, 0.0f);
  EXPECT_NE(deadline, 0);
  EXPECT_TRUE(Core::DeadlinePassed(&deadline));
  SetNow(-500);
  Core::SetDeadline(&deadline, 0.5f);
  EXPECT_FALSE(Core::DeadlinePassed(&deadline));
  SetNow(0);
  EXPECT_TRUE(Core::DeadlinePassed(&deadline));
}

TEST(GameSpeedLevels, AreFoundByLevel) {
  const float factors[] = {3.6f, 1.8f, 1.0f, 0.5f, 0.3f};
  for (int level = 0; level < 5; ++level) {
    const Core::eGameSpeedLevel* found = Core::FindGameSpeedLevel(level);
    ASSERT_NE(found, nullptr) << level;
    EXPECT_EQ(found->level, level);
    EXPECT_EQ(found->factor, factors[level]);
  }
  EXPECT_EQ(Core::FindGameSpeedLevel(5), nullptr);
  EXPECT_EQ(Core::FindGameSpeedLevel(-1), nullptr);
}

}  // namespace
