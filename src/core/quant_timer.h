// A timer in game time: the game time at which it is due, in milliseconds, 0
// while it is not running. Data files store it as the seconds remaining from
// now (the deadline form of game_time.h).
#pragma once

#include <cstdint>

class eQuantTimer {
 public:
  constexpr eQuantTimer() = default;

  // The due time, for the deadline reading and writing.
  int32_t& Due() { return due_; }
  int32_t Due() const { return due_; }

  bool IsRunning() const { return due_ != 0; }
  // Due in that many seconds of game time from now.
  void Start(float seconds);
  void Stop() { due_ = 0; }
  // True once the due time is reached; the timer then stops.
  bool Passed();

 private:
  int32_t due_ = 0;
};
