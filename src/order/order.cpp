/*
 * Holds the behaviour orders share: the two-way link between an order and its issuer's status
 * cell, the default answers and the text dump. Either end of the link may go first, so each
 * destructor clears the pointer the other side holds.
 */
#include "order/order.h"

#include "core/format.h"
#include "core/named_entry.h"
#include "order/order_registry.h"

namespace Order {

eOrderStatus::~eOrderStatus() {
  // The order lets go of the cell before it is gone.
  if (order != nullptr && order->cell_ == this) order->SetStatusCell(nullptr);
}

eOrderQuery eOrderQuery::ClassRuns(const char* className) {
  eOrderQuery query;
  query.kind = KindClassRuns;
  query.words[0] = reinterpret_cast<intptr_t>(className);
  return query;
}

eOrder::~eOrder() {
  // The result stays as last written; the null order alone makes IsRunning false.
  if (cell_ != nullptr) cell_->order = nullptr;
}

void eOrder::AddToChecksum(eChecksum& checksum) const { (void)checksum; }

bool eOrder::IsRegistered() const { return eRegistration::Find(GetClassName()) != nullptr; }

void eOrder::Load(eSDLReader& reader) { (void)reader; }

void eOrder::Save(eSDLWriter& writer) const { (void)writer; }

bool eOrder::Query(eOrderQuery& query) {
  // Tested before words[0] is read, since other kinds may carry something else there.
  if (query.kind != eOrderQuery::KindClassRuns) return false;
  const auto* name = reinterpret_cast<const char*>(query.words[0]);
  return name != nullptr && Core::NamesEqualNoCase(name, GetClassName());
}

void eOrder::SetStatusCell(eOrderStatus* cell) {
  // The issuer of the replaced cell sees Done, not a run that never ends. Binding the same cell
  // again skips this and keeps its result.
  if (cell_ != nullptr && cell_ != cell) {
    cell_->order = nullptr;
    cell_->result = Done;
  }
  // A cell that followed another order leaves it first, so that order no
  // longer writes into it.
  if (cell != nullptr && cell->order != nullptr && cell->order != this && cell->order->cell_ == cell) {
    cell->order->cell_ = nullptr;
  }
  cell_ = cell;
  if (cell_ != nullptr) cell_->order = this;
}

void eOrder::Dump(std::string& text, int indent) const {
  const std::string blanks(static_cast<size_t>(indent) * 2, ' ');
  text += blanks;
  text += '[';
  text += GetClassName();
  text += "] ";
  std::string debug;
  GetDebugText(debug);
  for (const char c : debug) {
    text += c;
    if (c == '\n') text += blanks;
  }
}

void eOrder::SetOwner(eOrdered* owner) {
  owner_ = owner;
  OnOwnerSet();
}

std::string eOrder::DumpText() const {
  std::string text;
  Dump(text, 0);
  return text;
}

void StopAndRelease(tRef<eOrder>& slot) {
  if (!slot) return;
  // The slot keeps its reference during Stop, so the order is still there while it winds up.
  slot->Stop();
  slot.Reset();
}

}  // namespace Order
