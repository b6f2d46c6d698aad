#include "core/thread_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/clock_thread.h"
#include "core/console.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/quant_thread.h"
#include "core/render_thread.h"
#include "platform/clock.h"

namespace Core {
namespace {

Core::eConsoleVariable s_shotMovie("s_shotMovie", 0);

constexpr int32_t kQuantPeriodMin = 10;
constexpr int32_t kQuantPeriodMax = 100;
constexpr double kLoadRaisesAboveMs = 0.2;
constexpr double kLoadLowersBelowMs = -1.5;

int64_t g_ticksPerMs = 0;
int64_t g_startTime = 0;

// Owned here from CreateThreads until DeleteThreads.
std::unique_ptr<eThread> g_quant;
std::unique_ptr<eThread> g_clock;
std::unique_ptr<eThread> g_render;

eThreadManager* g_managers = nullptr;  // the head is the active manager
bool g_ticking = false;                // TickThreads is running
bool g_threadsDoomed = false;          // DestroyThreads came during a tick

// Threads destroyed and replaced during one tick: the tick still runs on
// them, so they live until it ends. The render worker belongs to the render
// thread and only one exists, so the new threads start theirs after the old
// render thread has stopped its own.
std::unique_ptr<eThread> g_retiredQuant;
std::unique_ptr<eThread> g_retiredClock;
std::unique_ptr<eThread> g_retiredRender;
bool g_workerPending = false;

int g_adaptationSuspended = 0;  // fixed-rate guards alive
// The live guards, oldest first: threads created while guards live take the
// rate of each in turn, as if the guards had been made after them.
std::vector<eFixedRateGuard*> g_guards;
int32_t g_frameDivisor = 1;
int32_t g_movieFrameCounter = 0;

bool IsMainWindowActive() { return DeviceCalls().isMainWindowActive(); }

void DeleteThreads() {
  g_quant.reset();
  g_clock.reset();
  g_render.reset();
}

void DeleteRetiredThreads() {
  g_retiredQuant.reset();
  g_retiredClock.reset();
  g_retiredRender.reset();
}

void StartWorkerIfAsked() {
  const eConsoleVariable* threading = FindVariable("r_useThreading");
  if (threading && threading->GetInt() != 0) StartRenderWorker();
}

// The quant period a fixed rate asks for: 1000 / rate truncated, at least
// one millisecond (a period of 0 would schedule the quant on every turn and
// stop game time); 0 for a rate that is not a positive number.
int32_t PeriodOfRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return 0;
  const double period = std::trunc(1000.0 / static_cast<double>(rate));
  return static_cast<int32_t>(
      period < 1.0 ? 1.0 : std::min(period, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

// --- Program clock -------------------------------------------------------------

void InitTicksPerMs() { g_ticksPerMs = Platform::QueryPerformanceFrequency() / 1000; }

int64_t GetTicksPerMs() {
  if (g_ticksPerMs <= 0) InitTicksPerMs();
  return g_ticksPerMs;
}

double TicksToMs(int64_t ticks) {
  // 128 bits keep the scaling exact for any duration the counter can hold.
  const auto scaled = static_cast<__int128>(ticks) * 10000 / GetTicksPerMs();
  return static_cast<double>(scaled) * 0.0001;
}

void MarkStartTime() { g_startTime = Platform::QueryPerformanceCounter(); }
int64_t GetStartTime() { return g_startTime; }

// --- eThread -------------------------------------------------------------------

eThread::eThread(const char* name) : name_(name ? name : "") {}

bool eThread::IsDue() const { return dueTime_ == 0 || Platform::QueryPerformanceCounter() >= dueTime_; }

void eThread::SetPeriod(int32_t ms) {
  if (ms == period_) return;
  period_ = ms;
  OnPeriodChanged();
}

void eThread::Execute() {
  const int64_t now = Platform::QueryPerformanceCounter();
  const float scaledPeriod = static_cast<float>(period_) * speedFactor_;
  const double threshold = resyncLimit_ == 0 ? 3.0 : static_cast<double>(scaledPeriod);
  if (dueTime_ != 0 && TicksToMs(now - dueTime_) < threshold) {
    lateCount_ = 0;
  } else {
    // Late, or the first run.
    ++lateCount_;
    if (dueTime_ == 0 || lateCount_ >= resyncLimit_) {
      lateCount_ = 0;
      dueTime_ = now;
    }
  }
  if (dueTime_ > now) dueTime_ = now;
  dueTime_ += static_cast<int64_t>(std::trunc(scaledPeriod)) * GetTicksPerMs();
  lastStart_ = now;
  Run();
}

eThread* GetQuantThread() { return g_quant.get(); }
eThread* GetClockThread() { return g_clock.get(); }
eThread* GetRenderThread() { return g_render.get(); }

// --- Thread managers -----------------------------------------------------------

eThreadManager::eThreadManager(const char* name) : name_(name), linked_(true), next_(g_managers) { g_managers = this; }

eThreadManager::~eThreadManager() { Unlink(); }

void eThreadManager::Unlink() {
  if (!linked_) return;
  for (eThreadManager** link = &g_managers; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  next_ = nullptr;
  linked_ = false;
}

void eThreadManager::Tick() {
  if (next_) next_->Tick();
}

eThreadManager* eThreadManager::GetHead() { return g_managers; }

void eThreadManager::Destroy(eThreadManager* manager) {
  if (!manager) return;
  manager->Unlink();
  if (manager->ticking_) {
    manager->deleteRequested_ = true;
  } else {
    delete manager;
  }
}

eSingleThreadManager::eSingleThreadManager() : eThreadManager("single") {}

eSingleThreadManager::~eSingleThreadManager() = default;

void eSingleThreadManager::Start() {
  if (!g_quant) return;
  g_quant->SetResyncLimit(20);
  g_quant->SetPeriod(20);
}

void eSingleThreadManager::Tick() {
  eThread* quant = g_quant.get();
  eThread* clock = g_clock.get();
  eThread* render = g_render.get();
  if (!quant || !clock || !render) return;
  if (quant->IsDue() && IsMainWindowActive()) {
    clock->Execute();
    if (s_shotMovie.GetInt() != 0) {
      RenderFrame();
      if (!GetQuantControl().IsPaused()) {
        char name[16];
        std::snprintf(name, sizeof(name), "%05d", g_movieFrameCounter);
        ++g_movieFrameCounter;
        // A name of digits is already a normalised resource name.
        DeviceCalls().saveScreenshot(name);
      }
    } else {
      if (!IsQuantAdaptationSuspended()) AdaptQuantPeriod();
      render->Execute();
    }
    clock->Execute();
    quant->Execute();
  } else if (clock->IsDue()) {
    clock->Execute();
  }
}

void eSingleThreadManager::AdaptQuantPeriod() {
  eThread* quant = g_quant.get();
  if (!quant) return;
  const int64_t now = Platform::QueryPerformanceCounter();
  int64_t load = 0;
  if (quant->lateCount_ > 0) {
    if (quant->lateCount_ > 1) quant->dueTime_ = now;
    load = 2 * GetTicksPerMs();
  } else if (IsGpuBusy()) {
    load = WaitForGpu();
  } else {
    load = -2 * GetTicksPerMs();
  }
  const double loadMs = TicksToMs(load);
  if (loadMs > kLoadRaisesAboveMs) {
    if (quant->period_ < kQuantPeriodMax) quant->SetPeriod(quant->period_ + 1);
  } else if (loadMs < kLoadLowersBelowMs) {
    if (quant->period_ > kQuantPeriodMin) quant->SetPeriod(quant->period_ - 1);
  }
}

eSingleThreadManager* eSingleThreadManager::Create() {
  auto* manager = new eSingleThreadManager();
  manager->Start();
  return manager;
}

// --- Life cycle ----------------------------------------------------------------

void CreateThreads() {
  if (g_threadsDoomed) {
    // Destroyed earlier in this tick: the tick keeps the old threads until
    // it ends, and the new ones take their place now.
    g_threadsDoomed = false;
    g_retiredQuant = std::move(g_quant);
    g_retiredClock = std::move(g_clock);
    g_retiredRender = std::move(g_render);
  }
  if (g_quant || g_clock || g_render) return;  // they exist already
  g_quant = std::make_unique<eQuantThread>();
  g_clock = std::make_unique<eClockThread>();
  g_render = std::make_unique<eRenderThread>();
  if (g_retiredRender) {
    g_workerPending = true;
  } else {
    StartWorkerIfAsked();
  }
  eSingleThreadManager::Create();
  for (eFixedRateGuard* guard : g_guards) {
    if (guard->savedPeriod_ == 0) guard->savedPeriod_ = g_quant->GetPeriod();
    if (const int32_t period = PeriodOfRate(guard->GetRate())) g_quant->SetPeriod(period);
  }
  if (!DeviceCalls().present.IsBound()) {
    eLogMessage(eLogMessage::Debug) << "Threads: no screen, input or drawing hooked in yet; the logical threads "
                                       "run headless\n";
  }
}

void DestroyThreads() {
  while (g_managers) eThreadManager::Destroy(g_managers);
  if (g_ticking) {
    // The tick still runs on these threads; TickThreads deletes them after.
    g_threadsDoomed = true;
    return;
  }
  DeleteThreads();
}

void TickThreads() {
  eThreadManager* head = g_managers;
  if (!head || g_ticking) return;
  {
    // While a render worker exists it draws only under the render lock, so
    // the main thread holds the lock over everything its threads touch.
    std::unique_lock<std::recursive_mutex> lock(GetRenderLock(), std::defer_lock);
    if (HasRenderWorker()) lock.lock();
    g_ticking = true;
    head->ticking_ = true;
    struct eTickEnd {
      eThreadManager* head;
      ~eTickEnd() {
        head->ticking_ = false;
        g_ticking = false;
      }
    } tickEnd{head};
    head->Tick();
  }
  // Outside the lock: deleting the render thread waits for the worker.
  if (head->deleteRequested_) delete head;
  if (g_threadsDoomed) {
    g_threadsDoomed = false;
    DeleteThreads();
  }
  DeleteRetiredThreads();
  if (g_workerPending) {
    g_workerPending = false;
    if (g_render) StartWorkerIfAsked();
  }
}

int32_t GetMillisecondsUntilDue(int32_t most) {
  if (!g_clock || !g_quant || !g_managers) return most;
  int64_t due = g_clock->GetDueTime();
  if (IsMainWindowActive()) due = std::min(due, g_quant->GetDueTime());
  if (due == 0) return 0;
  const int64_t left = due - Platform::QueryPerformanceCounter();
  if (left <= 0) return 0;
  const int64_t ticksPerMs = GetTicksPerMs();
  // Rounded up: waking a little early would only spin until the due time.
  const int64_t ms = (left + ticksPerMs - 1) / ticksPerMs;
  return static_cast<int32_t>(std::min<int64_t>(ms, most));
}

// --- Program-wide controls -------------------------------------------------------

bool IsQuantAdaptationSuspended() { return g_adaptationSuspended > 0; }

eFixedRateGuard::eFixedRateGuard(float rate) {
  ++g_adaptationSuspended;
  g_guards.push_back(this);
  if (g_quant) savedPeriod_ = g_quant->GetPeriod();
  SetRate(rate);
}

eFixedRateGuard::~eFixedRateGuard() {
  std::erase(g_guards, this);
  if (g_adaptationSuspended > 0) --g_adaptationSuspended;
  if (g_quant && savedPeriod_ > 0) g_quant->SetPeriod(savedPeriod_);
}

void eFixedRateGuard::SetRate(float rate) {
  rate_ = rate;
  if (!(rate > 0.0f) || !std::isfinite(rate)) {
    ERROR_WARNING_FMT(eFormat("Fixed rate %1% is not a positive number of frames per second") << rate);
    return;
  }
  if (g_quant) g_quant->SetPeriod(PeriodOfRate(rate));
}

void SetFrameDivisor(int32_t divisor) { g_frameDivisor = divisor < 1 ? 1 : divisor; }
int32_t GetFrameDivisor() { return g_frameDivisor; }

int32_t GetMovieFrameCounter() { return g_movieFrameCounter; }

}  // namespace Core
