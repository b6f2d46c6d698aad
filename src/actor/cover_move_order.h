// The order that changes the actor's position inside its cover (a kind of
// the cover position table): done at once when the actor holds that kind
// already; otherwise the cover is asked for the kind, the body's bone tree
// is told, and the order runs until the state machine has reached the
// kind's state. It fails only for an actor without a cover part of its own.
// It is not in the order registry and is never saved.
#pragma once

#include <cstdint>

#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eCoverMove : public eSingleOrder {
 public:
  static tRef<eCoverMove> Create(int32_t kind);

  explicit eCoverMove(int32_t kind) : kind_(kind) {}

  const char* GetClassName() const override { return "eCoverMove"; }
  int32_t Step(int32_t phase) override;

  int32_t GetKind() const { return kind_; }

 private:
  int32_t kind_;
};

}  // namespace Order
