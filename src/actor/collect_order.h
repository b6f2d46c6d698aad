// The collect order (Order::eCollect, registered as "eCollect"): the actor
// walks up to an item lying in the world and picks it up into its right
// hand. It binds tightly to the item (within twice its radius, half as far
// again while it runs), then runs the inventory operation "PickupToRight"
// from the item with {"try_arrange_box" = "1"} and ends when the operation
// is done. It fails without a word when the item is gone, held or carried
// by someone (linked to another entity), armed by somebody (a stuff holder
// with an activator), or when the actor's right hand is busy.
//
// Saved: the target's 16-bit entity id (65535 none); a loaded collect starts
// again with its walk.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eGameEntity;

namespace Order {

class eCollect : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eCollect";

  enum eStage : int32_t { StageApproach = 0, StagePickingUp = 1 };

  ~eCollect() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  eEntity* GetTarget() const { return target_.Get(); }
  int32_t GetOperation() const { return operation_; }
  int32_t GetStage() const { return stage_; }

 private:
  friend tRef<eOrder> NewCollect(eGameEntity* target);

  SoftLink<eEntity> target_;
  int32_t operation_ = -1;
  int32_t stage_ = StageApproach;
};

tRef<eOrder> NewCollect(eGameEntity* target);

}  // namespace Order
