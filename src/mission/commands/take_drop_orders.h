// The two orders a human follows when the mission has him take an item out
// of another entity or put the item in his hand into one, after he has
// walked up to it: Order::eOrderTake and Order::eOrderDrop, single orders
// registered in the order registry as "eOrderTake" and "eOrderDrop" so that
// a saved game restores them. Each waits for the inventory operation it
// started; the operation's id is not saved (a restored take goes on with
// its second stage, which starts its own).
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "mission/commands/services.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eOrderTake : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eOrderTake";

  const char* GetClassName() const override { return kClassName; }
  // The item leaves the target for the actor's box, then goes from the box
  // into the right hand.
  int32_t Step(int32_t phase) override;
  // The stage flag, the tags, the target's 16-bit entity id (-1 none).
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  eTags tags;
  SoftLink<eEntity> target;
  int32_t operation = -1;
  bool stage = false;
};

class eOrderDrop : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eOrderDrop";

  const char* GetClassName() const override { return kClassName; }
  // The item in the right hand goes into the target's box; active while
  // the exchange runs, which its stop cancels.
  int32_t Step(int32_t phase) override;
  // The target's 16-bit entity id (-1 none).
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  SoftLink<eEntity> target;
  int32_t operation = -1;
};

}  // namespace Order

namespace Helper {

// The orders of "inventory": to take an item with the tags out of the
// target, and to put the item in hand into it.
tRef<Order::eOrder> NewOrderTake(eGameEntity* target, const eTags& tags);
tRef<Order::eOrder> NewOrderDrop(eGameEntity* target);

}  // namespace Helper
