// The brain-update order (Order::eBrainUpdate, registered as
// "eBrainUpdate"): asks the actor's brain to think again at its next update
// (status bit 27), and is done at once. Brain states queue it behind work
// after which the state must be chosen afresh.
//
// Quant step.
#pragma once

#include <cstdint>

#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eBrainUpdate : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eBrainUpdate";

  static tRef<eOrder> Create();

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
};

}  // namespace Order
