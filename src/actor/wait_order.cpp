/*
 * Implements a timed idle order and makes it available both to the order registry and to the
 * mission commands. Creation, loading and phase 0 each fill the remaining time from the duration,
 * and only Step lowers it.
 */
#include "actor/wait_order.h"

#include "core/format.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

tRef<eWait> eWait::Create(float seconds) {
  tRef<eWait> order(new eWait(), kAdoptRef);
  order->duration_ = static_cast<int32_t>(seconds * 1000.0f);
  // What a save before the first update writes: all of it is left.
  order->remaining_ = order->duration_;
  return order;
}

// The quant of phase 0 already counts: with a 100 ms step, a wait of 250 ms goes to 150, 50 and
// -50 and is done on the third call.
int32_t eWait::Step(int32_t phase) {
  if (phase == 2) return Running;
  if (phase == 0) remaining_ = duration_;
  remaining_ -= Core::GetQuantControl().GetQuantStep();
  return remaining_ <= 0 ? Done : Running;
}

void eWait::Load(eSDLReader& reader) {
  duration_ = reader.GetInt();
  remaining_ = duration_;
}

void eWait::Save(eSDLWriter& writer) const { writer.Stream().WriteInt(remaining_); }

void eWait::GetDebugText(std::string& text) const {
  text = eFormat("%1% [%2%]").AddInt(remaining_).AddInt(duration_).GetText();
}

namespace {

const eRegistration g_waitOrder("eWait", &Create<eWait>);

// The mission commands' idle order.
const Core::tBinding g_newWait(Helper::OrderMakerCalls().newWait,
                               [](float seconds) -> eOrder* { return eWait::Create(seconds).Detach(); });

}  // namespace

}  // namespace Order
