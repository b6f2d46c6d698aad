/*
 * Steps the front child of a queue again and again until one answers Running or the queue is
 * empty. A child may change the queue from inside its own update: pushes and pops act at once,
 * while clears and stops are noted in control_ and carried out after the loop. Pop parks the
 * reference of a child that removes itself in updatingKept_. pendingStop_ names a started child
 * that a Push displaced, which the next Update or Stop then stops.
 */
#include "order/complex_order.h"

#include <algorithm>
#include <utility>

#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_complexOrder("eComplexOrder", &Create<eComplexOrder>);

}  // namespace

eComplexOrder::eComplexOrder() { flags_ = FlagActive; }

eComplexOrder::~eComplexOrder() {
  // A displaced child is still queued, so the loop stops it too. Each child leaves the queue
  // before its Stop, and the local reference keeps it alive meanwhile.
  pendingStop_ = nullptr;
  while (!queue_.empty()) {
    tRef<eOrder> child = std::move(queue_.front());
    queue_.erase(queue_.begin());
    child->Stop();
  }
}

int32_t eComplexOrder::Update() {
  // Clears asked for during this update can only lower this count: with three children, keeping 2
  // and then 1 leaves 1, and so does the reverse order.
  SetKeepCount(static_cast<uint32_t>(queue_.size()));
  control_ |= ControlUpdating;
  if (pendingStop_ != nullptr) std::exchange(pendingStop_, nullptr)->Stop();
  int32_t value = Done;
  while (!queue_.empty()) {
    // The queue's reference keeps the child for its call, and a child that
    // pops itself hands that reference to updatingKept_ (Pop), so the quant
    // of a running child changes no count.
    eOrder* const child = queue_.front().Get();
    updatingChild_ = child;
    const int32_t result = child->Update();
    updatingChild_ = nullptr;
    // The child that ran goes, even when its update pushed another in front
    // of it.
    if (result != Running) Pop(child);
    // Released only after the Pop above: while this reference lives, no newly pushed child can
    // have the same address and be popped in its place.
    if (updatingKept_) updatingKept_.Reset();
    if (result == Running) {
      value = Running;
      break;
    }
  }
  control_ &= ~ControlUpdating;
  if (control_ & (ControlClearPending | ControlStopPending)) {
    // The clear goes first; if it removes anything it calls Stop, which also takes down the stop
    // request, so the next test reads control_ afresh.
    if (control_ & ControlClearPending) ClearFromLayer(KeepCount());
    if (control_ & ControlStopPending) Stop();
  }
  return value;
}

void eComplexOrder::Stop() {
  if (control_ & ControlUpdating) {
    control_ |= ControlStopPending;
    return;
  }
  if (eOrder* displaced = std::exchange(pendingStop_, nullptr)) displaced->Stop();
  if (!queue_.empty()) queue_.front()->Stop();
  control_ &= ~ControlStopPending;
}

void eComplexOrder::AddToChecksum(eChecksum& checksum) const {
  const auto count = static_cast<int32_t>(queue_.size());
  checksum.Add(&count, sizeof count);
  if (!queue_.empty()) queue_.front()->AddToChecksum(checksum);
}

void eComplexOrder::Load(eSDLReader& reader) { LoadAt(reader, 0); }

// The outermost queue is depth 0, so a complex order met at depth 31 is skipped (31 + 1 >= 32).
void eComplexOrder::LoadAt(eSDLReader& reader, int depth) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    tRef<eOrder> order = CreateByName(name.c_str());
    auto* nested = dynamic_cast<eComplexOrder*>(order.Get());
    if (!order) {
      Error::WarningFmt("eOrderComplex", __LINE__, eFormat("Cannot load order \"%1%\"") << name);
      reader.SkipBlock(true);
    } else if (nested != nullptr && depth + 1 >= kMaxLoadDepth) {
      Error::WarningFmt("eOrderComplex", __LINE__,
                        eFormat("Cannot load order \"%1%\": nested deeper than %2%") << name << kMaxLoadDepth);
      reader.SkipBlock(true);
    } else {
      if (nested != nullptr) {
        nested->LoadAt(reader, depth + 1);
      } else {
        order->Load(reader);
      }
      Push(std::move(order), 0);
    }
    reader.ExpectBlockEnd();
  }
}

void eComplexOrder::Save(eSDLWriter& writer) const {
  for (const tRef<eOrder>& child : queue_) {
    // Load finds classes through the registry, so the block of an unregistered one could not be
    // read back.
    if (!child->IsRegistered()) continue;
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(child->GetClassName(), -1);
    child->Save(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

bool eComplexOrder::Query(eOrderQuery& query) { return !queue_.empty() && queue_.front()->Query(query); }

void eComplexOrder::OnOwnerSet() {
  for (const tRef<eOrder>& child : queue_) child->SetOwner(owner_);
}

void eComplexOrder::Dump(std::string& text, int indent) const {
  eOrder::Dump(text, indent);
  for (size_t i = 0; i < queue_.size(); ++i) {
    text += '\n';
    if (i > 0) text += "waiting ";
    queue_[i]->Dump(text, indent + 1);
  }
}

void eComplexOrder::Push(tRef<eOrder> order, uint32_t layer) {
  if (!order || order->HasFlag(FlagStarted | FlagFinished)) Error::Report("eOrderComplex", __LINE__, "invalid order to push");
  if (owner_ != nullptr) order->SetOwner(owner_);
  if (layer > queue_.size()) Error::Report("eOrderComplex", __LINE__, "specified layer is lost");
  // With A, B, C queued, layer 1 inserts between B and C and layer 3 before A.
  const auto at = queue_.end() - static_cast<std::ptrdiff_t>(layer);
  const auto inserted = queue_.insert(at, std::move(order));
  if (layer == 0) return;
  // The insert may have moved the vector's storage, so the neighbour is reached from its result; a
  // layer above 0 guarantees there is one.
  eOrder* behind = (inserted + 1)->Get();
  if (!behind->HasFlag(FlagStarted) || behind->HasFlag(FlagStopPending)) return;
  if (pendingStop_ != nullptr) Error::Report("eOrderComplex", __LINE__, "Stop order overload");
  pendingStop_ = behind;
  behind->SetFlag(FlagStopPending, true);
}

void eComplexOrder::PopFront() {
  if (!queue_.empty()) Pop(queue_.front().Get());
}

void eComplexOrder::Pop(eOrder* child) {
  const auto found =
      std::find_if(queue_.begin(), queue_.end(), [child](const tRef<eOrder>& queued) { return queued.Get() == child; });
  if (found == queue_.end()) return;
  // Out of the queue before its Stop, so a nested Pop of the same child finds nothing and returns.
  tRef<eOrder> held = std::move(*found);
  queue_.erase(found);
  if (pendingStop_ == child) pendingStop_ = nullptr;
  held->Stop();
  // A child that takes itself out of the queue during its own update lives
  // until that update returns.
  if (child == updatingChild_) updatingKept_ = std::move(held);
}

void eComplexOrder::ClearFromLayer(uint32_t keep) {
  if (control_ & ControlUpdating) {
    control_ |= ControlClearPending;
    if (keep < KeepCount()) SetKeepCount(keep);
    return;
  }
  if (queue_.size() > keep) {
    // Then the front ones go: five children with keep 2 means three pops.
    Stop();
    for (size_t count = queue_.size() - keep; count > 0; --count) PopFront();
  }
  control_ &= ~ControlClearPending;
}

}  // namespace Order
