/*
 * Checks the item object itself: serials, stacking and splitting, filling, its text, and its ties
 * to a world entity, a box and a holder. The box and the holder are doubles, so a test can read
 * both ends of a tie after attaching, detaching or losing the entity. The sender that tells items
 * about a destroyed entity is also tested alone, with small probes as receivers. Items made by a
 * box stay linked to local holders until they are detached, so tests do that before the locals go.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/entity.h"
#include "items/delivery.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/tests/items_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using Inventory::eCell;
using Inventory::eItem;
using ItemsTests::eGridBoxDouble;
using ItemsTests::eHolderDouble;

class Items : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    // The differences carry the tests: "keepentity" saves an entity from being disposed of,
    // "stackable" marks the stone, and the gun accepts bullets as filling. The shell has no
    // properties and serves as the stuff that does not match.
    LoadTree({{"pouch", R"({item {Tag "keepentity"}})"},
              {"stone", R"({item {Tag "stackable"} {Mass 2}})"},
              {"gun", R"({item {Filling "bullet"} {Mass 3}})"},
              {"bullet", R"({item {Mass 0.25}})"},
              {"shell", "{item}"}});
  }
  static eStuffObject Of(const char* stuff, int32_t amount) { return eStuffObject{S(stuff), amount}; }
};

TEST_F(Items, SerialsCountUpForEveryNewItemClonesIncluded) {
  // Peeking does not use up a number. Comparing with it keeps the test independent of how many
  // items earlier tests created.
  const uint64_t next = eItem::PeekNextSerial();
  const std::unique_ptr<eItem> first(new eItem(Of("stone", 2)));
  const std::unique_ptr<eItem> clone(first->Clone(false));
  const std::unique_ptr<eItem> placeholder(first->ClonePlaceholder());
  EXPECT_EQ(first->GetSerial(), next);
  EXPECT_EQ(clone->GetSerial(), next + 1);
  EXPECT_EQ(placeholder->GetSerial(), next + 2);
  EXPECT_EQ(placeholder->GetAmount(), 0);
  EXPECT_GE(next, 1u) << "serials start at 1";
}

TEST_F(Items, StackingMovingUnitsAndSplitting) {
  eItem stones(Of("stone", 4));
  eItem empty(Of("stone", 0));
  // An item without any stuff is accepted as a partner for stacking, unlike one with a different
  // stuff.
  eItem nothing(eStuffObject{});
  eItem shells(Of("shell", 1));
  EXPECT_TRUE(stones.CanStackWith(empty));
  EXPECT_TRUE(stones.CanStackWith(nothing));
  EXPECT_FALSE(stones.CanStackWith(shells));

  eHolderDouble hand(nullptr, "hand_right");
  stones.AttachToHolder(&hand);
  EXPECT_FALSE(stones.CanStackWith(empty)) << "a mounted item stacks with nothing";
  // Being mounted blocks stacking from both sides, so it does not matter which of the two items is
  // asked.
  EXPECT_FALSE(empty.CanStackWith(stones));
  stones.Detach();
  EXPECT_EQ(hand.GetItem(), nullptr);

  eItem more(Of("stone", 1));
  // Ten units are asked for and four are there: the target goes from 1 to 5 and the source is left
  // with 0 as an item that still exists.
  stones.MoveUnitsTo(more, 10);
  EXPECT_EQ(more.GetAmount(), 5) << "at most the amount moves";
  EXPECT_EQ(stones.GetAmount(), 0);

  const std::unique_ptr<eItem> part(more.Split(2));
  // Splitting 2 off 5 leaves 3 behind, and the new item belongs to the caller.
  EXPECT_EQ(part->GetAmount(), 2);
  EXPECT_EQ(more.GetAmount(), 3);
}

TEST_F(Items, StoringKeepsAKeepEntityHiddenAndDestroysADisposableOne) {
  const tRef<eGameEntity> pouchEntity = MakeEntity();
  // The test keeps its own reference, so the entity can still be asked for its state after the
  // item has let go of it.
  const tRef<eGameEntity> stoneEntity = MakeEntity();
  eItem pouch(Of("pouch", 1), pouchEntity.Get());
  eItem stone(Of("stone", 1), stoneEntity.Get());
  EXPECT_FALSE(pouch.IsEntityDisposable());
  EXPECT_TRUE(stone.IsEntityDisposable());

  pouch.StoreEntity();
  stone.StoreEntity();
  EXPECT_EQ(pouch.GetEntity(), pouchEntity.Get());
  EXPECT_TRUE(pouchEntity->HasState(eEntity::StateHidden));
  EXPECT_FALSE(pouchEntity->HasState(eEntity::StateRemoved));
  EXPECT_EQ(stone.GetEntity(), nullptr);
  EXPECT_TRUE(stoneEntity->HasState(eEntity::StateRemoved));
}

TEST_F(Items, AnItemHearsOnlyItsWorldEntitysDestructionAndThenLeavesBoxAndHolder) {
  const tRef<eGameEntity> owner = MakeEntity();
  const tRef<eGameEntity> shown = MakeEntity();
  eGridBoxDouble box(owner.Get(), 4, 4);
  eHolderDouble hand(owner.Get(), "hand_left");
  eItem* item = box.Add(S("shell"), 1, eCell{1, 1});
  item->AttachToHolder(&hand);  // stored before it is shown: the entity stays
  item->SetEntity(shown.Get());

  Entity::Delivery::Notify(shown.Get(), 1);
  EXPECT_EQ(item->GetEntity(), shown.Get()) << "mask 4 does not share bit 1";
  EXPECT_EQ(box.GetItems().size(), 1u);

  // 7 contains the item's bit 4, so this notice arrives. The item then clears its entity and
  // leaves both box and holder, which no longer point to it.
  Entity::Delivery::Notify(shown.Get(), 7);
  EXPECT_EQ(item->GetEntity(), nullptr);
  EXPECT_TRUE(box.GetItems().empty());
  EXPECT_EQ(hand.GetItem(), nullptr);
  EXPECT_EQ(item->GetBox(), nullptr);
  delete item;  // the item object stays with its owner
}

// Notify(5) runs from the last subscriber to the first. c (mask 5) hears it and removes b, and a
// (mask 1) still gets its turn because removing an entry does not upset the walk. Receivers are
// given the full bits that were sent, so a records 5 and not the shared bit 1.
TEST_F(Items, ASenderWalksItsReceiversBackwardsAndToleratesUnsubscribingDuringTheWalk) {
  struct eProbe : Entity::Delivery::eReceiver {
    eProbe(std::string n, std::string* h) : name(std::move(n)), heard(h) {}
    std::string name;
    std::string* heard;
    Entity::Delivery::eReceiver* drop = nullptr;
    void OnSenderLost(const Entity::Delivery::eNotification& notice) override {
      *heard += name + std::to_string(notice.bits) + " ";
      if (drop) notice.sender->Unsubscribe(drop);
    }
  };
  std::string heard;
  eProbe a("a", &heard), b("b", &heard), c("c", &heard);
  Entity::Delivery::eSender sender;
  sender.Subscribe(1, &a);
  sender.Subscribe(4, &b);
  sender.Subscribe(5, &c);
  c.drop = &b;  // c runs first and takes b out before b's turn
  sender.Notify(5);
  EXPECT_EQ(heard, "c5 a5 ");
  EXPECT_EQ(sender.Count(), 2u);
  EXPECT_TRUE(sender.GetFlags() & Entity::Delivery::eSender::FlagDestructionAnnounced);
  heard.clear();
  // 2 shares no bit with the remaining masks 1 and 5, so nobody is called.
  sender.Notify(2);
  EXPECT_EQ(heard, "");
}

// The gun holds one bullet, so 3 are clipped to 1 with a warning. The wrong stuff is warned about
// but its amount is kept all the same, while an item without stuff keeps nothing.
TEST_F(Items, FillingIsCheckedAgainstTheStuff) {
  const struct {
    const char* stuff;
    const char* filling;
    int32_t amount;
    const char* warning;
    int32_t kept;
  } cases[] = {
      {"gun", "bullet", 1, nullptr, 1},
      {"gun", "bullet", 3, "Inventory Item filling: Filling amount too much, was clipped", 1},
      {"gun", "shell", 1, "Inventory Item filling: wrong filling stuff", 1},
      {nullptr, "bullet", 1, "Inventory Item filling: failed, item has no stuff", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning ? c.warning : "no warning");
    eItem item(eStuffObject{c.stuff ? S(c.stuff) : nullptr, 1});
    const CoreTests::eWarnings warnings;
    item.Fill(S(c.filling), c.amount);
    // The total is checked as well as the text, so an additional warning would fail the case.
    EXPECT_EQ(warnings.Lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(warnings.Count(c.warning), 1u);
    }
    EXPECT_EQ(item.GetData().fillingAmount, c.kept);
  }
}

TEST_F(Items, TheTextNamesSerialAmountDataEntityHolderAndCell) {
  const tRef<eGameEntity> owner = MakeEntity();
  eGridBoxDouble box(owner.Get(), 4, 4);
  eHolderDouble hand(owner.Get(), "hand_right");
  eItem* item = box.Add(S("gun"), 1, eCell{2, 3});
  item->Fill(S("bullet"), 1);
  item->AttachToHolder(&hand);
  // The parts are serial, amount, stuff, filling with its amount, holder after "U:" and cell after
  // "B". The item has no world entity here, so the text has no part for one.
  EXPECT_EQ(item->ToString(), "[" + std::to_string(item->GetSerial()) + "] 1 gun [bullet 1] U:hand_right B(2, 3)");
  // The filling counts towards the mass: 3 for the gun and 0.25 for its bullet.
  EXPECT_FLOAT_EQ(item->GetMass(), 3.25f);
  // The hand is declared after the box and is destroyed before it, so the item leaves the hand
  // while both still exist.
  item->Detach();
}

}  // namespace

namespace {

class ItemUsers : public ItemsTests::StuffTest {};

TEST_F(ItemUsers, AnItemGoesToTheHolderItsUserNamesElseToItsBox) {
  LoadTree({{"shell", "{item}"}});
  const tRef<eGameEntity> owner = MakeEntity();
  eGridBoxDouble box(owner.Get(), 4, 4);
  eHolderDouble hand(owner.Get(), "hand_right");
  // The lookup knows one pair, this owner with "hand_right". The name "tail" therefore finds no
  // holder and takes the path to the box.
  Inventory::SetLookup({{}, [&](const eGameEntity* entity, const eTag& name) -> Inventory::eHolder* {
                          return entity == owner.Get() && name.GetText() == "hand_right" ? &hand : nullptr;
                        }});
  eItem* held = box.Add(S("shell"), 1, eCell{0, 0});
  held->SetUser(eTag("hand_right"));
  eItem* stray = box.Add(S("shell"), 1, eCell{1, 0});
  stray->SetUser(eTag("tail"));

  const CoreTests::eWarnings warnings;
  held->AttachToUser(owner.Get());
  stray->AttachToUser(owner.Get());
  EXPECT_TRUE(held->IsMounted());
  EXPECT_EQ(hand.GetItem(), held);
  EXPECT_EQ(stray->GetAttachment(), eItem::AttachBox);
  // The box records just the stray item: the held one went straight to the hand and was not linked
  // to the box.
  EXPECT_EQ(box.links, (std::vector<std::string>{"+" + std::to_string(stray->GetSerial())}));
  // The missing holder is reported once, and the item is still placed instead of being lost.
  EXPECT_EQ(warnings.Count("HolderBox: item user \"tail\"not found for entity"), 1u);
  held->Detach();
  stray->Detach();
}

}  // namespace
