// The gun crew's orders. eCannonState asks the actor's cannon extender for
// a state and waits until the switch is done: first out a switch animation
// that still runs from an earlier switch, then one second after its own
// switch. An actor without a cannon extender fails it, as does a target
// state that is none of fire, move and trailing (saved orders are outside
// input).
//
//   {eCannonState 1}
//
// eAnimationCompleted is the marker the extender queues behind each crew
// animation: it counts the extender's pending crew animations up while it
// lives and down when it goes, and it ends as soon as it runs, that is once
// the crew member's animation before it has ended. Saved, it keeps nothing
// and counts nothing when loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eCannonState : public eSingleOrder {
 public:
  static tRef<eCannonState> Create(int32_t state);

  const char* GetClassName() const override { return "eCannonState"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  void GetDebugText(std::string& text) const override;

  int32_t GetTargetState() const { return state_; }
  bool IsWaiting() const { return waiting_; }

 private:
  int32_t state_ = 0;
  bool waiting_ = false;
};

class eAnimationCompleted : public eSingleOrder {
 public:
  eAnimationCompleted() = default;
  // Counts the counter up.
  explicit eAnimationCompleted(std::shared_ptr<int32_t> counter);
  // Counts it down.
  ~eAnimationCompleted() override;

  const char* GetClassName() const override { return "eAnimationCompleted"; }

 private:
  std::shared_ptr<int32_t> counter_;
};

}  // namespace Order
