// The one-shot timers of eEventable receivers. Deadlines are performance
// counter values; the clock thread advances the queue in whole periods, so a
// timer fires on the first period boundary at or after its deadline, never
// earlier. Among the timers due at one boundary the most recently added slot
// fires first (slots are scanned from the top down).
//
// Main thread only, like the events.
#pragma once

#include <cstdint>

struct eEvent;
class eEventable;

class eTimerQueue {
 public:
  // Takes the performance counter now as the last processed boundary. Called
  // at start-up and when a game page starts.
  static void Start();

  // Processes the period boundaries passed since the last one, each firing
  // the timers due by it. A clock that fell more than 20 periods behind skips
  // to the latest boundary and processes that one alone, so the timers due
  // during the stall fire together instead of the queue catching up on them.
  static void Tick(int64_t now, int64_t period);

  // Frees every pending event without telling its receiver and forgets all
  // timers. Called at shut-down.
  static void Clear();

 private:
  friend class eEventable;

  // Arms (or re-arms) the receiver's timer with this key; event is owned by
  // the queue from here on (null: a plain timer).
  static void Arm(eEventable* receiver, intptr_t key, int delayMs, eEvent* event);
  static void Cancel(eEventable* receiver, intptr_t key);
  static void CancelAll(eEventable* receiver);
};
