/*
 * Sets up the world the item tests run in and a simple box to put items into. A resource tree has
 * to be on disk before Describe, and Describe comes before Stuff::Init. The box double has no
 * table of cells: it keeps one list of item pointers and works out from each item's cell and stuff
 * size what is covered. It owns the items in that list, and PutAt, Take and UnreserveAt move or
 * end that ownership.
 */
#include "items/tests/items_test_support.h"

#include <algorithm>
#include <filesystem>

#include "io/io.h"
#include "items/inventory.h"

namespace ItemsTests {

using Inventory::eCell;
using Inventory::eItem;

// Entity references go first, while the stuffs are still loaded. Emptying the lookup matters
// because a test's callbacks can capture the fixture, which dies after this. The base class comes
// last.
void StuffTest::TearDown() {
  made_.clear();
  Stuff::Deinit();
  Inventory::SetLookup({});
  EntityTests::DescriptionTest::TearDown();
}

void StuffTest::LoadFixture() {
  const std::filesystem::path from = std::filesystem::path(KESTRAND_FIXTURES) / "items";
  const std::filesystem::path to = std::filesystem::path(folder_.Path()) / "resource";
  std::filesystem::create_directories(to);
  // Both paths are directories, so the contents of "items" land directly in "resource". An
  // existing file there, or a missing fixture folder, makes the copy throw.
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  Describe();
  Stuff::Init();
}

void StuffTest::LoadTree(const std::map<std::string, std::string>& files, bool withChecker) {
  if (withChecker) Write("set/stuff/dummy_checker", "{item}");
  for (const auto& [name, text] : files) Write("set/stuff/" + name, text);
  Describe();
  Stuff::Init();
}

// The check is an EXPECT, so an unknown name records a failure and still returns null to the
// caller.
const eStuff* StuffTest::S(const std::string& tags) {
  eTags list;
  list.FromString(tags, ' ');
  const eStuff* stuff = Stuff::Find(list, true);
  EXPECT_NE(stuff, nullptr) << tags;
  return stuff;
}

int StuffTest::IndexOf(const eStuff* stuff) {
  const auto& all = Stuff::All();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].Get() == stuff) return static_cast<int>(i);
  }
  return -1;
}

// The text is parsed into a prototype and the returned entity is a game copy of it with the
// prototype state cleared. Both are kept in made_ and so live until TearDown, even if the test
// drops its reference. A failed parse gives an empty reference.
tRef<eGameEntity> StuffTest::MakeEntity(const std::string& text) {
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text.empty() ? "{game_entity}" : text, "thing");
  EXPECT_TRUE(prototype) << text;
  if (!prototype) return tRef<eGameEntity>();
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  made_.push_back(prototype);
  made_.push_back(entity);
  return entity;
}

// --- The grid box double ---------------------------------------------------------------

eGridBoxDouble::~eGridBoxDouble() {
  // The loop walks a copy while items_ is already empty, so a Remove called back during a deletion
  // finds nothing and cannot upset the loop.
  const std::vector<eItem*> items = items_;
  items_.clear();
  for (eItem* item : items) {
    // The link to the box is cut before the delete, so the item does not die pointing at a box
    // that is itself being destroyed.
    item->SetBoxCell(nullptr, eCell::None());
    delete item;
  }
}

namespace {

// An item without a stuff counts as one cell by one.
int Width(const eItem& item) { return item.GetStuff() ? item.GetStuff()->GetInventoryParams().width : 1; }
int Height(const eItem& item) { return item.GetStuff() ? item.GetStuff()->GetInventoryParams().height : 1; }

bool Covers(const eItem& item, eCell cell) {
  const eCell at = item.GetCell();
  // The far edges are exclusive: a 2 by 1 item at (1, 1) covers (1, 1) and (2, 1), but not (3, 1).
  return cell.x >= at.x && cell.y >= at.y && cell.x < at.x + Width(item) && cell.y < at.y + Height(item);
}

}  // namespace

eItem* eGridBoxDouble::GetItemAt(eCell cell) const {
  if (cell.IsNone()) return nullptr;
  for (eItem* item : items_) {
    if (Covers(*item, cell)) return item;
  }
  return nullptr;
}

bool eGridBoxDouble::Free(const eItem& item, eCell cell) const {
  // The bounds are tested for the whole item: in a box 3 wide, an item 2 wide fails at x = 2,
  // since 2 + 2 > 3. An item already in the box blocks its own cells too.
  if (cell.x < 0 || cell.y < 0 || cell.x + Width(item) > width_ || cell.y + Height(item) > height_) return false;
  for (int y = cell.y; y < cell.y + Height(item); ++y) {
    for (int x = cell.x; x < cell.x + Width(item); ++x) {
      if (GetItemAt(eCell{static_cast<int8_t>(x), static_cast<int8_t>(y)})) return false;
    }
  }
  return true;
}

int32_t eGridBoxDouble::Capacity(const eItem& item) const {
  return item.GetStuff() && item.GetStuff()->IsStackable() ? stackLimit : 1;
}

int32_t eGridBoxDouble::CountFitAt(const eItem& item, eCell cell) const {
  if (!item.GetStuff()) return 0;
  if (const eItem* there = GetItemAt(cell)) {
    // Joining a stack needs its top-left cell, another item object and the very same stuff.
    if (&item == there || !(there->GetCell() == cell) || there->GetStuff() != item.GetStuff()) return 0;
    // Seven units on a stack of 2 with a limit of 5 give min(7, 5 - 2) = 3. The outer max covers a
    // stack that Add made larger than the limit.
    return std::max(0, std::min(item.GetAmount(), Capacity(item) - there->GetAmount()));
  }
  return Free(item, cell) ? std::min(item.GetAmount(), Capacity(item)) : 0;
}

// Looks for empty places only, row by row, and ignores stacks that could take more. The result may
// be less than the item's amount.
int32_t eGridBoxDouble::FindPlace(const eItem& item, eCell& cell) const {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const eCell here{static_cast<int8_t>(x), static_cast<int8_t>(y)};
      if (Free(item, here)) {
        cell = here;
        return std::min(item.GetAmount(), Capacity(item));
      }
    }
  }
  cell = eCell::None();
  return 0;
}

// The return value tells who owns the item: null means the box adopted it, otherwise the caller
// still holds it, even when a merge took all its units. The count n is not checked here, so it
// should come from CountFitAt or FindPlace.
eItem* eGridBoxDouble::PutAt(eItem* item, eCell cell, int32_t n) {
  if (eItem* there = GetItemAt(cell)) {
    item->MoveUnitsTo(*there, n);
    return item;
  }
  if (n >= item->GetAmount()) {
    item->SetBoxCell(this, cell);
    items_.push_back(item);
    return nullptr;
  }
  // Splitting: with 7 units and n = 5, a new item of 5 goes into the box and the caller's keeps 2.
  eStuffObject data = item->GetData();
  data.amount = n;
  auto* part = new eItem(data);
  item->SetAmount(item->GetAmount() - n);
  part->SetBoxCell(this, cell);
  items_.push_back(part);
  return item;
}

// The cell may be any one the item covers. The caller owns the result, which is the stored item
// itself when n reaches its amount and a new item otherwise.
eItem* eGridBoxDouble::Take(eCell cell, int32_t n) {
  eItem* item = GetItemAt(cell);
  if (!item) return nullptr;
  if (n >= item->GetAmount()) {
    Remove(item);
    item->SetBoxCell(nullptr, eCell::None());
    return item;
  }
  eStuffObject data = item->GetData();
  data.amount = n;
  item->SetAmount(item->GetAmount() - n);
  return new eItem(data);
}

// Only forgets the pointer; deleting the item or clearing its cell is up to the caller.
void eGridBoxDouble::Remove(eItem* item) { std::erase(items_, item); }

void eGridBoxDouble::LinkItem(eItem* item, bool on) {
  links.push_back((on ? "+" : "-") + std::to_string(item->GetSerial()));
}

void eGridBoxDouble::ReserveFor(const void* owner, const std::type_info& type, const eItem& incoming, eCell cell) {
  eItem* there = GetItemAt(cell);
  if (!there) {
    // An empty cell gets a placeholder, which the box owns and which blocks the cells for Free
    // like a real item.
    there = incoming.ClonePlaceholder();
    there->SetBoxCell(this, cell);
    items_.push_back(there);
  }
  there->Reserve(owner, type, true);
}

void eGridBoxDouble::ReserveAt(const void* owner, const std::type_info& type, eCell cell) {
  if (eItem* there = GetItemAt(cell)) there->Reserve(owner, type, true);
}

void eGridBoxDouble::UnreserveAt(const void* owner, const std::type_info& type, eCell cell) {
  eItem* there = GetItemAt(cell);
  if (!there) return;
  there->Reserve(owner, type, false);
  // A placeholder goes only with its last reservation, so several owners can share one.
  if ((!there->GetStuff() || there->GetAmount() == 0) && there->Reservations().empty()) {
    Remove(there);
    there->SetBoxCell(nullptr, eCell::None());
    delete there;
  }
}

// Skips the bounds, overlap and stack limit checks, so a test can build any layout. The box owns
// the item; the returned pointer is for looking at it.
eItem* eGridBoxDouble::Add(const eStuff* stuff, int32_t amount, eCell cell) {
  auto* item = new eItem(eStuffObject{stuff, amount, nullptr, 0});
  item->SetBoxCell(this, cell);
  items_.push_back(item);
  return item;
}

}  // namespace ItemsTests
