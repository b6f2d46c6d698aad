// The logical thread that advances the simulation: one quant per run. Its
// period is the quant step of the game time, and its speed factor is the
// game speed that the quant control's ramp moves.
#pragma once

#include "core/thread_manager.h"

namespace Core {

class eQuantThread : public eThread {
 public:
  // "quant", period 20 (the quant step follows), resync limit 20; binds its
  // speed factor to the quant control.
  eQuantThread();
  ~eQuantThread() override;

  // The quant step becomes the period.
  void OnPeriodChanged() override;
  // s_deltaQuant, deferred events, GUI and input, then under execution state
  // 1: event 1024 and, unless paused, one quant with its profiling sample.
  void Run() override;
};

}  // namespace Core
