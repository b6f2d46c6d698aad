/*
 * Runs a gun crew's switch of state as an order, and counts crew animations through marker orders.
 * The switch order works in steps: it lets an earlier switch finish, sets the new state on the
 * extender, then holds itself open with a one-second wait as its child. Registration lets both
 * orders be created by class name, and the binding gives mission commands the switch order.
 */
#include "actor/cannon_orders.h"

#include <utility>

#include "actor/actor.h"
#include "actor/cannon_extender.h"
#include "actor/wait_order.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

tRef<eCannonState> eCannonState::Create(int32_t state) {
  tRef<eCannonState> order(new eCannonState(), kAdoptRef);
  order->state_ = state;
  return order;
}

int32_t eCannonState::Step(int32_t phase) {
  Entity::eCannonExtender* cannon = Entity::GetCannonExtender(GetActor());
  if (!cannon) return Failed;
  if (phase == 0) {
    // A loaded order may name no state: the extender would refuse it, and
    // the order would wait for a switch that never comes.
    if (state_ < 0 || state_ > 2) return Failed;
    if (cannon->IsSwitching()) waiting_ = true;
  } else if (phase != 1) {
    return Done;
  }
  if (waiting_) {
    if (cannon->IsSwitching()) return Running;
    waiting_ = false;
  }
  const auto target = static_cast<Entity::eCannonExtender::eState>(state_);
  // The child test keeps the state from being set again, and the wait from restarting, while the
  // wait runs. A gun already in the target state gets no wait and the order ends at once.
  if (!GetChild() && cannon->GetState() != target) {
    cannon->SetState(target);
    SetChild(eWait::Create(1.0f));
  }
  if (eOrder* child = GetChild()) {
    if (child->Update() == Running) return Running;
    SetChild(nullptr);
  }
  return Done;
}

void eCannonState::Load(eSDLReader& reader) { state_ = reader.GetInt(); }

void eCannonState::Save(eSDLWriter& writer) const { writer.Stream().WriteInt(state_); }

void eCannonState::GetDebugText(std::string& text) const {
  text = eFormat("state %1%%2%").AddInt(state_).AddString(waiting_ ? " waiting" : "").GetText();
}

// The count follows the marker's lifetime, so markers dropped without running are subtracted too:
// two queued give 2, destroying both gives 0.
eAnimationCompleted::eAnimationCompleted(std::shared_ptr<int32_t> counter) : counter_(std::move(counter)) {
  if (counter_) ++*counter_;
}

eAnimationCompleted::~eAnimationCompleted() {
  if (counter_) --*counter_;
}

namespace {

const eRegistration g_cannonStateOrder("eCannonState", &Create<eCannonState>);
const eRegistration g_animationCompletedOrder("eAnimationCompleted", &Create<eAnimationCompleted>);

// The mission commands' gun switch.
const Core::tBinding g_newCannonState(Helper::OrderMakerCalls().newCannonState,
                                      [](int32_t state) -> eOrder* { return eCannonState::Create(state).Detach(); });

}  // namespace

}  // namespace Order
