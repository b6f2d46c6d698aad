/*
 * Runs locations against the box and holder doubles and checks what they print, take, put, reserve
 * and find. Results are read from the box's item list, the amounts and the captured warnings. Who
 * deletes an item is followed through reservations and a count of destroyed items: a location made
 * on a loose item reserves it, and the last one to let go deletes it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "items/location.h"
#include "items/stuff.h"
#include "items/tests/items_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using Inventory::eCell;
using Inventory::eItem;
using Inventory::eLocation;
using ItemsTests::eCountedItem;
using ItemsTests::eGridBoxDouble;
using ItemsTests::eHolderDouble;

// The three stuffs cover the cases the box double tells apart: stones stack up to 5, a plank is
// two cells wide and does not stack, a key is a single cell and does not stack.
class Locations : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    LoadTree({{"stone", R"({item {Tag "stackable"} {Inventory {Size 1 1}}})"},
              {"plank", R"({item {Inventory {Size 2 1}}})"},
              {"key", R"({item {Inventory {Size 1 1}}})"}});
    owner_ = MakeEntity();
  }
  static eStuffObject Of(const char* stuff, int32_t amount) { return eStuffObject{S(stuff), amount}; }

  tRef<eGameEntity> owner_;
};

TEST_F(Locations, ADefaultLocationHoldsNothingAndIsTheGround) {
  eLocation location;
  EXPECT_EQ(location.GetItem(), nullptr);
  EXPECT_TRUE(location.IsEmpty());
  EXPECT_FALSE(location.IsReserved());
  EXPECT_EQ(location.ToString(), "ground");

  // The capture starts after the earlier queries, so the one warning counted below belongs to
  // GetItemData. That call still returns a usable reference, with no stuff and amount 0.
  const CoreTests::eWarnings warnings;
  const eStuffObject& data = location.GetItemData();
  EXPECT_EQ(data.stuff, nullptr);
  EXPECT_EQ(data.amount, 0);
  EXPECT_EQ(warnings.Count("No item in ground"), 1u);
}

TEST_F(Locations, EachKindPrintsItself) {
  eGridBoxDouble box(owner_.Get(), 4, 4);
  eHolderDouble hand(owner_.Get(), "hand_left", "hand");
  eLocation inBox;
  // Row -1 lies outside the box: the location keeps the cell as given and prints it.
  inBox.InitBoxCell(&box, eCell{2, -1}, 3);
  eLocation inHand;
  inHand.InitHolder(&hand);
  // Not deleted by the test, because the location made on it below takes care of that.
  auto* loose = new eItem(Of("key", 1));
  eLocation direct;
  direct.InitItem(loose);
  direct.SetAmount(1);
  eLocation entity;
  entity.InitEntity(owner_.Get());
  EXPECT_EQ(inBox.ToString(), "Box[2, -1] x 3");
  EXPECT_EQ(inHand.ToString(), "Holder(hand_left:hand)");
  EXPECT_EQ(direct.ToString(), "Item(" + loose->ToString() + ") x 1");
  // rfind from position 0 is a test for the beginning; the rest of the text depends on the entity.
  EXPECT_EQ(entity.ToString().rfind("entity(", 0), 0u) << entity.ToString();
  EXPECT_TRUE(inHand.IsInHand());
  EXPECT_TRUE(inHand.IsInLeftHand());
  EXPECT_FALSE(inHand.IsInRightHand());
  EXPECT_TRUE(direct.IsLoose());
}

TEST_F(Locations, DetachingWithoutAnAmountTakesOneUnitAndALocationOnAnItemTakesItAll) {
  eGridBoxDouble box(owner_.Get(), 4, 4);
  eItem* stones = box.Add(S("stone"), 4, eCell{0, 0});
  eLocation one;
  // Neither InitBox nor SetCell gives an amount, so the detach takes one of the 4 stones as a new
  // item and leaves 3.
  one.InitBox(&box);
  one.SetCell(eCell{0, 0});
  const std::unique_ptr<eItem> taken(one.DetachItem());
  EXPECT_EQ(taken->GetAmount(), 1);
  EXPECT_EQ(stones->GetAmount(), 3);

  eLocation all;
  // The -1 is replaced by the amount found in the cell, here the 3 stones left.
  all.InitBoxCell(&box, eCell{0, 0}, -1);
  EXPECT_EQ(all.GetAmount(), 3) << "the item's amount";
  const std::unique_ptr<eItem> rest(all.DetachItem());
  // Taking everything hands over the stored object itself, not a copy, so the test now owns what
  // Add created.
  EXPECT_EQ(rest.get(), stones);
  EXPECT_TRUE(box.GetItems().empty());
}

TEST_F(Locations, PutFillsAStackFirstThenTheFirstFreePlace) {
  eGridBoxDouble box(owner_.Get(), 3, 2);
  box.Add(S("plank"), 1, eCell{0, 0});
  eItem* stack = box.Add(S("stone"), 2, eCell{2, 1});
  eLocation location;
  location.InitBox(&box);
  // Starts as true so that the false expected below must have been written by Put.
  bool consumed = true;
  // Of the 7 stones, 3 fill the stack of 2 up to the limit of 5. The plank covers (0, 0) and (1,
  // 0), so the other 4 go to (2, 0).
  eItem* left = location.Put(new eItem(Of("stone", 7)), &consumed);
  EXPECT_EQ(left, nullptr);
  EXPECT_FALSE(consumed) << "the box adopted the item object";
  EXPECT_EQ(stack->GetAmount(), 5);
  ASSERT_EQ(box.GetItems().size(), 3u);
  EXPECT_EQ(box.GetItems()[2]->GetAmount(), 4);
  EXPECT_EQ(box.GetItems()[2]->GetCell(), (eCell{2, 0})) << "the first free place in row order";

  // All of it merged away: consumed.
  eItem* more = new eItem(Of("stone", 1));
  // The stack at (2, 1) is full, so this stone joins the 4 at (2, 0) and nothing is left of the
  // object to place.
  EXPECT_EQ(location.Put(more, &consumed), nullptr);
  EXPECT_TRUE(consumed);
}

TEST_F(Locations, PutOrWarnReportsAndDropsALeftover) {
  eGridBoxDouble box(owner_.Get(), 1, 1);
  box.Add(S("key"), 1, eCell{0, 0});
  eLocation location;
  location.InitBox(&box);
  // The counter is static and runs on through all tests, so only the difference from this value
  // means anything.
  const int before = eCountedItem::Destroyed();
  const CoreTests::eWarnings warnings;
  // The only cell holds a key, which does not stack, so nothing fits. The new item is passed in
  // without keeping a pointer, since it is deleted inside.
  EXPECT_FALSE(location.PutOrWarn(new eCountedItem(Of("key", 1))));
  EXPECT_EQ(warnings.Count("wasn't put to"), 1u);
  EXPECT_EQ(eCountedItem::Destroyed(), before + 1);
}

TEST_F(Locations, TheLastLocationOfALooseItemDeletesItButNotWhileAnotherHoldsIt) {
  const int before = eCountedItem::Destroyed();
  auto* item = new eCountedItem(Of("key", 1));
  {
    eLocation first;
    first.InitItem(item);
    {
      const eLocation second(first);
      // Each location holds its own reservation, and a copy adds one instead of sharing the first.
      EXPECT_EQ(item->Reservations().size(), 2u);
    }
    EXPECT_EQ(eCountedItem::Destroyed(), before) << "the first still holds it";
    eLocation copy;
    // Assignment must reserve as copying does: two locations end at the next brace, and the item
    // may be deleted just once.
    copy = first;
  }
  EXPECT_EQ(eCountedItem::Destroyed(), before + 1);
}

TEST_F(Locations, ReservingAFreeCellPlacesAPlaceholderAndUnreservingRemovesIt) {
  eGridBoxDouble box(owner_.Get(), 2, 2);
  // Lives on the stack, because it only describes what is to come; the box gets a placeholder made
  // from it.
  const eItem incoming(Of("key", 1));
  eLocation location;
  location.InitBox(&box);
  int reserver = 0;
  // The address and the type together name the reserver, and Unreserve has to be given the same
  // pair. The location has no cell yet, so it takes the first free one.
  ASSERT_TRUE(location.Reserve(&reserver, typeid(int*), &incoming));
  EXPECT_EQ(location.GetCell(), (eCell{0, 0}));
  ASSERT_EQ(box.GetItems().size(), 1u);
  EXPECT_EQ(box.GetItems()[0]->GetAmount(), 0);
  EXPECT_TRUE(location.IsReserved());

  location.Unreserve(&reserver, typeid(int*));
  EXPECT_TRUE(box.GetItems().empty());

  // An owner that holds no reservation changes nothing and is warned.
  box.Add(S("key"), 1, eCell{0, 0});
  const CoreTests::eWarnings warnings;
  // The reservation was already given back above, so this second call is the unheld case, and the
  // real key must stay.
  location.Unreserve(&reserver, typeid(int*));
  EXPECT_EQ(warnings.Count("Unreserve failed: object not reserved by int*"), 1u);
  EXPECT_EQ(box.GetItems().size(), 1u);
}

TEST_F(Locations, FindInBoxReportsEachItemOnceAtItsTopLeftCell) {
  eGridBoxDouble box(owner_.Get(), 3, 2);
  // The planks cover two cells each: (0, 0) with (1, 0), and (1, 1) with (2, 1). With the key at
  // (2, 0) only (0, 1) is free, so five covered cells must give three finds.
  box.Add(S("plank"), 1, eCell{0, 0});
  box.Add(S("key"), 1, eCell{2, 0});
  box.Add(S("plank"), 1, eCell{1, 1});
  eLocation location;
  location.InitBox(&box);
  std::string found;
  // An empty tag list matches every item.
  static const eTags everything;
  while (location.FindInBox(everything)) {
    found += std::to_string(location.GetCell().x) + "," + std::to_string(location.GetCell().y) + " ";
  }
  EXPECT_EQ(found, "0,0 2,0 1,1 ");
  eTags plank;
  plank.AddName("plank");
  eLocation next;
  next.InitBox(&box);
  // The two planks use up the first two calls. The third runs to the end of the box, and the
  // search stays there even for a wider tag list.
  EXPECT_TRUE(next.FindNextInBox(plank));
  EXPECT_TRUE(next.FindNextInBox(plank));
  EXPECT_FALSE(next.FindNextInBox(plank));
  EXPECT_FALSE(next.FindNextInBox(everything)) << "the index is not rewound";
}

}  // namespace

namespace {

// Loads nothing by itself; the test brings its own tree.
class LocationsOfOneItem : public ItemsTests::StuffTest {};

// Detaching from one location must not delete the item under another that
// still reserves it.
TEST_F(LocationsOfOneItem, DetachingUnitsOfAnItemAnotherLocationHoldsKeepsTheItem) {
  LoadTree({{"stone", R"({item {Tag "stackable"}})"}});
  const int before = ItemsTests::eCountedItem::Destroyed();
  auto* item = new ItemsTests::eCountedItem(eStuffObject{S("stone"), 5});
  eLocation other;
  other.InitItem(item);
  {
    eLocation taking;
    taking.InitItem(item);
    // Of the 5 units one leaves as a new item, and the location lets go of the old one, which
    // survives through the other's reservation. The new item is deleted at the brace without
    // raising the count.
    const std::unique_ptr<eItem> part(taking.DetachItem());
    EXPECT_EQ(part->GetAmount(), 1) << "no amount given: one unit";
    EXPECT_EQ(taking.GetDirectItem(), nullptr);
  }
  EXPECT_EQ(ItemsTests::eCountedItem::Destroyed(), before);
  EXPECT_EQ(other.GetItem(), item);
  EXPECT_EQ(other.GetItemData().amount, 4) << "the unit taken is gone from it";
}

}  // namespace
