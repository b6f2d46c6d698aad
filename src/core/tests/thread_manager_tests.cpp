#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/clock_thread.h"
#include "core/console.h"
#include "core/core_services.h"
#include "core/game_time.h"
#include "core/profiling.h"
#include "core/quant_control.h"
#include "core/quant_thread.h"
#include "core/render_thread.h"
#include "core/tests/event_probe.h"
#include "core/thread_manager.h"
#include "core/timer_queue.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/fake_clock.h"

namespace {

using TestSupport::eEventProbe;
using Log = TestSupport::eEventLog;

// The screen code owns this variable; the core's tests stand in for it.
Core::eConsoleVariable r_useThreading("r_useThreading", 0);

// What the hooks saw, in call order (main thread only).
Log g_calls;
TestSupport::eFakeClock* g_clock = nullptr;
bool g_windowActive = true;
int g_busyPolls = 0;          // the GPU reports busy this many more times
int64_t g_busyStepTicks = 0;  // the clock moves this much on each busy report
std::vector<std::string> g_screenshots;

void Record(const char* call) { g_calls.push_back(call); }

// Binds every call the threads make into the areas above the core to a
// recorder.
void BindRecorders() {
  Core::eDeviceCalls& devices = Core::DeviceCalls();
  devices.isMainWindowActive.Bind([] { return g_windowActive; });
  devices.pollInput.Bind([] { Record("input"); });
  devices.checkDevice.Bind([] { Record("restore"); });
  devices.present.Bind([] { Record("present"); });
  devices.saveScreenshot.Bind([](const std::string& name) { g_screenshots.push_back(name); });
  Core::GuiCalls().update.Bind([](int fromQuant) { Record(fromQuant ? "gui1" : "gui0"); });
  Core::GuiCalls().collectDrawList.Bind([] { Record("collect"); });
  Core::eRenderCalls& render = Core::RenderCalls();
  render.initContext.Bind([] { Record("init"); });
  render.drawFrame.Bind([] { Record("draw"); });
  render.issueGpuQuery.Bind([] { Record("query"); });
  render.isGpuQueryBusy.Bind([] {
    Record("busy?");
    if (g_busyPolls <= 0) return false;
    --g_busyPolls;
    g_clock->AdvanceTicks(g_busyStepTicks);
    return true;
  });
  render.swapGpuQueries.Bind([] { Record("swap"); });
  render.endFrame.Bind([] { Record("endFrame"); });
  Core::AnimationCalls().updateStates.Bind([] { Record("animate"); });
  Core::SceneViewCalls().updateFollowCamera.Bind([] { Record("camera"); });
}

void UnbindAll() {
  for (Core::eServiceGroup* group :
       {static_cast<Core::eServiceGroup*>(&Core::DeviceCalls()), static_cast<Core::eServiceGroup*>(&Core::GuiCalls()),
        static_cast<Core::eServiceGroup*>(&Core::RenderCalls()),
        static_cast<Core::eServiceGroup*>(&Core::AnimationCalls()),
        static_cast<Core::eServiceGroup*>(&Core::SceneViewCalls())}) {
    for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
  }
}

int Count(const std::string& call) {
  int count = 0;
  for (const std::string& seen : g_calls) count += seen == call;
  return count;
}

// The threads under a fake clock that starts at 0, with hooks that record
// every call into the areas above the core. The quanta move the program's game
// time and the quant thread sets the quant step: both are put back afterwards.
class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = &clock;
    g_calls.clear();
    g_screenshots.clear();
    g_windowActive = true;
    g_busyPolls = 0;
    BindRecorders();
    Core::InitTicksPerMs();
    Core::SetFrameDivisor(1);
    eTimerQueue::Clear();
    eTimerQueue::Start();
    Control().ResetTime();
    Core::CreateThreads();
    g_calls.clear();
  }
  void TearDown() override {
    Core::DestroyThreads();
    Control().EndPause(eQuantControl::IdOf(this));
    for (const char* name : {"s_shotMovie", "s_deltaQuant", "r_useThreading"}) Core::FindVariable(name)->SetInt(0);
    UnbindAll();
    eTimerQueue::Clear();
    g_clock = nullptr;
  }

  static eQuantControl& Control() { return Core::GetQuantControl(); }
  static Core::eThread& Quant() { return *Core::GetQuantThread(); }
  static Core::eThread& Clock() { return *Core::GetClockThread(); }
  static Core::eThread& Render() { return *Core::GetRenderThread(); }
  static Core::eSingleThreadManager& Manager() {
    return *static_cast<Core::eSingleThreadManager*>(Core::eThreadManager::GetHead());
  }
  static int64_t Ticks(double ms) { return static_cast<int64_t>(ms * static_cast<double>(Core::GetTicksPerMs())); }
  double NowMs() const { return Core::TicksToMs(clock.Counter()); }
  double DueMs(const Core::eThread& thread) const { return Core::TicksToMs(thread.GetDueTime()); }

  // Turns of the main loop, one per millisecond.
  void RunMs(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.AdvanceMs(1);
      Core::TickThreads();
    }
  }
  // Turns until the quant thread has run once more.
  void RunQuant() {
    const int64_t start = Quant().GetLastStart();
    for (int i = 0; i < 1000 && Quant().GetLastStart() == start; ++i) {
      clock.AdvanceMs(1);
      Core::TickThreads();
    }
    ASSERT_NE(Quant().GetLastStart(), start);
  }

  CoreTests::eQuantControlState savedQuantControl;
  TestSupport::eFakeClock clock;
};

TEST_F(Threads, AreCreatedWithTheirNamesPeriodsAndResyncLimits) {
  struct Expected {
    Core::eThread* thread;
    const char* name;
    int32_t period;
    int32_t resyncLimit;
  };
  for (const Expected& e : {Expected{&Quant(), "quant", 20, 20}, Expected{&Clock(), "clock", 10, 0},
                            Expected{&Render(), "render", 30, 0}}) {
    EXPECT_EQ(e.thread->GetName(), e.name);
    EXPECT_EQ(e.thread->GetPeriod(), e.period) << e.name;
    EXPECT_EQ(e.thread->GetResyncLimit(), e.resyncLimit) << e.name;
    EXPECT_EQ(e.thread->GetDueTime(), 0) << e.name;
  }
  EXPECT_EQ(Control().GetQuantStep(), 20);
  EXPECT_STREQ(Core::eThreadManager::GetHead()->GetName(), "single");
  EXPECT_FALSE(Core::HasRenderWorker());
}

TEST_F(Threads, OneTurnRunsClockFrameClockQuantInThatOrder) {
  eEventProbe probe("p", &g_calls);
  probe.Subscribe(eQuantControl::kEventSingleStep);
  probe.Subscribe(eQuantControl::kEventAfterQuant);
  Core::ClearProfileSamples();

  Core::TickThreads();

  // The program's render context is made by the first frame of the process,
  // right after the device check.
  const auto init = std::find(g_calls.begin(), g_calls.end(), "init");
  if (init != g_calls.end()) {
    EXPECT_EQ(*(init - 1), "restore");
    g_calls.erase(init);
  }
  const Log expected = {"gui0",    "input", "busy?",    "camera", "restore", "animate", "collect", "draw",   "query",
                        "present", "swap",  "endFrame", "gui0",   "input",   "gui1",    "input",   "p:1024", "p:1023"};
  EXPECT_EQ(g_calls, expected);
  const std::vector<Core::eProfileSample> samples = Core::GetProfileSamples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].kind, Core::eProfileSample::Render);
  EXPECT_EQ(samples[1].kind, Core::eProfileSample::Quant);
  EXPECT_EQ(samples[1].time, Core::GetTime());

  // The render context is made once; until the quant is due only the clock runs.
  g_calls.clear();
  clock.AdvanceMs(10);
  Core::TickThreads();
  EXPECT_EQ(g_calls, (Log{"gui0", "input"}));
  RunQuant();
  EXPECT_EQ(Count("init"), 0);
  EXPECT_EQ(Count("draw"), 1);
}

TEST_F(Threads, AQuantAdvancesGameTimeByThePeriodAndPausesStopIt) {
  RunQuant();
  const int32_t step = Control().GetQuantStep();
  EXPECT_EQ(Core::GetTime(), step);
  EXPECT_EQ(step, Quant().GetPeriod());

  Control().BeginPause(eQuantControl::IdOf(this));
  g_calls.clear();
  RunQuant();
  EXPECT_EQ(Core::GetTime(), step);
  EXPECT_EQ(Count("draw"), 1);  // frames go on while paused
  EXPECT_EQ(Count("gui1"), 1);
}

TEST_F(Threads, AnIdleMachineLowersTheQuantPeriodByOneMillisecondPerFrameDownToTen) {
  std::vector<int32_t> periods;
  for (int i = 0; i < 12; ++i) {
    Manager().AdaptQuantPeriod();
    periods.push_back(Quant().GetPeriod());
  }
  EXPECT_EQ(periods, (std::vector<int32_t>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 10, 10}));
  EXPECT_EQ(Control().GetQuantStep(), 10);
}

TEST_F(Threads, TheTimeSpentWaitingForTheGpuRaisesThePeriodAboveTwoTenthsOfAMillisecond) {
  struct Case {
    int busyPolls;
    double stepMs;  // per busy report
    int32_t change;
  };
  // The first busy report is the test before the wait; the wait counts the rest.
  const Case cases[] = {
      {1, 5.0, 0},   // busy, then idle at once: load 0
      {2, 0.2, 0},   // 0.2 ms is not above the threshold
      {2, 0.21, 1},  // just above
      {4, 0.1, 1},   // 0.3 ms over three polls
      {0, 0.0, -1},  // idle GPU: -2 ms
  };
  for (const Case& c : cases) {
    Quant().SetPeriod(50);
    g_busyPolls = c.busyPolls;
    g_busyStepTicks = Ticks(c.stepMs);
    Manager().AdaptQuantPeriod();
    EXPECT_EQ(Quant().GetPeriod(), 50 + c.change) << c.busyPolls << " polls of " << c.stepMs << " ms";
    EXPECT_EQ(Control().GetQuantStep(), Quant().GetPeriod());
  }
}

TEST_F(Threads, LateQuantaRaiseThePeriodUpToOneHundredAndResetTheScheduleFromTheSecondOn) {
  Quant().Execute();  // at 0: due at 20
  clock.SetMs(100);
  Quant().Execute();  // 80 ms late: one late run, the phase is kept
  ASSERT_EQ(Quant().GetLateCount(), 1);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 40);
  Manager().AdaptQuantPeriod();
  EXPECT_EQ(Quant().GetPeriod(), 21);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 40);  // a single late run leaves the due time

  Quant().Execute();
  ASSERT_EQ(Quant().GetLateCount(), 2);
  Manager().AdaptQuantPeriod();
  EXPECT_EQ(Quant().GetPeriod(), 22);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 100);  // from two on, the schedule starts again from now

  Quant().SetPeriod(99);
  Manager().AdaptQuantPeriod();
  Manager().AdaptQuantPeriod();
  EXPECT_EQ(Quant().GetPeriod(), 100);
  EXPECT_EQ(Control().GetQuantStep(), 100);
}

TEST_F(Threads, TheQuantCatchesUpBackToBackAndRestartsAfterTwentyLateQuantaInARow) {
  Quant().Execute();  // due at 20
  clock.SetMs(10000);
  for (int late = 1; late < 20; ++late) {
    Quant().Execute();
    EXPECT_EQ(Quant().GetLateCount(), late);
    EXPECT_DOUBLE_EQ(DueMs(Quant()), 20.0 + 20.0 * late);
  }
  Quant().Execute();  // the 20th late quant restarts the schedule from now
  EXPECT_EQ(Quant().GetLateCount(), 0);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 10020);

  // An on-time quant in between resets the count.
  clock.SetMs(10045);  // 25 ms late
  Quant().Execute();
  ASSERT_EQ(Quant().GetLateCount(), 1);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 10040);
  clock.SetMs(10059);  // 19 ms late: less than a period
  Quant().Execute();
  EXPECT_EQ(Quant().GetLateCount(), 0);
}

TEST_F(Threads, ClockAndRenderRestartFromNowAfterAnyRunAtLeastThreeMillisecondsLate) {
  struct Case {
    double atMs;
    double dueMs;  // after the run
  };
  Clock().Execute();  // at 0: due at 10
  const Case cases[] = {
      {12.9, 20},  // 2.9 ms late keeps the phase
      {23.0, 33},  // 3 ms late restarts from now
      {30.0, 40},  // early: due from now
  };
  for (const Case& c : cases) {
    clock.SetMs(0);
    clock.AdvanceTicks(Ticks(c.atMs));
    Clock().Execute();
    EXPECT_NEAR(DueMs(Clock()), c.dueMs, 1e-9) << "run at " << c.atMs;
    EXPECT_EQ(Clock().GetLateCount(), 0);
  }
}

TEST_F(Threads, TheSpeedFactorStretchesTheQuantSchedule) {
  Control().SetSpeed(1.5f);  // the quant control moves the quant thread's factor
  EXPECT_FLOAT_EQ(Quant().GetSpeedFactor(), 1.5f);
  Quant().Execute();
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 30);
  clock.SetMs(59);  // 29 ms late: less than 1.5 periods
  Quant().Execute();
  EXPECT_EQ(Quant().GetLateCount(), 0);
  EXPECT_DOUBLE_EQ(DueMs(Quant()), 60);
  Control().SetSpeed(1.0f);
}

TEST_F(Threads, DeltaQuantFixesPeriodAndStepWhileAdaptationGoesOn) {
  Core::FindVariable("s_deltaQuant")->SetInt(40);
  std::vector<int32_t> times;
  for (int i = 0; i < 4; ++i) {
    RunQuant();
    EXPECT_EQ(Quant().GetPeriod(), 40);
    EXPECT_EQ(Control().GetQuantStep(), 40);
    times.push_back(Core::GetTime());
  }
  EXPECT_EQ(times, (std::vector<int32_t>{40, 80, 120, 160}));
  Manager().AdaptQuantPeriod();
  EXPECT_EQ(Quant().GetPeriod(), 39);  // adaptation still moves it between quanta
  RunQuant();
  EXPECT_EQ(Core::GetTime(), 200);
}

TEST_F(Threads, WithTheWindowInactiveOnlyTheClockRuns) {
  Log heard;
  eEventProbe probe("p", &heard);
  probe.SetTimer(7, 25);
  g_windowActive = false;
  RunMs(200);
  EXPECT_EQ(heard, (Log{"p:timer:7"}));
  EXPECT_GE(Count("gui0"), 19);
  EXPECT_EQ(Count("gui1"), 0);
  EXPECT_EQ(Count("draw"), 0);
  EXPECT_EQ(Core::GetTime(), 0);

  g_windowActive = true;
  RunQuant();
  EXPECT_EQ(Count("draw"), 1);
  EXPECT_GT(Core::GetTime(), 0);
}

TEST_F(Threads, TheLoopMayWaitUntilTheNextThreadIsDue) {
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 0) << "nothing has run yet";
  Core::TickThreads();  // every thread runs once; the clock is due in 10 ms, the quant in 20
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 10);
  EXPECT_EQ(Core::GetMillisecondsUntilDue(4), 4);
  clock.AdvanceTicks(Ticks(3.5));
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 7) << "rounded up";
  // At 10.5 ms the clock has run again (due at 20); the quant, whose period
  // an idle machine shortened to 19 ms, is due first.
  RunMs(7);
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 9);

  // While the window is inactive the quant waits, and so may the loop.
  g_windowActive = false;
  RunMs(30);  // at 40.5 ms: the quant was due long ago, the clock is due at 50
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 10);

  Core::DestroyThreads();
  EXPECT_EQ(Core::GetMillisecondsUntilDue(100), 100);
}

TEST_F(Threads, MovieShotsSaveANumberedScreenshotPerQuantExceptWhilePaused) {
  Core::FindVariable("s_shotMovie")->SetInt(1);
  const int32_t first = Core::GetMovieFrameCounter();
  auto Name = [](int32_t number) {
    char text[16];
    std::snprintf(text, sizeof(text), "%05d", number);
    return std::string(text);
  };
  RunQuant();
  RunQuant();
  EXPECT_EQ(g_screenshots, (std::vector<std::string>{Name(first), Name(first + 1)}));
  EXPECT_EQ(Count("draw"), 2);
  EXPECT_EQ(Count("busy?"), 0);  // no adaptation in movie mode
  EXPECT_EQ(Count("camera"), 0);
  EXPECT_EQ(Quant().GetPeriod(), 20);

  Control().BeginPause(eQuantControl::IdOf(this));
  RunQuant();
  EXPECT_EQ(Count("draw"), 3);
  EXPECT_EQ(g_screenshots.size(), 2u);
  EXPECT_EQ(Core::GetMovieFrameCounter(), first + 2);
}

TEST_F(Threads, WithFrameDivisorTenNineOfTenStepsOnlyAnimateButWhilePausedEveryStepDraws) {
  Core::SetFrameDivisor(10);
  // Within ten steps one draws and takes the new divisor, which starts the count.
  for (int i = 0; i < 10 && Count("draw") == 0; ++i) Render().Run();
  ASSERT_EQ(Count("draw"), 1);
  g_calls.clear();
  for (int i = 0; i < 20; ++i) Render().Run();
  EXPECT_EQ(Count("draw"), 2);
  EXPECT_EQ(Count("animate"), 20);  // 18 skipped steps, and one in each drawn frame

  Control().BeginPause(eQuantControl::IdOf(this));
  g_calls.clear();
  for (int i = 0; i < 5; ++i) Render().Run();
  EXPECT_EQ(Count("draw"), 5);

  Core::SetFrameDivisor(0);  // counts as 1
  EXPECT_EQ(Core::GetFrameDivisor(), 1);
}

TEST_F(Threads, AFrameStartedWhileOneIsDrawnReturnsAtOnce) {
  Core::RenderCalls().drawFrame.Bind([] {
    Record("draw");
    Core::RenderFrame();
  });
  Core::RenderFrame();
  EXPECT_EQ(Count("draw"), 1);
  EXPECT_EQ(Count("present"), 1);
  Core::RenderFrame();  // the flag was cleared
  EXPECT_EQ(Count("draw"), 2);
}

TEST_F(Threads, TheFixedRateGuardHoldsThePeriodAndRestoresTheSavedOne) {
  {
    Core::eFixedRateGuard guard(30.0f);
    EXPECT_TRUE(Core::IsQuantAdaptationSuspended());
    EXPECT_EQ(guard.GetSavedPeriod(), 20);
    EXPECT_EQ(Quant().GetPeriod(), 33);
    EXPECT_EQ(Control().GetQuantStep(), 33);
    RunQuant();
    RunQuant();
    EXPECT_EQ(Quant().GetPeriod(), 33);  // no adaptation while it holds
    EXPECT_EQ(Count("busy?"), 0);

    guard.SetRate(50.0f);
    EXPECT_EQ(Quant().GetPeriod(), 20);
    {
      Core::eFixedRateGuard inner(10.0f);
      EXPECT_EQ(Quant().GetPeriod(), 100);
    }
    EXPECT_TRUE(Core::IsQuantAdaptationSuspended());  // the outer one still holds
    EXPECT_EQ(Quant().GetPeriod(), 20);

    guard.SetRate(4000.0f);  // faster than a millisecond
    EXPECT_EQ(Quant().GetPeriod(), 1);
    CoreTests::eFreshLog log;
    for (float bad : {0.0f, -5.0f}) {
      guard.SetRate(bad);
      EXPECT_EQ(Quant().GetPeriod(), 1) << bad;
    }
    EXPECT_NE(log.Content().find("is not a positive number of frames per second"), std::string::npos);
  }
  EXPECT_FALSE(Core::IsQuantAdaptationSuspended());
  EXPECT_EQ(Quant().GetPeriod(), 20);
  EXPECT_EQ(Control().GetQuantStep(), 20);
  g_calls.clear();
  RunQuant();
  EXPECT_EQ(Count("busy?"), 1);  // adaptation is back
}

TEST_F(Threads, DestroyingThreadsDuringATickWaitsForTheTickToEnd) {
  Core::GuiCalls().update.Bind([](int fromQuant) {
    Record(fromQuant ? "gui1" : "gui0");
    if (fromQuant) Core::DestroyThreads();
  });
  Core::TickThreads();
  EXPECT_EQ(Core::eThreadManager::GetHead(), nullptr);
  EXPECT_EQ(Core::GetQuantThread(), nullptr);
  EXPECT_EQ(Count("input"), 3);  // the quant finished its run
  Core::TickThreads();           // nothing left to tick
  Core::CreateThreads();         // for the fixture's tear-down
}

TEST_F(Threads, ThreadsDestroyedAndCreatedAgainInOneTickLiveOn) {
  Core::eThread* old = Core::GetQuantThread();
  Core::eThread* created = nullptr;
  Core::GuiCalls().update.Bind([&](int fromQuant) {
    Record(fromQuant ? "gui1" : "gui0");
    if (!fromQuant || created) return;
    Core::DestroyThreads();
    Core::CreateThreads();
    created = Core::GetQuantThread();
  });
  Core::TickThreads();
  ASSERT_NE(created, nullptr);
  EXPECT_NE(created, old);
  EXPECT_EQ(Core::GetQuantThread(), created);
  ASSERT_NE(Core::eThreadManager::GetHead(), nullptr);
  EXPECT_STREQ(Core::eThreadManager::GetHead()->GetName(), "single");
  EXPECT_EQ(Quant().GetPeriod(), 20);
  RunQuant();  // the new threads run
  EXPECT_NE(Quant().GetLastStart(), 0);
}

TEST_F(Threads, AFixedRateGuardMadeBeforeTheThreadsAppliesToThem) {
  Core::DestroyThreads();
  {
    Core::eFixedRateGuard guard(25.0f);
    EXPECT_EQ(guard.GetSavedPeriod(), 0);
    Core::CreateThreads();
    EXPECT_EQ(guard.GetSavedPeriod(), 20);
    EXPECT_EQ(Quant().GetPeriod(), 40);
    EXPECT_EQ(Control().GetQuantStep(), 40);
    RunQuant();
    RunQuant();
    EXPECT_EQ(Quant().GetPeriod(), 40);
  }
  EXPECT_FALSE(Core::IsQuantAdaptationSuspended());
  EXPECT_EQ(Quant().GetPeriod(), 20);
  g_calls.clear();
  RunQuant();
  EXPECT_EQ(Count("busy?"), 1);  // adaptation runs again
}

TEST(ThreadManagers, ANewManagerBecomesTheHeadAndPassesTicksOn) {
  struct eCounting : Core::eThreadManager {
    explicit eCounting(int* ticks) : eThreadManager("counting"), ticks(ticks) {}
    void Tick() override {
      ++*ticks;
      eThreadManager::Tick();
    }
    int* ticks;
  };
  int lower = 0, upper = 0;
  auto* first = new eCounting(&lower);
  auto* second = new eCounting(&upper);
  EXPECT_EQ(Core::eThreadManager::GetHead(), second);
  Core::TickThreads();
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 1);
  Core::eThreadManager::Destroy(second);
  EXPECT_EQ(Core::eThreadManager::GetHead(), first);
  Core::eThreadManager::Destroy(first);
  EXPECT_EQ(Core::eThreadManager::GetHead(), nullptr);
}

// The worker draws on its own thread, under the render lock.
std::atomic<int> g_workerFrames{0};
std::atomic<bool> g_workerHeldLock{false};
std::thread::id g_mainThread;

TEST_F(Threads, TheRenderWorkerDrawsWhenSignalledAndStopsWithTheRenderThread) {
  Core::DestroyThreads();
  g_workerFrames = 0;
  g_workerHeldLock = false;
  r_useThreading.SetInt(1);
  UnbindAll();
  Core::RenderCalls().drawFrame.Bind([] {
    if (std::this_thread::get_id() == g_mainThread) return;
    // The lock is recursive: a second owner could not take it while the worker holds it.
    std::thread probe([] {
      std::recursive_mutex& lock = Core::GetRenderLock();
      const bool free = lock.try_lock();
      if (free) lock.unlock();
      g_workerHeldLock = !free;
    });
    probe.join();
    ++g_workerFrames;
  });
  g_mainThread = std::this_thread::get_id();
  Core::CreateThreads();
  ASSERT_TRUE(Core::HasRenderWorker());
  EXPECT_EQ(r_useThreading.GetInt(), 1);

  ASSERT_TRUE(Core::SignalRenderWorker());
  for (int i = 0; i < 5000 && g_workerFrames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_workerFrames, 1);
  EXPECT_TRUE(g_workerHeldLock);

  Core::DestroyThreads();
  EXPECT_FALSE(Core::HasRenderWorker());
  EXPECT_FALSE(Core::SignalRenderWorker());
  r_useThreading.SetInt(0);
  Core::CreateThreads();
}

TEST(ProgramClock, DurationsAreMillisecondsToATenthOfAMicrosecond) {
  Core::InitTicksPerMs();
  const int64_t perMs = Core::GetTicksPerMs();
  EXPECT_EQ(perMs, 1000000);
  EXPECT_DOUBLE_EQ(Core::TicksToMs(perMs * 3), 3.0);
  EXPECT_NEAR(Core::TicksToMs(perMs / 5), 0.2, 1e-12);
  EXPECT_NEAR(Core::TicksToMs(-perMs * 3 / 2), -1.5, 1e-12);
  EXPECT_NEAR(Core::TicksToMs(199), 0.0001, 1e-12);   // below the resolution: cut
  EXPECT_GT(Core::TicksToMs(int64_t{1} << 62), 0.0);  // no overflow on huge spans
}

}  // namespace
