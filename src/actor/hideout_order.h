// The hideout order (Order::eHideout, registered as "eHideout"): the actor
// finds a cover spot round its own position within a radius and takes it
// (a move to cover). Of the spots the search finds, the first is taken with
// probability 0.5, the second 0.25 and so on, the last taking the rest, so
// units sent to hide together spread over the spots. No spot fails the order
// in its first quant.
//
// Saved: the radius.
//
// Quant step.
#pragma once

#include <cstdint>

#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eHideout : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eHideout";
  // The chance of the first spot found (then half of the rest each).
  static constexpr float kPick = 0.5f;

  static tRef<eOrder> Create(float radius);

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  float GetRadius() const { return radius_; }

 private:
  float radius_ = 0.0f;
};

}  // namespace Order
