#include "actor/move_smooth.h"

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/services.h"

namespace Order {

tRef<eMoveSmooth> eMoveSmooth::Create(const Vec2& a, const Vec2& b, const Vec2& c) {
  tRef<eMoveSmooth> order(new eMoveSmooth(), kAdoptRef);
  order->a_ = a;
  order->b_ = b;
  order->c_ = c;
  return order;
}

int32_t eMoveSmooth::Step(int32_t) { return Done; }

int32_t eMoveSmooth::Start(eActor&) { return Failed; }

}  // namespace Order
