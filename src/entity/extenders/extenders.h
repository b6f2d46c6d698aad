// A game entity's extender list: its extenders in the order they were
// attached, each held by one reference, three quick slots for the kinds that
// are asked for every quant (vitality, stuff holder, inventory) and the OR of
// every extender's event mask, so that an entity whose extenders want none
// of an event pays one bit test for it.
//
// Most game entities have no extenders: they all point at one shared empty
// list (Empty), which is never changed; an entity gets a list of its own
// with its first extender and frees it with itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "entity/extenders/extender.h"
#include "platform/counted_ref.h"

class eGameEntity;

namespace Entity {

class eExtenders {
 public:
  static constexpr uint8_t kNotFound = 255;
  static constexpr int32_t kQuickSlots = 3;

  eExtenders() = default;
  // Destroy.
  ~eExtenders();
  eExtenders(const eExtenders&) = delete;
  eExtenders& operator=(const eExtenders&) = delete;

  // The one list that entities without extenders point at.
  static eExtenders& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  // Appends the extender with one reference of the list's (and fills the
  // quick slot it asks for), recomputing the combined mask when asked.
  void Add(eExtender* extender, bool recompute);
  // The first extender named by the tag, or null.
  eExtender* Find(const eTag& kind) const;
  // Its position, or kNotFound.
  uint8_t IndexOf(const eTag& kind) const;
  // Sends the event to every extender whose mask holds its kind, in list
  // order; an extender attached by one of them gets the next event, not
  // this one. The caller has tested Wants.
  void HandleEvent(const eExtenderEvent& event);
  bool Wants(int32_t kind) const { return (mask_ >> kind & 1u) != 0; }
  // The list of a copied entity: shared extenders (mask bit 14) are the
  // same objects, the others private copies where their kinds make them.
  std::unique_ptr<eExtenders> Clone() const;
  // Gives every extender that is not shared the new owner (OnAttach when it
  // changed).
  void SetOwner(eGameEntity* entity);
  // Declares the listed extenders' properties to the current reflection
  // request (grouped ones inside a group of their name).
  void DeclareProperties();
  void RecomputeMask();
  // Releases every extender and empties the list.
  void Destroy();

  size_t Size() const { return extenders_.size(); }
  eExtender* At(size_t index) const { return extenders_[index].Get(); }
  eExtender* GetQuickSlot(int32_t slot) const { return quick_[slot]; }
  uint32_t GetMask() const { return mask_; }

 private:
  std::vector<tRef<eExtender>> extenders_;
  eExtender* quick_[kQuickSlots] = {};
  uint32_t mask_ = 0;
};

}  // namespace Entity
