// The position bind (Order::eBindPosition, "eBindPosition"): brings the
// actor onto an exact point. The point is the only candidate; it counts as
// reached within 1 unit at the first test (an actor already standing there
// is done in the first step, without a child) and within 16 afterwards. The
// final approach is a path to the point (maximum cost 100000); nothing is
// left to do once there. Never lost. Saved: the target only.
//
// Quant step.
#pragma once

#include "actor/bind_order.h"
#include "math/vec3.h"

namespace Order {

class eBindPosition : public eBind {
 public:
  static constexpr const char* kClassName = "eBindPosition";

  static tRef<eOrder> Create(const Vec3& point);

  const char* GetClassName() const override { return kClassName; }
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  tRef<eOrder> MakeTurn(size_t candidate) override { return (void)candidate, tRef<eOrder>(); }
  void BuildCandidates() override;
  bool IsTargetLost() const override { return false; }
  bool IsCandidateReached(size_t candidate) override;

 private:
  bool firstTest_ = true;
};

}  // namespace Order
