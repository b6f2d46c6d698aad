/*
 * Tells a brain state whether its queue got this far: Step reports 1, and the destructor reports 0
 * if Step never ran.
 */
#include "actor/notify_state_order.h"

#include "actor/brain.h"
#include "actor/brain_state.h"
#include "core/format.h"

namespace Order {

tRef<eNotifyState> eNotifyState::Create(Actor::eBrainState* state, int32_t kind) {
  return tRef<eNotifyState>(new eNotifyState(state, kind), kAdoptRef);
}

eNotifyState::~eNotifyState() {
  if (notified_ || !state_) return;
  const Actor::eBrain* brain = state_->GetBrain();
  if (brain && brain->HasStatus(Actor::eBrain::StatusDestroying)) return;
  state_->HandleEvent({kind_, 0, 0});
}

void eNotifyState::GetDebugText(std::string& text) const {
  text += (eFormat("\"%1%\"") << (state_ ? state_->GetPath() : std::string())).GetText();
}

int32_t eNotifyState::Step(int32_t phase) {
  (void)phase;
  // Set before the event goes out, so a handler that drops this order does not cause a second
  // report.
  notified_ = true;
  if (state_) state_->HandleEvent({kind_, 1, 0});
  return Done;
}

}  // namespace Order
