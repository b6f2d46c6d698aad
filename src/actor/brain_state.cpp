// The brain states' chain operations, events, state orders and debug texts.
// The registry is in brain_state_registry.cpp.
#include "actor/brain_state.h"

#include <utility>

#include "actor/brain.h"
#include "core/error.h"
#include "core/format.h"
#include "order/complex_order.h"

namespace Actor {

eBrainState::~eBrainState() = default;

// Only the brain pointer is tested here. A missing parent is Leave's own check, because a root has
// a brain but cannot leave.
bool eBrainState::CheckInTree() const {
  if (brain_) return true;
  Error::WarningFmt("eActorBrainState", __LINE__, eFormat("brain state \"%1%\" cannot leave without a parent") << name_);
  return false;
}

eBrainState* eBrainState::AddSubState(std::unique_ptr<eBrainState> state) {
  if (!state) return nullptr;
  // Brain and parent are set before event 1, so a handler can already create its own sub-states or
  // use the brain. The state joins subStates_ only after that event.
  state->brain_ = brain_;
  state->parent_ = this;
  state->HandleEvent({1, 0, 0});
  subStates_.push_back(std::move(state));
  return subStates_.back().get();
}

void eBrainState::EnterSubState(eBrainState* state) {
  if (!state || !CheckInTree()) return;
  // The old child must leave before active_ changes: its Leave clears active_, and this state
  // hears event 3 with reason 1 before the new child hears event 2.
  if (active_) active_->Leave(LeaveReplaced);
  active_ = state;
  brain_->SetActiveState(state);
  state->HandleEvent({2, 0, 0});
}

void eBrainState::ResumeSubState() {
  if (!active_ || !CheckInTree()) return;
  brain_->SetActiveState(active_);
  active_->HandleEvent({2, 1, 0});
}

void eBrainState::Leave(int32_t reason) {
  if (!parent_) {
    Error::WarningFmt("eActorBrainState", __LINE__,
                      eFormat("brain state \"%1%\" cannot leave without a parent") << name_);
    return;
  }
  if (!CheckInTree()) return;
  HandleEvent({4, reason, 0});
  // This recurses to the deepest child. Each leaving child reports event 3 to its parent, so this
  // state, if it has an active child, hears 3 with a = 2 after its own event 4.
  if (active_) active_->Leave(LeaveParentLeft);
  if (parent_->active_ == this) parent_->active_ = nullptr;
  brain_->SetStatus(eBrain::StatusChainChanged, true);
  brain_->SetActiveState(parent_);
  parent_->HandleEvent({3, reason, 0});
}

void eBrainState::EndSubState() {
  if (active_) active_->Leave(LeaveAsked);
}

void eBrainState::TakeOver() {
  if (!CheckInTree()) return;
  brain_->SetStatus(eBrain::StatusChainChanged, true);
  if (brain_->GetStateOrder()) brain_->SetStateOrder(nullptr);
  brain_->SetActiveState(this);
}

bool eBrainState::TakeOverIf(bool flag) {
  if (flag) TakeOver();
  return flag;
}

void eBrainState::Broadcast(const eBrainEvent& event) {
  for (eBrainState* state = this; state; state = state->active_) state->HandleEvent(event);
}

Order::eComplexOrder* eBrainState::NewStateOrder() {
  if (!CheckInTree()) return nullptr;
  tRef<Order::eComplexOrder> order(new Order::eComplexOrder(), kAdoptRef);
  // The pointer is taken before the move hands the reference to the brain. The caller gets a plain
  // pointer and owns nothing.
  Order::eComplexOrder* installed = order.Get();
  brain_->SetStateOrder(std::move(order));
  return installed;
}

bool eBrainState::WantOrder(uintptr_t key) {
  if (!CheckInTree()) return false;
  brain_->SetWantedOrderKey(key);
  // The bit is set here but not cleared, so once it is set a different key is answered false too.
  if (key == brain_->GetInstalledOrderKey()) brain_->SetStatus(eBrain::StatusOrderInstalled, true);
  return !brain_->HasStatus(eBrain::StatusOrderInstalled);
}

void eBrainState::SetText(const std::string& text, bool log) {
  text_ = text;
  if (log && !text_.empty() && brain_ && eBrain::IsLogging()) brain_->LogEvent(GetPath());
}

std::string eBrainState::GetPath() const {
  std::string path;
  // The walk goes upwards, so each part is put in front: "aim" with text "left" under root "gun"
  // gives "/gun/aim.left".
  for (const eBrainState* state = this; state; state = state->parent_) {
    std::string part = "/" + state->name_;
    if (!state->text_.empty()) part += "." + state->text_;
    path.insert(0, part);
  }
  return path;
}

const std::vector<eTag>& eBrainState::GetActiveTags() const {
  static const std::vector<eTag> kNoTags;
  if (!active_) return kNoTags;
  const eBrainState* deepest = active_;
  while (deepest->active_) deepest = deepest->active_;
  return deepest->tags_;
}

}  // namespace Actor
