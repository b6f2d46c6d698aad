// The kit exchange (Order::eKitExchange, registered as "eKitExchange"): the
// actor moves a repair kit (an item whose stuff carries the tag
// "repair_kit") between its inventory box and a partner's: direction 1
// takes one from the partner, 0 gives one to it. It binds tightly to the
// partner (12 units short of its touching point) and begins only in a
// quant whose fresh bind finishes at its first update, that is when the
// actor already stands at the partner; then it starts "Xchange" from the
// source's first kit into the destination's box, or, for a destination
// without a box, "PutFromRight", and ends done when that operation is.
// It fails without a partner and when the source holds no kit (so a smart
// repair that sent it decides again instead of waiting for ever).
//
// Saved: nothing of its own; a loaded exchange has no partner and fails.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eGameEntity;
class eTags;

namespace Order {

class eKitExchange : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eKitExchange";

  enum eDirection : int32_t { GiveToPartner = 0, TakeFromPartner = 1 };

  ~eKitExchange() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  eEntity* GetPartner() const { return partner_.Get(); }
  int32_t GetDirection() const { return direction_; }
  int32_t GetOperation() const { return operation_; }

 private:
  friend tRef<eKitExchange> NewKitExchange(eGameEntity* partner, int32_t direction);

  int32_t StartExchange(eGameEntity& actor, eGameEntity& partner);

  SoftLink<eEntity> partner_;
  int32_t direction_ = TakeFromPartner;
  int32_t operation_ = -1;
};

// An exchange with the partner (or none) in the direction.
tRef<eKitExchange> NewKitExchange(eGameEntity* partner, int32_t direction);

// The filter of repair kits: the one tag "repair_kit".
const eTags& RepairKitFilter();
// Whether the entity's inventory box holds a repair kit (false without a
// box).
bool HasRepairKit(const eGameEntity* entity);

}  // namespace Order
