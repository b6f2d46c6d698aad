#include "items/grid_box.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "items/item.h"
#include "items/stuff.h"

namespace Inventory {

namespace {

int32_t WidthOf(const eItem& item) { return item.GetStuff() ? item.GetStuff()->GetInventoryParams().width : 0; }
int32_t HeightOf(const eItem& item) { return item.GetStuff() ? item.GetStuff()->GetInventoryParams().height : 0; }

// The most units the weight limit ever allows in one stack (2^53): a float
// too large for an integer must not be converted.
constexpr int64_t kMostByWeight = int64_t{1} << 53;

// How many units of a stuff of that unit weight one stack holds under the
// box's weight limit: the quotient truncated toward zero, none for a
// limit that is not a positive number, and no more than 2^53 for an
// enormous one (a file may say anything).
int64_t UnitsByWeight(float weight, float unit) {
  // A weightless stuff has no weight limit: its stacks grow without bound,
  // whatever the box's limit (the quotient would be infinite, or 0 / 0).
  if (!(unit > 0.0f)) return kMostByWeight;
  const double units = static_cast<double>(weight) / static_cast<double>(unit);
  if (!(units > 0.0)) return 0;
  return units >= static_cast<double>(kMostByWeight) ? kMostByWeight : static_cast<int64_t>(units);
}

eCell CellAt(int32_t x, int32_t y) { return eCell{static_cast<int8_t>(x), static_cast<int8_t>(y)}; }

}  // namespace

eGridBox::~eGridBox() {
  const std::vector<eItem*> items = std::move(items_);
  items_.clear();
  Invalidate();
  for (eItem* item : items) {
    item->Detach();
    item->SetBoxCell(nullptr, eCell::None());
    delete item;
  }
}

void eGridBox::SetSize(int32_t width, int32_t height) {
  // Cells are signed bytes: a wider box would wrap its coordinates.
  if (width < 1 || width > 127 || height < 1 || height > 127) {
    ERROR_RAISE(eFormat("box size %1% x %2% out of range (1..127)") << width << height);
  }
  width_ = width;
  height_ = height;
  Invalidate();
}

bool eGridBox::IsValidCell(eCell cell) const { return cell.x >= 0 && cell.y >= 0 && cell.x < width_ && cell.y < height_; }

eItem* eGridBox::GetItemAt(eCell cell) const {
  if (!IsValidCell(cell)) return nullptr;
  // The list holds only the box's own items, which it keeps as they are.
  return const_cast<eItem*>(Covering()[static_cast<size_t>(cell.y * width_ + cell.x)]);
}

const std::vector<const eItem*>& eGridBox::Covering() const {
  if (coveringValid_) return covering_;
  covering_.assign(static_cast<size_t>(width_ * height_), nullptr);
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const eCell at = (*it)->GetCell();
    const int32_t x0 = std::max<int32_t>(at.x, 0);
    const int32_t x1 = std::min(at.x + WidthOf(**it), width_);
    const int32_t y0 = std::max<int32_t>(at.y, 0);
    const int32_t y1 = std::min(at.y + HeightOf(**it), height_);
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) covering_[static_cast<size_t>(y * width_ + x)] = *it;
    }
  }
  coveringValid_ = true;
  return covering_;
}

void eGridBox::Append(eItem* item) {
  items_.push_back(item);
  if (!coveringValid_) return;
  const eCell at = item->GetCell();
  const int32_t x0 = std::max<int32_t>(at.x, 0);
  const int32_t x1 = std::min(at.x + WidthOf(*item), width_);
  const int32_t y0 = std::max<int32_t>(at.y, 0);
  const int32_t y1 = std::min(at.y + HeightOf(*item), height_);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const eItem*& there = covering_[static_cast<size_t>(y * width_ + x)];
      if (!there) there = item;
    }
  }
}

size_t eGridBox::FindItemPosition(eCell cell) const {
  const eItem* item = GetItemAt(cell);
  const auto it = std::find(items_.begin(), items_.end(), item);
  return item ? static_cast<size_t>(it - items_.begin()) : items_.size();
}

eItem* eGridBox::GetItemByIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

bool eGridBox::IsAreaFree(const eItem& item, eCell cell) const {
  for (int32_t y = cell.y; y < cell.y + HeightOf(item); ++y) {
    for (int32_t x = cell.x; x < cell.x + WidthOf(item); ++x) {
      const eCell here = CellAt(x, y);
      if (!IsValidCell(here)) return false;
      const eItem* there = GetItemAt(here);
      if (there && there != &item) return false;
    }
  }
  return true;
}

namespace {

// How many units of the item fit with its corner at the cell; `at` answers
// the item covering a cell (null for none) and `valid` whether a cell lies
// in the box.
template <typename tAt>
int32_t FitAt(const eItem& item, eCell cell, float weight, int32_t width, int32_t height, const tAt& at) {
  const auto valid = [width, height](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
  if (!valid(cell.x, cell.y) || !item.GetStuff()) return 0;
  const eItem* r = at(cell.x, cell.y);
  int64_t byWeight = UnitsByWeight(weight, item.GetStuff()->GetInventoryParams().weight);
  if (r) {
    if (!r->Reservations().empty()) return 0;
    byWeight -= r->GetAmount();
  }
  const int32_t result = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(item.GetAmount(), byWeight)));
  // Nothing fits whatever the area holds: a full stack, say.
  if (result == 0) return 0;
  const int32_t w = WidthOf(item);
  const int32_t h = HeightOf(item);
  for (int32_t y = cell.y; y < cell.y + h; ++y) {
    for (int32_t x = cell.x; x < cell.x + w; ++x) {
      if (!valid(x, y) || at(x, y) != r) return 0;
    }
  }
  if (r && r->GetStuff() && r->GetAmount() != 0) {
    if (!r->Reservations().empty() || !item.CanStackWith(*r)) return 0;
  }
  return result;
}

}  // namespace

int32_t eGridBox::CountFitAt(const eItem& item, eCell cell) const {
  return FitAt(item, cell, weight_, width_, height_,
               [this](int32_t x, int32_t y) -> const eItem* { return GetItemAt(CellAt(x, y)); });
}

int32_t eGridBox::FindPlace(const eItem& item, eCell& cell) const {
  cell = eCell::None();
  // Nothing without stuff fits anywhere.
  if (!item.GetStuff()) return 0;
  const eItem* const* covering = Covering().data();
  const auto at = [&](int32_t x, int32_t y) { return covering[static_cast<size_t>(y * width_ + x)]; };
  // Onto an empty corner the count depends on the item alone; the area must
  // then be empty throughout.
  const int32_t w = WidthOf(item);
  const int32_t h = HeightOf(item);
  const int64_t stackLimit = UnitsByWeight(weight_, item.GetStuff()->GetInventoryParams().weight);
  const int32_t intoEmpty =
      FitAt(item, eCell::Zero(), weight_, width_, height_, [](int32_t, int32_t) { return nullptr; });
  // Corners where the whole area lies in the box, and never a cell outside
  // it (an area of no cells would reach one past the last row and column).
  const int32_t lastY = std::min(height_ - h, height_ - 1);
  const int32_t lastX = std::min(width_ - w, width_ - 1);
  for (int32_t y = 0; y <= lastY; ++y) {
    const eItem* const* row = covering + static_cast<size_t>(y * width_);
    for (int32_t x = 0; x <= lastX; ++x) {
      int32_t n = 0;
      if (const eItem* r = row[x]) {
        // A stack that takes no more units needs no closer look.
        if (r->GetAmount() < stackLimit) n = FitAt(item, CellAt(x, y), weight_, width_, height_, at);
      } else if (intoEmpty > 0) {
        bool empty = true;
        for (int32_t yy = 0; yy < h && empty; ++yy) {
          const eItem* const* area = row + static_cast<size_t>(yy * width_ + x);
          for (int32_t xx = 0; xx < w && empty; ++xx) empty = !area[xx];
        }
        n = empty ? intoEmpty : 0;
      }
      if (n > 0) {
        cell = CellAt(x, y);
        return n;
      }
    }
  }
  return 0;
}

int32_t eGridBox::FindPlace(const eItem& item, eCell& cell, bool repack) {
  if (repack) plan_.clear();
  if (const int32_t n = std::as_const(*this).FindPlace(item, cell)) return n;
  if (repack && PlanRepack(item)) {
    for (const ePlanEntry& entry : plan_) {
      if (!entry.item) {
        cell = entry.cell;
        return entry.count;
      }
    }
  }
  cell = eCell::None();
  return 0;
}

eItem* eGridBox::PutAt(eItem* item, eCell cell, int32_t n) {
  eItem* s = GetItemAt(cell);
  eItem* result = nullptr;
  eItem* moving = item;
  if (n < item->GetAmount()) {
    moving = item->Split(n);
    result = item;
  }
  if (s) {
    moving->MoveUnitsTo(*s, moving->GetAmount());
    if (moving != item) {
      delete moving;
    } else {
      result = item;
    }
  } else {
    moving->SetBoxCell(this, cell);
    if (!moving->IsMounted()) moving->AttachToBox();
    Append(moving);
  }
  NotifyOwner();
  return result;
}

eItem* eGridBox::Take(eCell cell, int32_t count) {
  eItem* item = GetItemAt(cell);
  if (!item) return nullptr;
  const int32_t n = std::min(count, item->GetAmount());
  eItem* result = nullptr;
  if (n == item->GetAmount()) {
    std::erase(items_, item);
    Invalidate();
    if (item->GetAttachment() == eItem::AttachBox) item->Detach();
    item->SetBoxCell(nullptr, eCell::None());
    result = item;
  } else {
    result = item->Split(n);
  }
  NotifyOwner();
  return result;
}

void eGridBox::Remove(eItem* item) {
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  Invalidate();
  NotifyOwner();
}

void eGridBox::ReserveFor(const void* owner, const std::type_info& type, const eItem& incoming, eCell cell) {
  if (!IsValidCell(cell)) return;
  eItem* there = GetItemAt(cell);
  if (!there) {
    there = incoming.ClonePlaceholder();
    there->SetBoxCell(this, cell);
    Append(there);
  }
  there->Reserve(owner, type, true);
}

void eGridBox::ReserveAt(const void* owner, const std::type_info& type, eCell cell) {
  if (eItem* there = GetItemAt(cell)) there->Reserve(owner, type, true);
}

void eGridBox::UnreserveAt(const void* owner, const std::type_info& type, eCell cell) {
  eItem* there = GetItemAt(cell);
  if (!there) return;
  there->Reserve(owner, type, false);
  if (there->Reservations().empty() && (!there->GetStuff() || there->GetAmount() == 0)) {
    std::erase(items_, there);
    Invalidate();
    there->SetBoxCell(nullptr, eCell::None());
    delete there;
  }
}

bool eGridBox::IsUnreserved() const {
  return std::all_of(items_.begin(), items_.end(), [](const eItem* item) { return item->Reservations().empty(); });
}

bool eGridBox::PlanRepack(const eItem& incoming) {
  plan_.clear();
  if (!IsUnreserved()) return false;

  eGridBox copy;
  copy.width_ = width_;
  copy.height_ = height_;
  copy.weight_ = weight_;
  copy.silent_ = true;

  struct eListed {
    const eItem* item;
    eItem* planned;  // null for the incoming item
  };
  std::vector<eListed> listed;
  for (eItem* item : items_) listed.push_back({item, item});
  listed.push_back({&incoming, nullptr});
  const bool wide = width_ > height_;
  // A stable sort keeps equal items in list order, one of the orders the
  // rule allows, and makes the plan the same on every machine.
  std::stable_sort(listed.begin(), listed.end(), [wide](const eListed& a, const eListed& b) {
    const int32_t areaA = WidthOf(*a.item) * HeightOf(*a.item);
    const int32_t areaB = WidthOf(*b.item) * HeightOf(*b.item);
    if (areaA != areaB) return areaA > areaB;
    if (!wide) return false;
    if (HeightOf(*a.item) != HeightOf(*b.item)) return HeightOf(*a.item) > HeightOf(*b.item);
    const int32_t serialA = a.item->GetStuff() ? a.item->GetStuff()->GetSerial() : 0;
    const int32_t serialB = b.item->GetStuff() ? b.item->GetStuff()->GetSerial() : 0;
    return serialA > serialB;
  });

  int64_t total = 0;
  for (const eListed& entry : listed) total += entry.item->GetAmount();
  int64_t placed = 0;
  for (const eListed& entry : listed) {
    std::unique_ptr<eItem> rest(entry.item->Clone(false));
    while (rest->GetAmount() > 0) {
      eCell cell;
      const int32_t n = std::as_const(copy).FindPlace(*rest, cell);
      if (n == 0) {
        plan_.clear();
        return false;
      }
      plan_.push_back({entry.planned, cell, n});
      placed += n;
      if (copy.PutAt(rest.get(), cell, n) == nullptr) {
        rest.release();  // adopted by the copy
        break;
      }
    }
  }
  if (placed != total) {
    plan_.clear();
    return false;
  }
  return true;
}

void eGridBox::ApplyRepack() {
  if (plan_.empty()) return;
  items_.clear();
  Invalidate();
  for (const ePlanEntry& entry : plan_) {
    if (!entry.item) continue;
    eItem* item = entry.item;
    if (eItem* there = GetItemAt(entry.cell)) {
      item->MoveUnitsTo(*there, entry.count);
      if (item->GetAmount() == 0) {
        // Later entries of the same item never follow an emptied one: the
        // plan places an item's units in order until none is left.
        item->SetBoxCell(nullptr, eCell::None());
        delete item;
      }
      continue;
    }
    eItem* part = item->GetAmount() > entry.count ? item->Split(entry.count) : item;
    part->SetBoxCell(this, entry.cell);
    Append(part);
  }
  plan_.clear();
  NotifyOwner();
}

void eGridBox::Clear() {
  if (owner_ && owner_->HasState(eEntity::StateRemoved) && !owner_->HasState(eEntity::StateRemoveMode)) {
    SpreadItems();
  }
  const std::vector<eItem*> items = std::move(items_);
  items_.clear();
  Invalidate();
  for (eItem* item : items) {
    item->Detach();
    item->SetBoxCell(nullptr, eCell::None());
    item->Destroy();
    delete item;
  }
  NotifyOwner();
}

void eGridBox::NotifyOwner() {
  if (silent_ || !owner_) return;
  owner_->SendEvent(eGameEntity::EventInventoryChanged);
}

float eGridBox::GetTotalWeight() const {
  float total = 0.0f;
  for (const eItem* item : items_) total += item->GetMass();
  return total;
}

void eGridBox::WriteState(std::vector<uint8_t>& out) const {
  for (const eItem* item : items_) {
    out.push_back(static_cast<uint8_t>(item->GetCell().x));
    out.push_back(static_cast<uint8_t>(item->GetCell().y));
    out.push_back(item->Reservations().empty() ? 0 : 1);
    const auto amount = static_cast<uint32_t>(item->GetAmount());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(amount >> shift));
  }
}

void eGridBox::WriteState(eChecksum& checksum) const {
  std::vector<uint8_t> bytes;
  WriteState(bytes);
  if (!bytes.empty()) checksum.Add(bytes.data(), bytes.size());
}

}  // namespace Inventory
