// The logical thread that keeps time: it advances the timer queue by its
// period and updates the GUI and the input devices, also while no quant runs.
#pragma once

#include "core/thread_manager.h"

namespace Core {

class eClockThread : public eThread {
 public:
  // "clock", period 10, resync limit 0.
  eClockThread();
  void Run() override;
};

}  // namespace Core
