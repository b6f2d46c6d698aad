// The hand bind (Order::eBindHand, "eBindHand"): brings the actor within
// hand reach of a point (where a mine is laid or cleared). The point is the
// only candidate; it counts as reached closer than h x the unit radius +
// tolerance + reach + 1, h being 3 while the chassis turns (movement state
// 1) and 1.5 otherwise. The final approach ends on the circle of radius
// h x unit radius + reach round the point: straight to where the line from
// the point to the actor crosses it when that way is cheap (its cost below
// twice its length), else a path to the point cut where it enters the
// circle. Then the base turn. Never lost. Saved: the target only.
//
// Quant step.
#pragma once

#include "actor/bind_order.h"
#include "math/vec3.h"

namespace Order {

class eBindHand : public eBind {
 public:
  static constexpr const char* kClassName = "eBindHand";

  static tRef<eOrder> Create(const Vec3& point, float reach, float tolerance);

  const char* GetClassName() const override { return kClassName; }
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  void BuildCandidates() override;
  bool IsTargetLost() const override { return false; }
  bool IsCandidateReached(size_t candidate) override;

  float GetReach() const { return reach_; }
  float GetTolerance() const { return tolerance_; }

 private:
  // 3 while the chassis turns, else 1.5.
  float HandFactor() const;
  float UnitRadius() const;

  float reach_ = 0.0f;
  float tolerance_ = 0.0f;
};

}  // namespace Order
