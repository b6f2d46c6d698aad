// The move-to-cover order (Order::eMoveToCover, registered as
// "eMoveToCover"): the actor takes a given cover spot. It reserves the spot,
// walks onto its position (a position bind with three retries) and gives the
// spot to its cover part, which keeps the reservation from then on. A spot
// another actor has reserved fails the order; stopping the order, or a walk
// that fails for good, releases the reservation, so none is left behind.
//
// Saved: the spot's x and y (the search point while the spot is still to be
// searched, so a loaded order saved again keeps its point). A loaded order has no spot yet: it searches the
// spot nearest to the saved point (within 16 units) when it starts, and
// fails when there is none (going on with an empty spot would reserve
// nothing and walk to the world's origin).
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/cover_spot.h"
#include "math/vec2.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eMoveToCover : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eMoveToCover";
  // The walk's retries.
  static constexpr uint32_t kWalkRetries = 3;

  static tRef<eOrder> Create(const Cover::eSpot& spot);

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const Cover::eSpot& GetSpot() const { return spot_; }
  const Vec2& GetSearchPoint() const { return searchPoint_; }
  bool IsReserved() const { return reserved_ != 0; }

 private:
  void ReleaseSpot();

  Cover::eSpot spot_;
  Vec2 searchPoint_;
  uint8_t reserved_ = 0;
};

}  // namespace Order
