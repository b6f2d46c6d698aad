// How an order is given to an actor: the flags record of eActor::AddOrder.
// Bit 0 "queue" appends the order after the queued ones, bit 1 "now" puts it
// in front of the running order (which is interrupted), bit 2 "reset"
// resets the brain first, bit 3 "force" lets an actor that is linked to
// another take it. An order needs one of the first two. The delay holds the
// order back for that many game milliseconds.
#pragma once

#include <cstdint>

namespace Order {

struct eOrderFlags {
  static constexpr uint32_t Queue = 0x1;
  static constexpr uint32_t Now = 0x2;
  static constexpr uint32_t Reset = 0x4;
  static constexpr uint32_t Force = 0x8;

  eOrderFlags() = default;
  explicit eOrderFlags(uint32_t bits, int32_t delayMs = 0) : flags(bits), delay(delayMs) {}

  // A start delay under one second drawn from the current random generator
  // (one draw), so that orders given to several units at once do not all
  // start in the same quant.
  void SetRandomDelay();

  bool Has(uint32_t bit) const { return (flags & bit) != 0; }

  uint32_t flags = 0;
  int32_t delay = 0;  // game milliseconds
};

}  // namespace Order
