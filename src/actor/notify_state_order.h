// The order that reports back to a brain state: the last step a state
// pushes onto its state order when it wants to know the outcome. Reached by
// the queue, it tells the state {kind, 1, 0} and is done; dropped before it
// ran (the state order replaced or stopped and deleted first), it tells the
// state {kind, 0, 0} from its destructor, unless the state's brain is being
// destroyed (status bit 25), when nobody is told. It keeps any owner it is
// given, is not in the order registry and so is never saved.
#pragma once

#include <cstdint>
#include <string>

#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Actor {
class eBrainState;
}

namespace Order {

class eNotifyState : public eSingleOrder {
 public:
  static tRef<eNotifyState> Create(Actor::eBrainState* state, int32_t kind);

  eNotifyState(Actor::eBrainState* state, int32_t kind) : state_(state), kind_(kind) {}
  ~eNotifyState() override;

  const char* GetClassName() const override { return "eNotifyState"; }
  // "<path of the state>" in quotes.
  void GetDebugText(std::string& text) const override;
  // Any owner stays (the order base's behaviour, not the single order's).
  void OnOwnerSet() override {}
  int32_t Step(int32_t phase) override;

  bool IsNotified() const { return notified_; }

 private:
  bool notified_ = false;
  Actor::eBrainState* state_;
  int32_t kind_;
};

}  // namespace Order
