/*
 * Picks a cover spot once, in phase 0, and hands the work to a move-to-cover child that is updated
 * from that same call onwards and whose result becomes the order's own.
 */
#include "actor/hideout_order.h"

#include "actor/actor.h"
#include "actor/cover_spot.h"
#include "actor/move_to_cover_order.h"
#include "actor/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec3.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_hideout(eHideout::kClassName, &Create<eHideout>);

}  // namespace

tRef<eOrder> eHideout::Create(float radius) {
  tRef<eHideout> order(new eHideout(), kAdoptRef);
  order->radius_ = radius;
  return order;
}

int32_t eHideout::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase != 0 && phase != 1) return Failed;
  if (phase == 0) {
    eActor* actor = GetActor();
    if (!actor) return Failed;
    const Vec3 at = actor->GetChassisPosition();
    Cover::eSpot spot;
    if (!Actor::CoverCalls().search(actor, Vec2(at.x, at.y), radius_, kPick, spot)) return Failed;
    SetChild(eMoveToCover::Create(spot));
  }
  eOrder* child = GetChild();
  // Without a child in phase 1 there is nothing left to carry out, so the order ends as done; the
  // search is not repeated.
  if (!child) return Done;
  const int32_t result = child->Update();
  // A finished child is dropped at once, so it is not updated again.
  if (result != Running) SetChild({});
  return result;
}

void eHideout::Load(eSDLReader& reader) { radius_ = reader.GetFloat(); }

void eHideout::Save(eSDLWriter& writer) const { writer.Stream().WriteFloat(radius_); }

}  // namespace Order
