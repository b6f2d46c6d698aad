/*
 * Draws frames, either on a turn of the logical render thread or on a system thread that waits to
 * be signalled. Both paths meet in RenderFrame, which runs one frame at a time and drops a call
 * that arrives during another. The worker holds the render lock for its whole frame, while
 * r_useThreading decides whether collecting the draw list takes it as well. The worker's event has
 * to exist before its thread starts and outlive it.
 */
#include "core/render_thread.h"

#include <atomic>
#include <exception>
#include <memory>

#include "core/console.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/profiling.h"
#include "core/quant_control.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace Core {
namespace {

Core::eConsoleVariable pro_sleepRender("pro_sleepRender", 0);
Core::eConsoleVariable r_waitForRenderDone("r_waitForRenderDone", 0);

// The screen code registers r_useThreading; without a screen it is off.
eConsoleVariable* ThreadingVariable() { return FindVariable("r_useThreading"); }
bool IsThreadingOn() {
  const eConsoleVariable* threading = ThreadingVariable();
  return threading && threading->GetInt() != 0;
}

std::recursive_mutex& RenderLock() {
  static std::recursive_mutex lock;
  return lock;
}
// Taken during static initialisation, as the lock must outlive every user.
[[maybe_unused]] std::recursive_mutex& g_renderLockMade = RenderLock();

// Guards RenderFrame against re-entry; atomic, since the worker draws too.
std::atomic<bool> g_drawing{false};
bool g_contextReady = false;
int32_t g_frameCounter = 0;

// A non-null thread is the mark that a worker exists; the start, stop and signal functions all
// test it.
struct eRenderWorker {
  std::unique_ptr<Platform::eAutoResetEvent> event;
  std::unique_ptr<Platform::eSystemThread> thread;
  std::atomic<bool> stop{false};
};
eRenderWorker g_worker;

void SpinFor(int64_t ticks) {
  const int64_t start = Platform::QueryPerformanceCounter();
  while (Platform::QueryPerformanceCounter() - start < ticks) {
  }
}

}  // namespace

// --- eRenderThread ---------------------------------------------------------------

eRenderThread::eRenderThread() : eThread("render") { period_ = 30; }

eRenderThread::~eRenderThread() { StopRenderWorker(); }

void eRenderThread::Run() {
  const int32_t divisor = GetFrameDivisor();
  if (divisor > 1) {
    ++g_frameCounter;
    // With a divisor of 3, counts 1 and 2 only update the animation states and count 3 draws.
    // While paused, every run draws.
    if (g_frameCounter % divisor != 0 && !GetQuantControl().IsPaused()) {
      AnimationCalls().updateStates();
      return;
    }
  }
  // Skipped runs return before this point, so a new divisor restarts the count on the first run
  // that draws.
  if (divisor != divisor_) {
    g_frameCounter = 0;
    divisor_ = divisor;
  }
  SceneViewCalls().updateFollowCamera();
  RenderFrame();
}

void ResetFrameCounter() { g_frameCounter = 0; }

// --- The frame -------------------------------------------------------------------

void RenderFrame() {
  // exchange returns the old value, so a nested or concurrent call sees true and leaves without
  // touching the flag.
  if (g_drawing.exchange(true)) return;
  eDeviceCalls& devices = DeviceCalls();
  eRenderCalls& render = RenderCalls();
  devices.checkDevice();
  const int64_t start = Platform::QueryPerformanceCounter();

  eQuantControl& control = GetQuantControl();
  control.PushState(0);
  {
    // Pops the state and clears the flag also when a step raises.
    struct eFrameEnd {
      eQuantControl& control;
      ~eFrameEnd() {
        // The state is popped before the flag clears, so no other frame can push its own state in
        // between.
        control.PopState();
        g_drawing = false;
      }
    } frameEnd{control};

    // Until the renderer binds it there is no context to make: the first
    // frame after binding makes it.
    if (!g_contextReady && render.initContext.IsBound()) {
      render.initContext();
      g_contextReady = true;
    }
    AnimationCalls().updateStates();
    {
      std::unique_lock<std::recursive_mutex> lock(GetRenderLock(), std::defer_lock);
      // The worker already holds this lock when it gets here, which works only because the mutex
      // is recursive.
      if (IsThreadingOn()) lock.lock();
      GuiCalls().collectDrawList();
    }
    render.drawFrame();
    render.issueGpuQuery();
    devices.present();
    const int sleepMs = pro_sleepRender.GetInt();
    // The spin comes before the end time is read, so it lengthens the profiled frame.
    if (sleepMs > 0) SpinFor(static_cast<int64_t>(sleepMs) * GetTicksPerMs());
    if (r_waitForRenderDone.GetInt() != 0) WaitForGpu();
    render.swapGpuQueries();
    render.endFrame();
  }
  const int64_t end = Platform::QueryPerformanceCounter();
  PostProfileSample({eProfileSample::Render, start, end, GetTime()});
}

bool IsGpuBusy() { return RenderCalls().isGpuQueryBusy(); }

// The result is in performance counter ticks, not milliseconds.
int64_t WaitForGpu() {
  const int64_t start = Platform::QueryPerformanceCounter();
  while (IsGpuBusy()) {
  }
  return Platform::QueryPerformanceCounter() - start;
}

// --- The render worker -------------------------------------------------------------

std::recursive_mutex& GetRenderLock() { return RenderLock(); }

void StartRenderWorker() {
  if (g_worker.thread) return;
  g_worker.stop = false;
  try {
    g_worker.event = std::make_unique<Platform::eAutoResetEvent>();
  } catch (const std::exception&) {
    ERROR_WARNING("Render: can't create event for render threading");
    // Threading is switched off in the console variable too, so it doesn't stay on without a
    // worker.
    if (eConsoleVariable* threading = ThreadingVariable()) threading->SetInt(0);
    return;
  }
  auto thread = std::make_unique<Platform::eSystemThread>();
  if (!thread->Start(&RenderWorkerProc)) {
    ERROR_WARNING("Render: can't create rendering thread");
    g_worker.event.reset();
    if (eConsoleVariable* threading = ThreadingVariable()) threading->SetInt(0);
    return;
  }
  g_worker.thread = std::move(thread);
}

void StopRenderWorker() {
  if (!g_worker.thread) return;
  // The flag is set before the event, so the woken worker finds it and leaves without drawing. The
  // event is freed only after the join, since the worker waits on it through a raw pointer.
  g_worker.stop = true;
  g_worker.event->Set();
  g_worker.thread->Join();
  g_worker.thread.reset();
  g_worker.event.reset();
}

bool HasRenderWorker() { return g_worker.thread != nullptr; }

bool SignalRenderWorker() {
  if (!g_worker.thread) return false;
  g_worker.event->Set();
  return true;
}

void RenderWorkerProc() {
  Platform::eAutoResetEvent* event = g_worker.event.get();
  while (!g_worker.stop) {
    event->Wait();
    if (g_worker.stop) break;
    std::lock_guard lock(GetRenderLock());
    try {
      RenderFrame();
    } catch (...) {
      // The error is reported already; nothing on this thread can go on.
      Error::Terminate();
    }
  }
  g_worker.stop = false;
}

}  // namespace Core
