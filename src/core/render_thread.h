// The logical thread that draws, the frame routine, the GPU wait and the
// optional render worker.
//
// Every frame is drawn on the main thread by the render thread. With
// r_useThreading set when the threads are created, one worker thread is also
// started that waits on an auto-reset event and draws a frame each time it is
// signalled; nothing in the program signals it yet. The worker draws only
// while holding the render lock, and the main thread holds that lock for its
// whole tick while the worker exists, so the worker never touches the main
// thread's state at the same time as the main thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/thread_manager.h"

namespace Core {

class eRenderThread : public eThread {
 public:
  // "render", period 30, resync limit 0.
  eRenderThread();
  // Stops the render worker when there is one.
  ~eRenderThread() override;
  // Honours the frame divisor, lets the scene view follow its camera, then
  // draws a frame.
  void Run() override;

 private:
  int32_t divisor_ = 1;  // the frame divisor taken at the last change
};

// Draws one frame; returns at once when a frame is being drawn. Used by the
// render step, the movie-shot mode and the render worker.
void RenderFrame();

// The frame-pacing counter (which frames the frame divisor skips) back to 0:
// a scene that is set up or destroyed starts the pacing afresh.
void ResetFrameCounter();

// True when the current GPU event query has not completed; false without
// queries.
bool IsGpuBusy();
// Spins until the GPU is idle; returns the ticks spent.
int64_t WaitForGpu();

// The render lock: guards the collection of the GUI's draw list while
// r_useThreading is set, and everything the render worker touches.
std::recursive_mutex& GetRenderLock();

// Starts the render worker (CreateThreads calls it when r_useThreading is
// set). On failure: a warning, and r_useThreading becomes 0.
void StartRenderWorker();
// Sets the stop flag, wakes the worker and waits for it to end.
void StopRenderWorker();
bool HasRenderWorker();
// Wakes the worker for one frame; false when there is no worker. The one
// way to hand the worker a frame; nothing calls it yet.
bool SignalRenderWorker();
// The worker's loop: wait for the event; leave when the stop flag is set,
// else draw a frame under the render lock. Clears the stop flag on leaving.
void RenderWorkerProc();

}  // namespace Core
