// The smooth move: a route shaped through three waypoints A, B and C (the
// legs joined end to end and smoothed), followed by a move order. It ends as
// soon as the move's cursor reaches the last segment of the first leg, so
// that the next smooth move takes over beyond A without stopping. Not
// registered and never saved.
#pragma once

#include <cstdint>

#include "math/vec2.h"
#include "order/single_order.h"

namespace Order {

class eMoveSmooth : public eSingleOrder {
 public:
  static tRef<eMoveSmooth> Create(const Vec2& a, const Vec2& b, const Vec2& c);

  const char* GetClassName() const override { return "eMoveSmooth"; }
  int32_t Step(int32_t phase) override;

  const Vec2& GetA() const { return a_; }
  const Vec2& GetB() const { return b_; }
  const Vec2& GetC() const { return c_; }
  int32_t GetLastSegment() const { return lastSegment_; }

 private:
  int32_t Start(eActor& actor);

  Vec2 a_, b_, c_;
  int32_t lastSegment_ = 0;
};

}  // namespace Order
