/*
 * Converts the period of 10 into performance-counter ticks for the timer queue, then updates the
 * GUI and polls input.
 */
#include "core/clock_thread.h"

#include "core/core_services.h"
#include "core/timer_queue.h"
#include "platform/clock.h"

namespace Core {

eClockThread::eClockThread() : eThread("clock") { period_ = 10; }

void eClockThread::Run() {
  eTimerQueue::Tick(Platform::QueryPerformanceCounter(), static_cast<int64_t>(period_) * GetTicksPerMs());
  GuiCalls().update(0);
  DeviceCalls().pollInput();
}

}  // namespace Core
