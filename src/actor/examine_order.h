// The examine order (Order::eExamine, registered as "eExamine"): the actor
// goes to an entity and opens its inventory for the player. It walks up to
// the target (onto its "examine" bone when the skeleton has one, else right
// up to it) unless it examines itself or something it carries; a creature it
// examines is first turned towards it and waited for until its brain has no
// orders left; then the player's inventory exchange opens between the two.
//
// A target that is gone or skips its updates fails the order. An actor the
// player may not examine (another player's, or one without the "select"
// flag), and a target already in an exchange, make the actor say "examine
// failed" and fail the order (issuers see the refusal in their status
// cells). While the player has an exchange open the order waits.
//
// Saved: the target's 16-bit entity id (65535 none).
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

class eExamine : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eExamine";

  enum eState : int32_t {
    StateApproach = 0,
    StateWaitForTarget = 1,
    StateBindAgain = 2,
    StateExamine = 3,
  };

  static tRef<eOrder> Create(eGameEntity* target);

  ~eExamine() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetState() const { return state_; }
  eEntity* GetTarget() const { return target_.Get(); }

 private:
  int32_t Examine(eActor& actor, eGameEntity& target);

  int32_t state_ = StateApproach;
  SoftLink<eEntity> target_;
};

}  // namespace Order
