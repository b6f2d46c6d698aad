// The movement change: the actor's chassis gets a movement type and a
// movement mode (-1 keeps either). With wait set the order runs until the
// chassis moves with the new type, and fails when the chassis refused it.
#pragma once

#include <cstdint>

#include "order/single_order.h"

namespace Order {

class eMovementChange : public eSingleOrder {
 public:
  static tRef<eMovementChange> Create(int32_t type, int32_t mode, bool wait);

  const char* GetClassName() const override { return "eMovementChange"; }
  int32_t Step(int32_t phase) override;
  // The type and the mode.
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetType() const { return type_; }
  int32_t GetMode() const { return mode_; }
  bool Waits() const { return wait_ != 0; }

 private:
  int32_t type_ = -1;
  int32_t mode_ = -1;
  int32_t wait_ = 0;
};

}  // namespace Order
