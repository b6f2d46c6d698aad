#pragma once

#include <cstdint>

namespace TestSupport {

// Replaces the platform's performance counter while it lives. Time starts at
// 0 (the process start) and moves only when the test advances it.
class eFakeClock {
 public:
  eFakeClock();
  ~eFakeClock();
  eFakeClock(const eFakeClock&) = delete;
  eFakeClock& operator=(const eFakeClock&) = delete;

  void AdvanceMs(int64_t ms) { counter_ += ms * 1000000; }
  void SetMs(int64_t ms) { counter_ = ms * 1000000; }
  // Counter units (nanoseconds), for durations below a millisecond.
  void AdvanceTicks(int64_t ticks) { counter_ += ticks; }
  int64_t Counter() const { return counter_; }

 private:
  int64_t counter_ = 0;
};

}  // namespace TestSupport
