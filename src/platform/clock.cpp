#include "platform/clock.h"

#include <ctime>
#include <mutex>

namespace Platform {
namespace {

constexpr int64_t kFrequency = 1000000000;  // nanoseconds

int64_t RealCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kFrequency + ts.tv_nsec;
}

struct eClockState {
  std::mutex lock;
  std::function<int64_t()> override;  // a fake clock counts from the process start (0)
  const int64_t start = RealCounter();
};

eClockState& ClockState() {
  static eClockState state;
  return state;
}

// Touch the state during static initialisation so the process start is
// taken as early as possible.
[[maybe_unused]] const bool kStarted = (ClockState(), true);

// Counts since the process started.
int64_t Elapsed() {
  auto& state = ClockState();
  std::lock_guard guard(state.lock);
  return state.override ? state.override() : RealCounter() - state.start;
}

}  // namespace

int64_t QueryPerformanceCounter() {
  auto& state = ClockState();
  std::lock_guard guard(state.lock);
  return state.override ? state.override() : RealCounter();
}

int64_t QueryPerformanceFrequency() { return kFrequency; }

uint32_t GetTickCount() { return static_cast<uint32_t>(QueryPerformanceCounter() / (kFrequency / 1000)); }

int64_t ProcessMilliseconds() {
  const int64_t elapsed = Elapsed();
  return elapsed < 0 ? 0 : elapsed / (kFrequency / 1000);
}

void SetCounterOverride(std::function<int64_t()> counter) {
  auto& state = ClockState();
  std::lock_guard guard(state.lock);
  state.override = std::move(counter);
}

}  // namespace Platform
