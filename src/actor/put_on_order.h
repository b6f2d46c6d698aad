// The put-on order (Order::ePutOn, registered as "ePutOn"): a human puts on
// the skin (uniform) item at a location. It reserves the item, plays
// "squat_repair_1" through the human's state-machine handler, then drops a
// new item of its old skin's stuff at its feet, wears the new skin and takes
// the item out of the location for good. It fails at once for an actor that
// is no human or a location that holds no skin item tagged "skin", and when
// the animation fails; stopped before the animation ends, it gives the item
// back untouched and the human keeps his skin. The old skin's stuff not
// being found is only a warning: the new skin is still put on.
//
// The inventory's "UseItem" operation gives this order to a human's brain
// (after a brain reset). Nothing of it is saved: a loaded put-on has no item
// and fails.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "items/location.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

class ePutOn : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "ePutOn";
  // The animation and how it is played: by the human's handler, from its
  // start.
  static constexpr const char* kAnimation = "squat_repair_1";
  static constexpr uint32_t kAnimationFlags = 0x10001;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  const Inventory::eLocation& GetLocation() const { return location_; }

 private:
  friend tRef<ePutOn> NewPutOn(const Inventory::eLocation& location);

  // Drops the old skin's stuff as an item, wears the new skin and takes the
  // item out of the location.
  void SwapSkin(eActor& human, const std::string& skin);

  Inventory::eLocation location_;
};

// A new put-on order with a copy of the location.
tRef<ePutOn> NewPutOn(const Inventory::eLocation& location);

}  // namespace Order
