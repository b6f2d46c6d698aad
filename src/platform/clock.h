// Monotonic clocks. The performance counter and its frequency drive the
// thread manager and the profiler; the tick count seeds the interface random
// generator; process time (wall time since the process started, not CPU time)
// stamps log lines. Tests replace the counter with a fake clock.
#pragma once

#include <cstdint>
#include <functional>

namespace Platform {

int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();  // counts per second

// Milliseconds since an arbitrary fixed point, wrapping at 2^32.
uint32_t GetTickCount();

// Milliseconds of wall time since the process started.
int64_t ProcessMilliseconds();

// Replaces the performance counter (and everything derived from it: tick
// count and process time) with the given function, which returns counts at
// the same frequency. An empty function restores the real clock.
void SetCounterOverride(std::function<int64_t()> counter);

}  // namespace Platform
