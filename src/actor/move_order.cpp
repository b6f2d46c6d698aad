#include "actor/move_order.h"

#include "actor/actor.h"
#include "actor/services.h"
#include "core/format.h"

namespace Order {

tRef<eMove> eMove::Create(const Actor::eRoute& route, int32_t moveFlags) {
  tRef<eMove> order(new eMove(), kAdoptRef);
  order->route_ = route;
  order->moveFlags_ = moveFlags;
  return order;
}

int32_t eMove::Step(int32_t) { return Done; }

bool eMove::Query(eOrderQuery& query) { return eSingleOrder::Query(query); }

void eMove::GetDebugText(std::string& text) const {
  const Vec3 first = route_.points.empty() ? Vec3() : route_.points.front();
  text = eFormat("(%1%, %2%)").AddFloat(first.x).AddFloat(first.y).GetText();
}

}  // namespace Order
