/*
 * Resolves a location to an item and carries out lookups, puts, takes and reservations against it.
 * The Init methods begin with Clear and then fill the fields that fit the place; queries and moves
 * decide by which fields are set, not by kind_. A directly named item is held by a reservation
 * under the location's own address, so item_ changes through SetItem and ReleaseItem, or in
 * DetachItem, which drops the reservation itself. FindInBox and FindNextInBox use a box location
 * as a cursor, rewriting cell_ and amount_ as they go.
 */
#include "items/location.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "entity/entity_names.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "items/box.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/stuff_object.h"

namespace Inventory {

namespace {

const std::type_info& LocationType() { return typeid(eLocation*); }

bool BelongsToNothing(const eItem* item) {
  return !item->GetEntity() && !item->GetHolder() && !item->GetBox() && item->Reservations().empty();
}

// The dynamic_cast gives null when quick slot 1 is empty or holds another kind of extender, so
// GetItem can use this as its last resort for a plain entity.
eItem* StuffHolderItem(eGameEntity* owner) {
  const auto* holder =
      owner ? dynamic_cast<const Entity::eStuffExtender*>(owner->GetExtenders().GetQuickSlot(1)) : nullptr;
  return holder ? holder->GetItem() : nullptr;
}

bool HolderNamed(const eHolder* holder, const char* name) { return holder && holder->GetName() == name; }

}  // namespace

eGameEntity* eLocation::GetOwner() const { return owner_.Get(); }

eLocation& eLocation::operator=(const eLocation& other) {
  if (this != &other) Assign(other);
  return *this;
}

eLocation::~eLocation() {
  ReleaseItem();
  owner_.Set(nullptr);
}

void eLocation::ReleaseItem() {
  if (!item_) return;
  // The location's own reservation has to go before the test below, or the item would still count
  // as wanted and would not be deleted. Clearing item_ first means the location no longer names an
  // item that may be about to die.
  eItem* item = item_;
  item_ = nullptr;
  item->Reserve(this, LocationType(), false);
  if (BelongsToNothing(item)) delete item;
}

void eLocation::Clear(uint32_t kind) {
  ReleaseItem();
  kind_ = kind;
  owner_.Set(nullptr);
  holder_ = nullptr;
  box_ = nullptr;
  cell_ = eCell::None();
  // A negative amount means unspecified: FillFromItem replaces -1 with the item's amount, while
  // DetachItem and CanAcceptExactly count it as one unit.
  amount_ = -1;
  index_ = 0;
}

void eLocation::InitEmpty() { Clear(KindNowhere); }

void eLocation::InitEntity(eGameEntity* entity) {
  Clear(KindEntity);
  owner_.Set(entity);
}

void eLocation::InitBox(eBox* box) {
  Clear(KindBox);
  if (!box) return;
  owner_.Set(box->GetOwner());
  box_ = box;
}

void eLocation::InitBoxCell(eBox* box, eCell cell, int32_t amount) {
  InitBox(box);
  cell_ = cell;
  amount_ = amount;
  if (box && !cell.IsNone()) {
    // An amount given by the caller survives this: with 3 passed and 10 units in the cell amount_
    // stays 3, with -1 passed it becomes 10.
    if (eItem* item = box->GetItemAt(cell)) FillFromItem(item);
  }
}

void eLocation::InitHolder(eHolder* holder) {
  Clear(KindHolder);
  if (!holder) return;
  owner_.Set(holder->GetOwner());
  holder_ = holder;
  // An item in a holder may lie in the grid as well. Its box and cell are then recorded beside the
  // holder, and GetItem looks there first.
  if (eItem* item = holder->GetItem(); item && item->GetBox()) {
    box_ = item->GetBox();
    cell_ = item->GetCell();
  }
}

void eLocation::InitItem(eItem* item) {
  Clear(KindItem);
  if (!item) return;
  // An item in a box is named by box and cell, without a reservation, so item_ stays null. One
  // outside a box is named directly and reserved by SetItem.
  if (eBox* box = item->GetBox()) {
    owner_.Set(box->GetOwner());
    box_ = box;
    cell_ = item->GetCell();
    FillFromItem(item);
  } else {
    SetItem(item);
  }
}

void eLocation::InitCopy(const eLocation& other) {
  Clear(other.kind_);
  Assign(other);
}

void eLocation::FillFromItem(eItem* item) {
  if (amount_ == -1) amount_ = item->GetAmount();
  holder_ = dynamic_cast<eHolder*>(item->GetHolder());
}

void eLocation::Assign(const eLocation& other) {
  kind_ = other.kind_;
  owner_.Set(other.owner_.Get());
  box_ = other.box_;
  cell_ = other.cell_;
  holder_ = other.holder_;
  amount_ = other.amount_;
  index_ = other.index_;
  SetItem(other.item_);
}

void eLocation::SetItem(eItem* item) {
  if (item == item_) return;
  // The new item is reserved before the old one is released, since the release may delete. The
  // early return above keeps the existing reservation when the item does not change.
  if (item) item->Reserve(this, LocationType(), true);
  ReleaseItem();
  item_ = item;
}

// --- Questions ---------------------------------------------------------------------------------

eItem* eLocation::GetItem() const {
  if (item_) return item_;
  eGameEntity* owner = owner_.Get();
  if (!owner) return nullptr;
  // The box comes before the holder, and a box without a cell gives null even when a holder is
  // set. A lone owner falls through to its stuff holder.
  if (box_) return cell_.IsNone() ? nullptr : box_->GetItemAt(cell_);
  if (holder_) return holder_->GetItem();
  return StuffHolderItem(owner);
}

const eStuffObject& eLocation::GetItemData() const {
  static const eStuffObject zero;
  if (const eItem* item = GetItem()) return item->GetData();
  ERROR_WARNING_FMT(eFormat("No item in %1%") << ToString());
  return zero;
}

bool eLocation::IsEmpty() const {
  const eItem* item = GetItem();
  return !item || !item->GetStuff() || item->GetAmount() == 0;
}

// An item that is both in the grid and in a holder counts as held, not as boxed.
bool eLocation::IsInBox() const { return owner_ && box_ && !holder_; }

bool eLocation::IsInHand() const {
  return owner_ && (HolderNamed(holder_, "hand_left") || HolderNamed(holder_, "hand_right"));
}

bool eLocation::IsInLeftHand() const { return owner_ && HolderNamed(holder_, "hand_left"); }

bool eLocation::IsInRightHand() const { return owner_ && HolderNamed(holder_, "hand_right"); }

// Without an owner GetItem can return only item_, so this is true just for a directly named item.
bool eLocation::IsLoose() const { return !owner_ && GetItem(); }

bool eLocation::IsReserved() const {
  if (!owner_) return false;
  // The holder is asked before the box here, unlike in GetItem. A location without an owner
  // answers false even if its direct item is reserved.
  if (holder_) return !holder_->Reservations().empty();
  if (box_) {
    const eItem* item = cell_.IsNone() ? nullptr : box_->GetItemAt(cell_);
    return item && !item->Reservations().empty();
  }
  return false;
}

bool eLocation::CanAcceptExactly(const eItem& item) const {
  if (!owner_ || !box_) return false;
  // An unspecified amount asks for one unit. The comparison is for equality: with amount_ 3, a
  // result of 2 or of 5 from the box is refused.
  const int32_t n = amount_ < 0 ? 1 : amount_;
  if (cell_.IsNone()) {
    eCell place = eCell::None();
    return box_->FindPlace(item, place) == n;
  }
  return box_->CountFitAt(item, cell_) == n;
}

bool eLocation::CanAccept(const eItem& item) const {
  if (item_) return true;
  if (!owner_ || !box_) return false;
  if (cell_.IsNone()) {
    eCell place = eCell::None();
    return box_->FindPlace(item, place) > 0;
  }
  return box_->CountFitAt(item, cell_) > 0;
}

// --- Moving items ----------------------------------------------------------------------------

eItem* eLocation::Put(eItem* item, bool* consumed) {
  bool used = false;
  if (consumed) *consumed = false;
  if (!item) return nullptr;
  // A location naming an item directly swallows what is put there: the incoming item is destroyed
  // and reported as consumed, which is why CanAccept answers true for it.
  if (item_) {
    item->Destroy();
    delete item;
    if (consumed) *consumed = true;
    return nullptr;
  }
  if (!owner_ || !box_) return item;
  if (!cell_.IsNone()) {
    item = box_->PutAt(item, cell_, item->GetAmount());
  } else {
    int32_t left = item->GetAmount();
    // The search runs on a separate location so that this one keeps its empty cell. The first loop
    // tops up items already in the box, the second opens new places for the rest. With 10 units,
    // an item with room for 4 leaves 6, and a place for 8 then takes min(8, 6) = 6.
    eLocation scan;
    scan.InitBox(box_);
    static const eTags everything;
    while (item && left > 0 && scan.FindInBox(everything)) {
      const int32_t n = std::min(box_->CountFitAt(*item, scan.cell_), left);
      if (n <= 0) continue;
      item = box_->PutAt(item, scan.cell_, n);
      left -= n;
    }
    while (item && left > 0) {
      eCell place = eCell::None();
      const int32_t n = box_->FindPlace(*item, place);
      if (n <= 0) break;
      item = box_->PutAt(item, place, std::min(n, left));
      left -= std::min(n, left);
    }
  }
  // A null result from PutAt skips this block, so consumed stays false then: null with false means
  // the caller's item was taken over, null with true that it was deleted.
  if (item && item->GetAmount() == 0) {
    delete item;
    item = nullptr;
    used = true;
  }
  if (consumed) *consumed = used;
  return item;
}

bool eLocation::PutOrWarn(eItem* item) {
  bool consumed = false;
  eItem* left = Put(item, &consumed);
  if (left) {
    eGameEntity* owner = owner_.Get();
    ERROR_WARNING_FMT(eFormat("Item %1% wasn't put to %2%")
                      << left->ToString() << (owner ? Entity::GetDebugName(owner) : std::string()));
    if (!left->GetEntity()) delete left;
  }
  return consumed;
}

eItem* eLocation::DetachItem() {
  const int32_t n = amount_ < 0 ? 1 : amount_;
  if (item_) {
    eStuffObject data = item_->GetData();
    data.amount = n;
    eItem* old = item_;
    item_ = nullptr;
    old->Reserve(this, LocationType(), false);
    // Somebody else still counting on the item keeps it (deleting it under
    // them would leave their pointer dangling), less the units taken.
    if (old->Reservations().empty()) {
      old->ReleaseEntity();
      delete old;
    } else {
      // With amount_ unspecified and 5 units in an item reserved elsewhere, the caller gets a new
      // item of 1 and the old one keeps 4.
      old->SetAmount(std::max(0, old->GetAmount() - n));
    }
    return new eItem(data);
  }
  if (owner_ && box_) return cell_.IsNone() ? nullptr : box_->Take(cell_, n);
  // Here nothing is split off or unlinked: the item of a holder or entity is returned as it
  // stands.
  return GetItem();
}

eItem* eLocation::TakeUnits(const eStuff* stuff, int32_t count) {
  int32_t taken = 0;
  const eTags& filter = stuff ? stuff->GetIdentityTags() : eTags::Empty();
  // A cell already set is taken from first without testing the filter. Null stuff gives the empty
  // filter.
  bool more = !cell_.IsNone() || FindInBox(filter);
  while (more && taken < count) {
    // FindInBox has just set amount_ to the size of the found stack, so it is overwritten with
    // what is still wanted. For a count of 5 over stacks of 3 and 4, the requests are 5 and then
    // 2.
    amount_ = count - taken;
    if (eItem* part = DetachItem()) {
      taken += part->GetAmount();
      part->Destroy();
      delete part;
    }
    more = taken < count && FindInBox(filter);
  }
  eStuffObject data;
  data.stuff = stuff;
  data.amount = taken;
  return new eItem(data);
}

bool eLocation::FindInBox(const eTags& filter) {
  if (!owner_ || !box_) return false;
  const int32_t width = box_->GetWidth();
  const int32_t height = box_->GetHeight();
  const eItem* skip = nullptr;
  int32_t row = 0;
  int32_t column = 0;
  // The search resumes at the current cell and skips the item found there. If that item has since
  // been taken, skip is null and the cell is simply examined again. A cell outside the grid, such
  // as None, starts the search at the top left.
  if (cell_.x >= 0 && cell_.y >= 0 && cell_.x < width && cell_.y < height) {
    skip = box_->GetItemAt(cell_);
    row = cell_.y;
    column = cell_.x;
  }
  for (; row < height; ++row, column = 0) {
    for (; column < width; ++column) {
      const eCell here{static_cast<int8_t>(column), static_cast<int8_t>(row)};
      const eItem* item = box_->GetItemAt(here);
      // An item wider than one cell is met at several cells, and comparing with its own cell makes
      // it count once.
      if (!item || item == skip || !(item->GetCell() == here)) continue;
      const eTags& tags = item->GetStuff() ? item->GetStuff()->GetAllTags() : eTags::Empty();
      if (!tags.ContainsAll(filter)) continue;
      cell_ = here;
      amount_ = item->GetAmount();
      return true;
    }
  }
  // Resetting the cell makes the next call start over from the first row.
  cell_ = eCell::None();
  amount_ = -1;
  return false;
}

bool eLocation::FindNextInBox(const eTags& filter) {
  if (!owner_ || !box_) return false;
  const auto& items = box_->GetItems();
  while (index_ >= 0 && static_cast<size_t>(index_) < items.size()) {
    // The cursor is a position in the box's list, so removing items between calls shifts what
    // comes next. At the end index_ stays there, and unlike FindInBox the search does not restart
    // until Clear.
    const eItem* item = items[static_cast<size_t>(index_++)];
    const eTags& tags = item->GetStuff() ? item->GetStuff()->GetAllTags() : eTags::Empty();
    if (tags.ContainsAll(filter)) {
      cell_ = item->GetCell();
      amount_ = item->GetAmount();
      return true;
    }
  }
  cell_ = eCell::None();
  amount_ = -1;
  return false;
}

// --- Reservations ------------------------------------------------------------------------------

bool eLocation::Reserve(const void* owner, const std::type_info& type, const eItem* incoming) {
  if (item_) {
    item_->Reserve(owner, type, true);
    return true;
  }
  if (!owner_) return false;
  if (holder_) {
    if (incoming && !CanAcceptExactly(*incoming)) return false;
    holder_->Reserve(owner, type, true);
    return true;
  }
  if (!box_) return false;
  if (incoming) {
    if (cell_.IsNone()) {
      eCell place = eCell::None();
      // The whole incoming amount must fit in one place: 5 units with a place for 3 are refused.
      // The place found is stored in cell_, because Unreserve later needs the same cell.
      if (box_->FindPlace(*incoming, place) != incoming->GetAmount()) return false;
      cell_ = place;
    } else if (box_->CountFitAt(*incoming, cell_) != incoming->GetAmount()) {
      return false;
    }
    box_->ReserveFor(owner, type, *incoming, cell_);
    return true;
  }
  if (cell_.IsNone()) return false;
  box_->ReserveAt(owner, type, cell_);
  return true;
}

void eLocation::Unreserve(const void* owner, const std::type_info& type) {
  // The order item, holder, box matches Reserve, so a location must not be pointed elsewhere
  // between the two calls.
  if (item_) {
    item_->Reserve(owner, type, false);
  } else if (owner_ && holder_) {
    holder_->Reserve(owner, type, false);
  } else if (owner_ && box_) {
    box_->UnreserveAt(owner, type, cell_);
  }
}

void eLocation::SetReserved(const void* owner, const std::type_info& type, bool on) {
  if (on) {
    (void)Reserve(owner, type);
  } else {
    Unreserve(owner, type);
  }
}

std::string eLocation::ToString() const {
  eGameEntity* owner = owner_.Get();
  // The box is tested first, so a held item that also lies in the grid prints as its cell, for
  // example "Box[2, 1] x 3".
  if (owner && box_) {
    return (eFormat("Box[%1%, %2%] x %3%") << static_cast<int32_t>(cell_.x) << static_cast<int32_t>(cell_.y) << amount_)
        .GetText();
  }
  if (holder_) return (eFormat("Holder(%1%:%2%)") << holder_->GetName() << holder_->GetKindName()).GetText();
  if (item_) return (eFormat("Item(%1%) x %2%") << item_->ToString() << amount_).GetText();
  if (!owner) return "ground";
  return "entity(" + Entity::GetDebugName(owner) + ")";
}

}  // namespace Inventory
