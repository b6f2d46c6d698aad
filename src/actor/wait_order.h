// The wait order: the actor idles for a duration. Made in seconds and kept
// in milliseconds of game time; each quant counts the remaining time down by
// the quant step. A saved wait writes its remaining time, which loads as the
// new duration, so a wait resumed from a saved game waits what was left.
#pragma once

#include <cstdint>
#include <string>

#include "order/single_order.h"

namespace Order {

class eWait : public eSingleOrder {
 public:
  // Seconds x 1000 truncated to whole milliseconds.
  static tRef<eWait> Create(float seconds);

  const char* GetClassName() const override { return "eWait"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // "<remaining> [<duration>]".
  void GetDebugText(std::string& text) const override;

  int32_t GetDuration() const { return duration_; }
  int32_t GetRemaining() const { return remaining_; }

 private:
  int32_t duration_ = 0;
  int32_t remaining_ = 0;
};

}  // namespace Order
