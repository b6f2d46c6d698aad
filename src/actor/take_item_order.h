// The take-item order (Order::eTakeItem, registered as "eTakeItem"): the
// actor brings an item whose stuff carries the given tags from its main
// inventory box into its right hand. It is done at once when the right hand
// holds such an item already, waits while the hand is busy or the item it
// found is reserved by anyone, then starts the inventory operation
// "TakeToRight" from the item's place and ends when that operation is done.
// It fails only when neither the hand nor the box holds an item with the
// tags. Stopping it does not stop an operation it started.
//
// Saved as {eTakeItem "<tags separated by blanks>"}; the operation is not
// saved (a loaded order looks again).
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/tags.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eTakeItem : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eTakeItem";

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // The tags.
  void GetDebugText(std::string& text) const override;

  const eTags& GetTags() const { return tags_; }
  // The inventory operation it started, -1 for none.
  int32_t GetOperation() const { return operation_; }

 private:
  friend tRef<eTakeItem> NewTakeItem(const eTags& tags);

  eTags tags_;
  int32_t operation_ = -1;
};

// A new take-item order with a copy of the tags.
tRef<eTakeItem> NewTakeItem(const eTags& tags);

}  // namespace Order
