#include "order/single_order.h"

#include <algorithm>
#include <cstring>

#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/random.h"

namespace Order {

eSingleOrder::~eSingleOrder() {
  // A destructor must not throw, so what the error path would end the
  // program for is a warning here; the child still goes properly.
  if (HasFlag(FlagStarted) && HasFlag(FlagActive)) {
    Error::Warning("eOrderSingle", __LINE__, "Destructor called for unfinished order");
  }
  if (child_) {
    Error::WarningFmt("eOrderSingle", __LINE__, eFormat("Undone child order in destructor: %1%") << child_->DumpText());
    StopAndRelease(child_);
  }
}

int32_t eSingleOrder::Update() {
  // The quant of a started order that neither waits nor has finished, the
  // common one, is one step and its result.
  if ((flags_ & (FlagWaiting | FlagFinished | FlagStarted)) == FlagStarted) {
    SetResult(Step(1));
    return result_ == Running ? Running : End();
  }
  if (HasFlag(FlagWaiting)) {
    retryTimer_ -= Core::GetQuantControl().GetQuantStep();
    if (retryTimer_ > 0) return Running;
    SetFlag(FlagWaiting, false);
  }
  if (HasFlag(FlagFinished)) return result_;
  int32_t result = Running;
  if (HasFlag(FlagStarted)) {
    result = Step(1);
  } else {
    // Marked first: a step that finishes at once is stopped as a started
    // order below.
    SetFlag(FlagStarted, true);
    result = Step(0);
  }
  SetResult(result);
  return result_ == Running ? Running : End();
}

int32_t eSingleOrder::End() {
  Stop();
  if (result_ == Failed && GetRetries() > 0) {
    SetRetries(GetRetries() - 1);
    const float fraction = Core::RandomUnit();
    const float seconds = fraction * 0.6f + 0.2f;
    // In 64 bits and capped, so that no count of retries overflows the wait.
    const int64_t wait = static_cast<int64_t>(static_cast<double>(seconds * 1000.0f) + 2.0 * previousWait_);
    const auto capped = static_cast<int32_t>(std::min(wait, kMaxRetryWait));
    previousWait_ = capped;
    retryTimer_ = capped;
    SetFlag(FlagWaiting, true);
    SetResult(Running);
    return Running;
  }
  SetFlag(FlagFinished, true);
  return result_;
}

void eSingleOrder::Stop() {
  if (!HasFlag(FlagStarted)) return;
  if (HasFlag(FlagActive)) Step(2);
  StopAndRelease(child_);
  SetFlag(FlagStarted | FlagStopPending, false);
}

int32_t eSingleOrder::Step(int32_t phase) {
  (void)phase;
  return Done;
}

void eSingleOrder::AddToChecksum(eChecksum& checksum) const {
  const char* name = GetClassName();
  const auto length = static_cast<int32_t>(std::strlen(name));
  const int32_t withZero = length + 1;
  checksum.Add(&withZero, sizeof withZero);
  checksum.Add(name, static_cast<size_t>(withZero));
  const uint32_t flags = flags_;
  checksum.Add(&flags, sizeof flags);
  const int32_t result = result_;
  checksum.Add(&result, sizeof result);
}

bool eSingleOrder::Query(eOrderQuery& query) {
  if (eOrder::Query(query)) return true;
  return child_ && child_->Query(query);
}

void eSingleOrder::SetStatusCell(eOrderStatus* cell) {
  eOrder::SetStatusCell(cell);
  if (cell != nullptr) cell->result = result_;
}

void eSingleOrder::OnOwnerSet() {
  if (owner_ != nullptr && owner_->GetActor() == nullptr) owner_ = nullptr;
  // A child given before the owner (an order read back from a saved game
  // restores its child first) must not go on without one.
  if (child_) child_->SetOwner(owner_);
}

void eSingleOrder::Dump(std::string& text, int indent) const {
  eOrder::Dump(text, indent);
  if (child_) {
    text += '\n';
    child_->Dump(text, indent + 1);
  }
}

void eSingleOrder::SetChild(tRef<eOrder> child) {
  StopAndRelease(child_);
  child_ = std::move(child);
  if (child_) child_->SetOwner(owner_);
}

void eSingleOrder::SetResult(int32_t result) {
  result_ = result;
  if (eOrderStatus* cell = GetStatusCell()) cell->result = result;
}

eActor* eSingleOrder::GetActor() const { return owner_ != nullptr ? owner_->GetActor() : nullptr; }

}  // namespace Order
