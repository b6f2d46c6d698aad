// The tight bind (Order::eBindTight, "eBindTight"): brings the actor right
// up to an entity (for a melee blow, an inventory exchange, a pick-up). Its
// one candidate is where a straight way from the actor towards the entity
// first touches the entity's areas, when that way is fairly free (its cost
// at most 1.5 times its length, or passable and shorter than 32 units);
// otherwise the entity's position. A stop distance d keeps the actor d short
// of the entity along the line (of its position, or with "after touch" of
// the touching point); an actor nearer than that stays where it is.
//
// Reached: within 5 of a found spot when the entity is gone or resting, 30
// otherwise; within 32 of the entity's position. Approach: straight to a
// found spot; else a path that touches the entity's obstacle areas (searched
// with its obstacles off); else a move task to its position. Then the base
// turn. Saved after the target: after touch (integer), stop distance.
//
// Quant step.
#pragma once

#include "actor/bind_order.h"

namespace Order {

class eBindTight : public eBind {
 public:
  static constexpr const char* kClassName = "eBindTight";

  static tRef<eOrder> Create(eGameEntity* target, bool afterTouch, float stopDistance);

  const char* GetClassName() const override { return kClassName; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  void BuildCandidates() override;
  bool IsCandidateReached(size_t candidate) override;

  bool IsFound() const { return found_; }
  float GetFoundCost() const { return foundCost_; }
  float GetStopDistance() const { return stopDistance_; }
  bool IsAfterTouch() const { return afterTouch_; }

 private:
  bool found_ = false;
  float foundCost_ = 0.0f;
  float stopDistance_ = 0.0f;
  bool afterTouch_ = false;
};

}  // namespace Order
