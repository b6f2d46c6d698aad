#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/tests/event_probe.h"
#include "core/timer_queue.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace {

using TestSupport::eEventProbe;
using Log = TestSupport::eEventLog;

constexpr int64_t kPeriodMs = 10;

// The clock thread's view: the fake clock moves in whole periods and the queue
// is ticked once per period. Times in the log are the clock's milliseconds.
class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    eTimerQueue::Clear();
    eTimerQueue::Start();
  }
  void TearDown() override { eTimerQueue::Clear(); }

  int64_t Ticks(int64_t ms) const { return ms * Platform::QueryPerformanceFrequency() / 1000; }
  int64_t NowMs() const { return clock.Counter() / Ticks(1); }

  void Tick() { eTimerQueue::Tick(clock.Counter(), Ticks(kPeriodMs)); }
  void RunPeriods(int count) {
    for (int i = 0; i < count; ++i) {
      clock.AdvanceMs(kPeriodMs);
      Tick();
    }
  }
  // Runs until the log holds an entry, returns the time of that period.
  int64_t RunUntilLogged(const Log& log, int maxPeriods = 100) {
    const size_t before = log.size();
    for (int i = 0; i < maxPeriods && log.size() == before; ++i) RunPeriods(1);
    return log.size() == before ? -1 : NowMs();
  }

  TestSupport::eFakeClock clock;
};

TEST_F(Timers, FireOnceOnTheFirstBoundaryAtOrAfterTheirDeadline) {
  Log log;
  eEventProbe a("a", &log);
  a.SetTimer(7, 25);
  EXPECT_EQ(RunUntilLogged(log), 30);
  EXPECT_EQ(log, (Log{"a:timer:7"}));
  RunPeriods(10);
  EXPECT_EQ(log.size(), 1u);  // one-shot

  log.clear();
  clock.AdvanceMs(3);  // between boundaries: deadline 143
  a.SetTimer(8, 10);
  EXPECT_EQ(RunUntilLogged(log), 153);  // the boundary at 150 is processed by the tick at 153
}

TEST_F(Timers, ReArmingAKeyReplacesItsTimer) {
  Log log;
  eEventProbe a("a", &log), b("b", &log);
  a.SetTimer(5, 100);
  a.SetTimer(5, 300);
  b.SetTimer(5, 100);  // another receiver's key 5 is its own timer
  EXPECT_EQ(RunUntilLogged(log), 100);
  EXPECT_EQ(log, (Log{"b:timer:5"}));
  EXPECT_EQ(RunUntilLogged(log, 50), 300);
  EXPECT_EQ(log, (Log{"b:timer:5", "a:timer:5"}));
  RunPeriods(50);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Timers, AClockMoreThanTwentyPeriodsBehindProcessesOnePeriod) {
  struct Case {
    int64_t stallMs;
    int passes;
  };
  // A timer overdue by far re-arms itself in the past on every call, so it
  // fires once per processed period: its count is the number of passes.
  for (const Case& c : {Case{5, 0}, Case{10, 1}, Case{200, 20}, Case{205, 20}, Case{210, 1}, Case{300, 1}}) {
    eTimerQueue::Start();
    Log log;
    eEventProbe a("a", &log);
    a.onTimer = [&](int key) { a.SetTimer(key, -1'000'000); };
    a.SetTimer(1, -1'000'000);
    clock.AdvanceMs(c.stallMs);
    Tick();
    EXPECT_EQ(static_cast<int>(log.size()), c.passes) << c.stallMs;
    a.KillAllTimers();
  }
}

TEST_F(Timers, TimersDueDuringAStallFireTogetherAndTheScheduleGoesOnFromThere) {
  Log log;
  eEventProbe a("a", &log);
  a.SetTimer(1, 50);
  a.SetTimer(2, 200);
  a.SetTimer(3, 305);
  clock.AdvanceMs(300);  // 30 periods without a tick
  Tick();
  EXPECT_EQ(log, (Log{"a:timer:2", "a:timer:1"}));
  log.clear();
  EXPECT_EQ(RunUntilLogged(log), 310);
  EXPECT_EQ(log, (Log{"a:timer:3"}));
}

TEST_F(Timers, ATimerReArmedInItsOwnCallbackFiresAgainOneDelayLater) {
  Log log;
  eEventProbe a("a", &log);
  std::vector<int64_t> times;
  a.onTimer = [&](int key) {
    times.push_back(NowMs());
    if (times.size() < 3) a.SetTimer(key, 30);
  };
  a.SetTimer(4, 30);
  RunPeriods(20);
  EXPECT_EQ(times, (std::vector<int64_t>{30, 60, 90}));
}

TEST_F(Timers, TimersDueAtOneBoundaryFireFromTheHighestSlotDown) {
  Log log;
  eEventProbe a("a", &log), b("b", &log), c("c", &log), d("d", &log);
  a.SetTimer(1, 20);  // slot 0
  b.SetTimer(1, 20);  // slot 1
  c.SetTimer(1, 20);  // slot 2
  RunPeriods(2);
  EXPECT_EQ(log, (Log{"c:timer:1", "b:timer:1", "a:timer:1"}));

  log.clear();
  a.SetTimer(1, 20);  // the last freed slot first: 0
  b.SetTimer(1, 20);  // 1
  c.SetTimer(1, 20);  // 2
  b.KillTimer(1);
  d.SetTimer(1, 20);  // takes b's slot
  RunPeriods(2);
  EXPECT_EQ(log, (Log{"c:timer:1", "d:timer:1", "a:timer:1"}));
}

TEST_F(Timers, TimedEventsAreSentToTheirReceiverOrDroppedWhenCancelledOrReplaced) {
  Log log;
  eEventProbe a("a", &log);
  a.SetTimedEvent(new eEvent{.id = 71, .data = 5}, 20);
  EXPECT_EQ(RunUntilLogged(log), 20);
  EXPECT_EQ(log, (Log{"a:71"}));
  EXPECT_EQ(a.last.target, &a);
  EXPECT_EQ(a.last.data, 5);

  log.clear();
  a.SetTimedEvent(new eEvent{.id = 72}, 20, 9);
  a.SetTimedEvent(new eEvent{.id = 73}, 40, 9);  // same key: 72 is dropped
  a.SetTimer(9, 60);                             // a plain timer under the same key drops 73
  EXPECT_EQ(log, (Log{"a:dropped:72", "a:dropped:73"}));
  RunPeriods(6);
  EXPECT_EQ(log.back(), "a:timer:9");

  log.clear();
  auto* own = new eEvent{.id = 74};
  a.SetTimedEvent(own, 20);  // keyed by its own address
  a.SetTimedEvent(own, 30);  // the same record again: kept, not dropped
  a.KillTimer(reinterpret_cast<intptr_t>(own));
  EXPECT_EQ(log, (Log{"a:dropped:74"}));
  a.SetTimedEvent(new eEvent{.id = 75}, 20, 1);
  a.SetTimer(2, 20);
  a.KillAllTimers();
  EXPECT_EQ(log, (Log{"a:dropped:74", "a:dropped:75"}));
  RunPeriods(5);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Timers, ClearingTheQueueFreesEventsWithoutTellingTheirReceivers) {
  Log log;
  eEventProbe a("a", &log);
  a.SetTimedEvent(new eEvent{.id = 76}, 20);
  a.SetTimer(1, 20);
  eTimerQueue::Clear();
  RunPeriods(5);
  EXPECT_TRUE(log.empty());
  a.SetTimer(1, 20);  // the queue works on afterwards
  EXPECT_EQ(RunUntilLogged(log), 70);
}

}  // namespace
