// The rotate order: the actor's chassis turns it towards a target (an actor,
// or a point), within a tolerance in radians (0 for the brain states, five
// degrees for some orders), or precisely. The chassis does the turning and
// reads the target, the precise flag and the tolerance from the order; the
// order hands it the command of each phase and maps its answers to results
// (movement_answers.h).
#pragma once

#include <cstdint>

#include "items/targets/target.h"
#include "order/single_order.h"

namespace Order {

class eRotate : public eSingleOrder {
 public:
  // A copy of the target; not precise.
  static tRef<eRotate> Create(const eTarget& target, float tolerance);

  const char* GetClassName() const override { return "eRotate"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const eOperationTarget& GetTarget() const { return target_; }
  bool IsPrecise() const { return precise_ != 0; }
  void SetPrecise(bool on) { precise_ = on ? 1 : 0; }
  float GetTolerance() const { return tolerance_; }

 private:
  eOperationTarget target_;
  uint8_t precise_ = 0;
  float tolerance_ = 0.0f;
};

}  // namespace Order
