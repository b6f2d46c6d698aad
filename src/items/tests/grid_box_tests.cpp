#include "items/grid_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "core/error.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/tests/items_test_support.h"

namespace {

using Inventory::eCell;
using Inventory::eGridBox;
using Inventory::eItem;

eCell C(int x, int y) { return eCell{static_cast<int8_t>(x), static_cast<int8_t>(y)}; }

std::string Cells(const std::vector<eCell>& cells) {
  std::string text;
  for (const eCell& cell : cells) text += "(" + std::to_string(cell.x) + "," + std::to_string(cell.y) + ")";
  return text;
}

class GridBox : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    // Sizes in cells (w x h), unit weights; "stone" stacks.
    LoadTree({{"crate", R"({item {Inventory {Size 2 2} {Weight 1}}})"},
              {"stone", R"({item {Tag "stackable"} {Inventory {Size 1 1} {Weight 3}}})"},
              {"rod", R"({item {Inventory {Size 1 2} {Weight 1}}})"},
              {"plank", R"({item {Inventory {Size 2 1} {Weight 1}}})"},
              {"coin", R"({item {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})"}});
  }
  static eItem* New(const char* stuff, int32_t amount) { return new eItem(eStuffObject{S(stuff), amount}); }
  static std::unique_ptr<eGridBox> Box(int w, int h, float weight) {
    auto box = std::make_unique<eGridBox>();
    box->SetSize(w, h);
    box->SetWeight(weight);
    return box;
  }
  // Every item of the box is free of reservations.
  static void ExpectBalanced(const eGridBox& box) { EXPECT_TRUE(box.IsUnreserved()); }
  // "stuff amount (x,y)" per item in list order.
  static std::string Contents(const eGridBox& box) {
    std::string text;
    for (const eItem* item : box.GetItems()) {
      text += item->GetStuff()->GetIdentityTags().ToString(' ') + " " + std::to_string(item->GetAmount()) + " " +
              Cells({item->GetCell()}) + ";";
    }
    return text;
  }
};

TEST_F(GridBox, CandidateCellsFollowRowsThenColumnsInsideTheBox) {
  struct eCase {
    int w, h;
    const char* expected;
  };
  const eCase cases[] = {{4, 3, "(0,0)(1,0)(2,0)(0,1)(1,1)(2,1)"}, {2, 2, "(0,0)"}, {1, 3, ""}, {3, 1, ""}};
  const std::unique_ptr<eItem> crate(New("crate", 1));
  for (const eCase& c : cases) {
    const auto box = Box(c.w, c.h, 10);
    std::vector<eCell> found;
    for (int y = -1; y <= c.h; ++y) {
      for (int x = -1; x <= c.w; ++x) {
        if (box->CountFitAt(*crate, C(x, y)) > 0) found.push_back(C(x, y));
      }
    }
    // Row by row, left to right, as FindPlace scans.
    std::sort(found.begin(), found.end(), [](eCell a, eCell b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    EXPECT_EQ(Cells(found), c.expected) << c.w << "x" << c.h;
    eCell cell;
    EXPECT_EQ(box->FindPlace(*crate, cell), found.empty() ? 0 : 1);
    EXPECT_EQ(cell, found.empty() ? eCell::None() : found.front());
  }
}

TEST_F(GridBox, SizeOutsideOneTo127IsADataErrorNotAWrap) {
  const std::pair<int, int> bad[] = {{0, 3}, {3, 0}, {128, 1}, {1, 128}, {-1, 2}, {255, 255}};
  for (const auto& [w, h] : bad) {
    eGridBox box;
    const Error::eQuietScope quiet;
    try {
      box.SetSize(w, h);
      ADD_FAILURE() << w << "x" << h << " accepted";
    } catch (const Error::eCustom& error) {
      EXPECT_NE(std::string(error.message).find("box size " + std::to_string(w) + " x " + std::to_string(h) +
                                               " out of range (1..127)"),
                std::string::npos)
          << error.message;
    }
    Error::Clear();
    EXPECT_EQ(box.GetWidth(), 0);
    EXPECT_EQ(box.GetHeight(), 0);
  }
  eGridBox box;
  box.SetSize(127, 1);
  EXPECT_TRUE(box.IsValidCell(C(126, 0)));
  EXPECT_FALSE(box.IsValidCell(C(-1, 0)));
}

TEST_F(GridBox, StacksAreLimitedByWeightAndNeverCountNegative) {
  const auto box = Box(3, 1, 10);  // unit weight 3: three stones per stack
  std::unique_ptr<eItem> stones(New("stone", 5));
  eCell cell;
  ASSERT_EQ(box->FindPlace(*stones, cell), 3);
  EXPECT_EQ(cell, C(0, 0));
  // Putting 3 of 5 splits: the caller keeps the item with 2 units.
  EXPECT_EQ(box->PutAt(stones.get(), cell, 3), stones.get());
  EXPECT_EQ(stones->GetAmount(), 2);
  ASSERT_EQ(box->GetItems().size(), 1u);
  EXPECT_NE(box->GetItems()[0], stones.get());
  EXPECT_EQ(box->GetItems()[0]->GetAmount(), 3);
  // The full stack takes no more; the next free cell takes the rest.
  EXPECT_EQ(box->CountFitAt(*stones, C(0, 0)), 0);
  ASSERT_EQ(box->FindPlace(*stones, cell), 2);
  EXPECT_EQ(cell, C(1, 0));
  EXPECT_EQ(box->PutAt(stones.release(), cell, 2), nullptr);  // adopted
  // Topping a partial stack up: the emptied item comes back to the caller.
  std::unique_ptr<eItem> more(New("stone", 1));
  EXPECT_EQ(box->CountFitAt(*more, C(1, 0)), 1);
  EXPECT_EQ(box->PutAt(more.get(), C(1, 0), 1), more.get());
  EXPECT_EQ(more->GetAmount(), 0);
  EXPECT_EQ(Contents(*box), "stone 3 (0,0);stone 3 (1,0);");
  // Another stuff never joins a stack; an item overlapping another one fits nowhere there.
  const std::unique_ptr<eItem> coin(New("coin", 1));
  EXPECT_EQ(box->CountFitAt(*coin, C(0, 0)), 0);
  const std::unique_ptr<eItem> plank(New("plank", 1));
  EXPECT_EQ(box->CountFitAt(*plank, C(1, 0)), 0);
  EXPECT_EQ(box->CountFitAt(*plank, C(2, 0)), 0);  // half outside
  ExpectBalanced(*box);
}

TEST_F(GridBox, TakeSplitsOrHandsOutTheWholeItem) {
  const auto box = Box(2, 1, 100);
  ASSERT_EQ(box->PutAt(New("coin", 5), C(0, 0), 5), nullptr);
  const std::unique_ptr<eItem> part(box->Take(C(0, 0), 2));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetAmount(), 2);
  EXPECT_EQ(box->GetItems()[0]->GetAmount(), 3);
  const std::unique_ptr<eItem> whole(box->Take(C(0, 0), 99));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetAmount(), 3);
  EXPECT_EQ(whole->GetBox(), nullptr);
  EXPECT_TRUE(whole->GetCell().IsNone());
  EXPECT_TRUE(box->GetItems().empty());
  EXPECT_EQ(box->Take(C(0, 0), 1), nullptr);
}

TEST_F(GridBox, APlaceholderLivesAsLongAsItsLastReservation) {
  const auto box = Box(2, 2, 10);
  const std::unique_ptr<eItem> incoming(New("coin", 4));
  int first = 0;
  int second = 0;
  box->ReserveFor(&first, typeid(int), *incoming, C(1, 1));
  ASSERT_EQ(box->GetItems().size(), 1u);
  EXPECT_EQ(box->GetItems()[0]->GetAmount(), 0);
  // A reserved placeholder takes nothing in the meantime.
  EXPECT_EQ(box->CountFitAt(*incoming, C(1, 1)), 0);
  box->ReserveAt(&second, typeid(int), C(1, 1));
  box->UnreserveAt(&second, typeid(int), C(1, 1));
  EXPECT_EQ(box->GetItems().size(), 1u);  // the first still holds it
  box->UnreserveAt(&first, typeid(int), C(1, 1));
  EXPECT_TRUE(box->GetItems().empty());
  box->ReserveFor(&first, typeid(int), *incoming, C(5, 5));  // invalid cell: nothing
  EXPECT_TRUE(box->GetItems().empty());
  ExpectBalanced(*box);
}

TEST_F(GridBox, RepackingPlansLargerAndInAWideBoxTallerItemsFirst) {
  // A 4x2 box, wider than tall: of equal areas the rods (1x2) go before the
  // plank (2x1); nothing takes another rod as things lie (weight 1: one
  // unit per stack).
  const auto box = Box(4, 2, 1);
  box->PutAt(New("plank", 1), C(0, 0), 1);
  box->PutAt(New("rod", 1), C(3, 0), 1);
  box->PutAt(New("coin", 1), C(2, 1), 1);
  std::unique_ptr<eItem> rod(New("rod", 1));
  eCell cell;
  ASSERT_EQ(box->FindPlace(*rod, cell, false), 0) << Cells({cell}) << Contents(*box);
  ASSERT_EQ(box->FindPlace(*rod, cell, true), 1);
  EXPECT_EQ(cell, C(1, 0));
  std::string plan;
  for (const eGridBox::ePlanEntry& entry : box->GetPlan()) {
    plan += (entry.item ? entry.item->GetStuff()->GetIdentityTags().ToString(' ') : std::string("new")) +
            Cells({entry.cell}) + ";";
  }
  EXPECT_EQ(plan, "rod(0,0);new(1,0);plank(2,0);coin(2,1);");
  // The plan is made on a copy: the box is untouched until it is applied.
  EXPECT_EQ(Contents(*box), "plank 1 (0,0);rod 1 (3,0);coin 1 (2,1);");
  box->ApplyRepack();
  EXPECT_TRUE(box->GetPlan().empty());
  EXPECT_EQ(box->PutAt(rod.get(), cell, 1), nullptr);
  static_cast<void>(rod.release());
  EXPECT_EQ(Contents(*box), "rod 1 (0,0);plank 1 (2,0);coin 1 (2,1);rod 1 (1,0);");
  ExpectBalanced(*box);
}

TEST_F(GridBox, RepackingStacksSplitsAndFailsWithoutTouchingTheBox) {
  // Two half stacks of coins (limit 4) merge, freeing a cell for a plank.
  const auto box = Box(2, 2, 4);
  box->PutAt(New("coin", 2), C(0, 0), 2);
  box->PutAt(New("coin", 2), C(1, 1), 2);
  box->PutAt(New("coin", 3), C(0, 1), 3);
  const std::unique_ptr<eItem> plank(New("plank", 1));
  eCell cell;
  ASSERT_EQ(box->FindPlace(*plank, cell, true), 1);
  EXPECT_EQ(cell, C(0, 0));
  box->ApplyRepack();
  EXPECT_EQ(Contents(*box), "coin 4 (0,1);coin 3 (1,1);");
  int total = 0;
  for (const eItem* item : box->GetItems()) total += item->GetAmount();
  EXPECT_EQ(total, 7);

  // Any reserved item: no plan, nothing moves.
  int owner = 0;
  box->ReserveAt(&owner, typeid(int), C(1, 1));
  const std::string before = Contents(*box);
  const std::unique_ptr<eItem> crate(New("crate", 1));
  EXPECT_FALSE(box->PlanRepack(*crate));
  EXPECT_EQ(box->FindPlace(*crate, cell, true), 0);
  EXPECT_TRUE(box->GetPlan().empty());
  EXPECT_EQ(Contents(*box), before);
  box->UnreserveAt(&owner, typeid(int), C(1, 1));
  // Too much for the box: the plan fails and stays empty.
  EXPECT_FALSE(box->PlanRepack(*crate));
  EXPECT_TRUE(box->GetPlan().empty());
  EXPECT_EQ(Contents(*box), before);
  ExpectBalanced(*box);
}

TEST_F(GridBox, TheStateNamesCellReservationAndAmountOfEveryItem) {
  const auto box = Box(4, 4, 100);
  box->PutAt(New("coin", 7), C(2, 1), 7);
  box->PutAt(New("crate", 1), C(0, 2), 1);
  int owner = 0;
  box->ReserveAt(&owner, typeid(int), C(0, 2));
  std::vector<uint8_t> bytes;
  box->WriteState(bytes);
  const std::vector<uint8_t> golden = {2, 1, 0, 7, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0};
  EXPECT_EQ(bytes, golden);
  eChecksum direct;
  direct.Add(golden.data(), golden.size());
  eChecksum viaBox;
  box->WriteState(viaBox);
  EXPECT_EQ(viaBox.GetValue(), direct.GetValue());
  box->UnreserveAt(&owner, typeid(int), C(0, 2));
  // Only the cell differs: the checksum differs.
  const auto other = Box(4, 4, 100);
  other->PutAt(New("coin", 7), C(3, 1), 7);
  other->PutAt(New("crate", 1), C(0, 2), 1);
  eChecksum moved;
  other->WriteState(moved);
  eChecksum same;
  box->WriteState(same);
  EXPECT_NE(moved.GetValue(), same.GetValue());
}

// The box answers which item covers a cell from a grid it keeps up to date
// as items come and go; a plain walk of the list in order is the reference.
TEST_F(GridBox, TheItemAtEveryCellIsTheFirstOfTheListCoveringIt) {
  const auto reference = [](const eGridBox& box, eCell cell) -> const eItem* {
    if (!box.IsValidCell(cell)) return nullptr;
    for (const eItem* item : box.GetItems()) {
      const eCell at = item->GetCell();
      const auto& size = item->GetStuff()->GetInventoryParams();
      if (cell.x >= at.x && cell.y >= at.y && cell.x < at.x + size.width && cell.y < at.y + size.height) return item;
    }
    return nullptr;
  };
  const char* kinds[] = {"crate", "rod", "plank", "stone", "coin"};
  uint32_t seed = 99;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto box = Box(5, 4, 9);
  int owner = 0;
  for (int step = 0; step < 400; ++step) {
    const eCell cell = C(static_cast<int>(next(6)) - 1, static_cast<int>(next(5)) - 1);
    switch (next(6)) {
      case 0:
      case 1: {
        eItem* item = New(kinds[next(5)], 1 + static_cast<int32_t>(next(3)));
        eCell found;
        const int32_t n = box->FindPlace(*item, found, next(4) == 0);
        if (n > 0 && !box->GetPlan().empty()) box->ApplyRepack();
        eItem* left = n > 0 ? box->PutAt(item, found, n) : item;
        delete left;
        break;
      }
      case 2:
        delete box->Take(cell, 1 + static_cast<int32_t>(next(3)));
        break;
      case 3:
        if (eItem* item = box->GetItemAt(cell)) {
          box->Remove(item);
          item->SetBoxCell(nullptr, eCell::None());
          delete item;
        }
        break;
      case 4: {
        const std::unique_ptr<eItem> incoming(New(kinds[next(5)], 1));
        box->ReserveFor(&owner, typeid(int), *incoming, cell);
        break;
      }
      default:
        box->UnreserveAt(&owner, typeid(int), cell);
        break;
    }
    for (int y = -1; y <= 4; ++y) {
      for (int x = -1; x <= 5; ++x) {
        ASSERT_EQ(box->GetItemAt(C(x, y)), reference(*box, C(x, y))) << "step " << step << " at " << x << "," << y;
      }
    }
  }
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      while (box->GetItemAt(C(x, y)) && !box->GetItemAt(C(x, y))->Reservations().empty()) {
        box->UnreserveAt(&owner, typeid(int), C(x, y));
      }
    }
  }
  ExpectBalanced(*box);
}

// A weight limit read from a file may be any number: too large for an
// integer count it lets every unit in, not a positive number none.
TEST_F(GridBox, WeightLimitsBeyondTheIntegersCountEveryUnitOrNone) {
  struct eCase {
    float weight;
    int32_t fits;
  };
  const eCase cases[] = {{1e30f, 5}, {3e9f, 5}, {-1e30f, 0}, {0.0f, 0}, {std::numeric_limits<float>::infinity(), 5},
                         {std::numeric_limits<float>::quiet_NaN(), 0}};
  const std::unique_ptr<eItem> coins(New("coin", 5));
  for (const eCase& c : cases) {
    const auto box = Box(2, 2, c.weight);
    EXPECT_EQ(box->CountFitAt(*coins, C(1, 1)), c.fits) << c.weight;
    eCell cell;
    EXPECT_EQ(box->FindPlace(*coins, cell), c.fits) << c.weight;
  }
}

// Boxes filled at random, and FindPlace and CountFitAt asked about random
// items, against a reference that walks every cell and every item.
class GridBoxOfManyKinds : public GridBox {
 protected:
  void SetUp() override {
    ItemsTests::StuffTest::SetUp();
    LoadTree({{"a", R"({item {Inventory {Size 1 1} {Weight 1}}})"},
              {"b", R"({item {Inventory {Size 2 1} {Weight 0.5}}})"},
              {"c", R"({item {Inventory {Size 1 2} {Weight 3}}})"},
              {"d", R"({item {Inventory {Size 2 2} {Weight 0}}})"},
              {"e", R"({item {Inventory {Size 3 1} {Weight 2}}})"},
              {"f", R"({item {Inventory {Size 1 1} {Weight 0}}})"}});
  }
};

// A stuff of no weight has no weight limit: its units stack without end,
// whatever the box's limit.
TEST_F(GridBoxOfManyKinds, WeightlessStuffStacksWithoutLimit) {
  for (const float weight : {10.0f, 0.0f}) {
    SCOPED_TRACE(weight);
    const auto box = Box(1, 1, weight);
    ASSERT_EQ(box->PutAt(New("f", 1), C(0, 0), 1), nullptr);
    const std::unique_ptr<eItem> more(New("f", 1000));
    EXPECT_EQ(box->CountFitAt(*more, C(0, 0)), 1000);
    eCell cell;
    EXPECT_EQ(box->FindPlace(*more, cell), 1000);
    EXPECT_EQ(cell, C(0, 0));
    EXPECT_EQ(box->PutAt(more.get(), cell, 1000), more.get());
    EXPECT_EQ(Contents(*box), "f 1001 (0,0);");
  }
}

// The reference rule: the item at a cell is the first of the list whose
// area covers it; the count is the item's amount, bounded by the stack's
// room under the weight limit (none for a weightless stuff), when every
// cell of the area is in the box and lies on that same item (or on none),
// which must be free and of the same stuff and filling.
int32_t ReferenceFit(const eGridBox& box, const eItem& item, int x, int y) {
  const auto inside = [&](int cx, int cy) { return cx >= 0 && cy >= 0 && cx < box.GetWidth() && cy < box.GetHeight(); };
  const auto at = [&](int cx, int cy) -> const eItem* {
    for (const eItem* other : box.GetItems()) {
      if (!other->GetStuff()) continue;
      const auto& size = other->GetStuff()->GetInventoryParams();
      const int ox = other->GetCell().x;
      const int oy = other->GetCell().y;
      if (cx >= ox && cx < ox + size.width && cy >= oy && cy < oy + size.height) return other;
    }
    return nullptr;
  };
  if (!inside(x, y) || !item.GetStuff()) return 0;
  const eItem* r = at(x, y);
  const float unit = item.GetStuff()->GetInventoryParams().weight;
  double room = unit > 0.0f ? std::floor(static_cast<double>(box.GetWeight()) / unit) : 1e18;
  if (room < 0) room = 0;
  if (r) {
    if (!r->Reservations().empty()) return 0;
    room -= r->GetAmount();
  }
  const auto& size = item.GetStuff()->GetInventoryParams();
  for (int cy = y; cy < y + size.height; ++cy) {
    for (int cx = x; cx < x + size.width; ++cx) {
      if (!inside(cx, cy) || at(cx, cy) != r) return 0;
    }
  }
  if (r && r->GetAmount() != 0 &&
      (r->GetStuff() != item.GetStuff() || r->GetData().filling != item.GetData().filling ||
       r->GetData().fillingAmount != item.GetData().fillingAmount)) {
    return 0;
  }
  return static_cast<int32_t>(std::max(0.0, std::min<double>(item.GetAmount(), room)));
}

TEST_F(GridBoxOfManyKinds, FindPlaceIsTheFirstCellInRowOrderWhereCountFitAtAgreesWithTheReference) {
  std::mt19937 random(119);
  const char* const stuffs[] = {"a", "b", "c", "d", "e", "f"};
  const float weights[] = {0.0f, 1.0f, 2.5f, 6.0f, 100.0f};
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const auto make = [&] {
    const eStuff* stuff = S(stuffs[pick(6)]);
    const eStuff* filling = pick(4) == 0 ? S("a") : nullptr;
    return new eItem(eStuffObject{stuff, 1 + pick(pick(2) ? 3 : 12), filling, filling ? 1 : 0});
  };
  int placed = 0;
  int stacked = 0;
  for (int round = 0; round < 400; ++round) {
    const auto box = Box(1 + pick(6), 1 + pick(5), weights[pick(5)]);
    int reserver = 0;
    std::vector<eCell> reserved;
    // Fill the box: items put where the reference lets them, some of them
    // reserved afterwards.
    for (int i = 0; i < 12; ++i) {
      std::unique_ptr<eItem> item(make());
      int x = pick(box->GetWidth());
      int y = pick(box->GetHeight());
      // Now and then more of what lies there already.
      if (const eItem* there = box->GetItemAt(C(x, y)); there && pick(2) == 0) {
        eStuffObject same = there->GetData();
        same.amount = 1 + pick(4);
        item = std::make_unique<eItem>(same);
        x = there->GetCell().x;
        y = there->GetCell().y;
      }
      const int32_t n = ReferenceFit(*box, *item, x, y);
      if (n == 0) continue;
      const bool onto = box->GetItemAt(C(x, y)) != nullptr;
      if (box->PutAt(item.get(), C(x, y), n) == nullptr) (void)item.release();
      ++placed;
      stacked += onto ? 1 : 0;
      if (pick(8) == 0) {
        box->ReserveAt(&reserver, typeid(int), C(x, y));
        reserved.push_back(C(x, y));
      }
    }
    for (int ask = 0; ask < 6; ++ask) {
      const std::unique_ptr<eItem> item(make());
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << item->GetStuff()->GetNames() << " x "
                                      << item->GetAmount() << " in " << box->GetWidth() << "x" << box->GetHeight()
                                      << " of " << box->GetWeight() << ": " << Contents(*box));
      eCell first = eCell::None();
      int32_t firstCount = 0;
      for (int y = -1; y <= box->GetHeight(); ++y) {
        for (int x = -1; x <= box->GetWidth(); ++x) {
          const int32_t expected = ReferenceFit(*box, *item, x, y);
          ASSERT_EQ(box->CountFitAt(*item, C(x, y)), expected) << "at " << x << "," << y;
          if (expected > 0 && firstCount == 0) {
            first = C(x, y);
            firstCount = expected;
          }
        }
      }
      eCell cell;
      ASSERT_EQ(box->FindPlace(*item, cell), firstCount);
      ASSERT_EQ(cell, first);
    }
    for (const eCell cell : reserved) box->UnreserveAt(&reserver, typeid(int), cell);
  }
  // The boxes were full enough to test stacks as well as free corners.
  EXPECT_GT(placed, 1000);
  EXPECT_GT(stacked, 200);
}

}  // namespace
