// What "inventory" does when it runs (a human's hand, walks to another
// entity with the take and drop orders, items made and removed in any box,
// a vehicle's fuel), and the take and drop orders' steps and saved form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "io/sdl_reader.h"
#include "mission/commands/inventory_command.h"
#include "mission/commands/take_drop_orders.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/unit_services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace inventory_command_tests {

using CommandTests::eFakeActor;

// One item of a fake box.
struct eFakeItem {
  // The entity whose box holds the item. A test moves an item between boxes by changing this
  // pointer, since the bound services move nothing themselves.
  eGameEntity* owner = nullptr;
  std::string kind;
  int32_t amount = 1;
  // A reserved item is still found by findInBox, but takeUnits steps over it.
  bool reserved = false;
  // Answers isInBox and nothing else: takeUnits does not look at it, so leaving a stray item alone
  // is up to the command under test.
  bool inBox = true;
};

// Binds the inventory, order and chassis services to small fakes. Items live in items_, and
// requests that would change a real inventory are written to told_ as text, so a test can compare
// the whole sequence at once.
class InventoryCommand : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    Helper::eInventoryControlCalls& inventory = Helper::InventoryControlCalls();
    // A search that can be resumed: a null "after" starts at the first item, otherwise everything
    // up to and including "after" is skipped. An "after" that has been erased is never met, so the
    // search then returns null. The first tag alone is compared, so "ammo box" finds an item of
    // kind "ammo".
    inventory.findInBox.Bind([this](eGameEntity* entity, const eTags& tags, const Inventory::eItem* after) {
      bool past = after == nullptr;
      for (auto& item : items_) {
        if (!past) {
          past = AsItem(*item) == after;
          continue;
        }
        if (item->owner == entity && eTag(item->kind) == tags[0]) return AsItem(*item);
      }
      return static_cast<Inventory::eItem*>(nullptr);
    });
    inventory.isInBox.Bind([](const eGameEntity*, const Inventory::eItem* item) { return Fake(item).inBox; });
    inventory.isReserved.Bind([](const Inventory::eItem* item) { return Fake(item).reserved; });
    // Takes units from "from" onwards, crossing into later items of the same owner and kind until
    // the amount is met or the list ends. With 5 and 6 in the box and 8 asked for, the first item
    // goes whole and the second keeps 3. Items before "from" are not visited.
    inventory.takeUnits.Bind([this](eGameEntity* entity, Inventory::eItem* from, int32_t amount) {
      // Copied, not referenced: the loop may erase "from", and its kind is still compared after
      // that.
      const std::string kind = Fake(from).kind;
      int32_t taken = 0;
      auto at = std::find_if(items_.begin(), items_.end(), [from](auto& item) { return AsItem(*item) == from; });
      while (at != items_.end() && taken < amount) {
        eFakeItem& item = **at;
        if (item.owner != entity || item.kind != kind || item.reserved) {
          ++at;
          continue;
        }
        const int32_t part = std::min(item.amount, amount - taken);
        item.amount -= part;
        taken += part;
        // Erasing destroys the fake item, so any pointer to it is dead from here on. An item that
        // keeps some units means the amount was reached, and the loop ends.
        at = item.amount == 0 ? items_.erase(at) : at + 1;
      }
      return taken;
    });
    // The one kind that "add" can know is "grenade"; any other name, or more than one tag, is
    // unknown.
    inventory.hasKind.Bind([](const eTags& tags) { return tags.Size() == 1 && tags[0] == eTag("grenade"); });
    // Records the request without putting an item into items_, so a test of "add" checks told_ and
    // not Units().
    inventory.addToBox.Bind(
        [this](eGameEntity*, const eTags& kind, int32_t amount, const eTags& filling, int32_t fillingAmount) {
          told_.push_back("add " + kind.ToString(' ') + " " + std::to_string(amount) + " " + filling.ToString(' ') +
                          " " + std::to_string(fillingAmount));
        });
    // Writes down the operation and leaves it pending under a new id, counted from 1. The items
    // stay where they are: a test plays the end of the operation by clearing pending_ and, where
    // needed, changing the item's owner.
    inventory.run.Bind([this](const Helper::eInventoryControlCalls::eCall& call) {
      told_.push_back(std::string(call.operation) + " from " + Mid(call.source) + (call.holder ? " " : "") +
                      (call.holder ? call.holder : "") + (call.item ? " " + Fake(call.item).kind : "") + " to " +
                      Mid(call.destination) + " for " + Mid(call.owner));
      pending_.insert(++lastOperation_);
      return lastOperation_;
    });
    inventory.isPending.Bind([this](const eGameEntity*, int32_t id) { return pending_.count(id) != 0; });
    // The id stays in pending_ after a cancel, so the test decides when the operation counts as
    // over.
    inventory.cancel.Bind([this](eGameEntity* entity, int32_t id) {
      told_.push_back("cancel " + std::to_string(id) + " of " + Mid(entity));
    });
    Helper::eOrderMakerCalls& orders = Helper::OrderMakerCalls();
    orders.newBindTight.Bind([this](eGameEntity* target) { return Order("bind " + Mid(target)); });
    orders.newCollect.Bind([this](eGameEntity* target) { return Order("collect " + Mid(target)); });
    // False means there is no fuel to speak of, which is how the command learns to leave a soldier
    // alone. The amount is handed over as a whole number, with any fraction cut off.
    Helper::ChassisCalls().getFuel.Bind([](const eGameEntity* entity, eTags&, int32_t& amount) {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      if (!fake || !fake->chassis.vehicle) return false;
      amount = static_cast<int32_t>(fake->chassis.fuel);
      return true;
    });
    Helper::eChassisControlCalls& chassis = Helper::ChassisControlCalls();
    chassis.getTankSize.Bind([](const eActor* actor) { return Fake(actor).chassis.tank; });
    // Neither this nor takeFuel keeps the fuel within limits, so the bounds checked by the fuel
    // test have to come from the command.
    chassis.addFuel.Bind([](eActor* actor, float amount) { Fake(actor).chassis.fuel += amount; });
    chassis.takeFuel.Bind([](eActor* actor, float amount) { Fake(actor).chassis.fuel -= amount; });
  }
  void TearDown() override {
    // The bound functions hold this fixture's pointer, and the services outlive it, so they are
    // unbound before the fixture goes. Services() lists them as const, hence the cast.
    for (const Core::eServiceBase* call : Helper::InventoryControlCalls().Services()) {
      const_cast<Core::eServiceBase*>(call)->Unbind();
    }
    Helper::ChassisCalls().getFuel.Unbind();
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }

  // The reference stays good while more items are added, because the vector holds pointers and the
  // items themselves do not move. It ends when takeUnits empties the item.
  eFakeItem& Item(eGameEntity* owner, const char* kind, int32_t amount = 1) {
    items_.push_back(std::make_unique<eFakeItem>());
    items_.back()->owner = owner;
    items_.back()->kind = kind;
    items_.back()->amount = amount;
    return *items_.back();
  }
  // The fake's address serves as an opaque handle. It must go back through Fake() before it is
  // read, since no real eItem stands behind it.
  static Inventory::eItem* AsItem(eFakeItem& item) { return reinterpret_cast<Inventory::eItem*>(&item); }
  // This overload would hide the world's own Fake() for actors, so the using declaration below
  // brings that one back.
  static const eFakeItem& Fake(const Inventory::eItem* item) { return *reinterpret_cast<const eFakeItem*>(item); }
  using CommandTests::eCommandWorld::Fake;
  // A null entity and one that is not a fake actor both give "-", which is why an operation
  // without a destination reads "to -".
  static std::string Mid(const eGameEntity* entity) {
    auto* fake = dynamic_cast<const eFakeActor*>(entity);
    return fake ? std::to_string(fake->record.id) : "-";
  }
  // Counts reserved and stray items too, so the expected sums include what the command had to
  // leave behind.
  int32_t Units(const eGameEntity* owner, const char* kind) const {
    int32_t units = 0;
    for (auto& item : items_) {
      if (item->owner == owner && item->kind == kind) units += item->amount;
    }
    return units;
  }

  CommandTests::eCommandRunner runner_;
  // The order of this list is the order in which a box is searched and emptied.
  std::vector<std::unique_ptr<eFakeItem>> items_;
  std::vector<std::string> told_;
  // Operations still running. The orders ask isPending with the id that run returned, so clearing
  // this set is what lets them move on.
  std::set<int32_t> pending_;
  int32_t lastOperation_ = 0;
};

// The vehicle comes first in the selector, so the one warning also shows that a refused entity
// does not stop the command for the soldier after it.
TEST_F(InventoryCommand, HandActionsNeedAHumanAndWorkOnHisOwnInventory) {
  eFakeActor* soldier = Soldier(1);
  Vehicle(2);
  Item(soldier, "medkit");
  CoreTests::eWarnings warnings;
  Run(R"({inventory {selector {mids 2 1}} {action take} {item "medkit"}})");
  EXPECT_EQ(warnings.Count("Command 'inventory.take' does not work with entity "), 1u);
  Run(R"({inventory {selector {mids 1}} {action put}})");
  Run(R"({inventory {selector {mids 1}} {action drop}})");
  // "put" names neither item nor holder, while "drop" names the right hand as the holder and no
  // item.
  EXPECT_EQ(told_, (std::vector<std::string>{"TakeToRight from 1 medkit to - for 1", "PutFromRight from 1 to - for 1",
                                             "DropToGround from 1 hand_right to - for 1"}));
}

TEST_F(InventoryCommand, WalkingToAnotherEntityGivesTheBindThenTheTakeOrDrop) {
  Soldier(1);
  Vehicle(5);
  // No entity has id 9, so nothing is ordered, not even the walk.
  Run(R"({inventory {selector {mids 1}} {action take_from} {item "ammo"} {entity {mids 9}}})");
  EXPECT_TRUE(Orders().empty());
  Run(R"({inventory {selector {mids 1}} {action take_from} {item "ammo"} {entity {mids 5}}})");
  Run(R"({inventory {selector {mids 1}} {action drop_to} {entity {mids 5}}})");
  Run(R"({inventory {selector {mids 1}} {action pickup} {entity {mids 5}}})");
  // The bind has to come before the take or drop, which needs the soldier at the other entity. A
  // pickup is one collect order without a bind.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 bind 5", "1 eOrderTake", "1 bind 5", "1 eOrderDrop",
                                                "1 collect 5"}));
  for (const CommandTests::eUnitCall& call : calls_) EXPECT_EQ(call.flags, 1u);
}

TEST_F(InventoryCommand, AddMakesAKnownKindWithItsFilling) {
  Vehicle(2);
  CoreTests::eWarnings warnings;
  Run(R"({inventory {selector {mids 2}} {action add} {item "nosuch thing"}})");
  EXPECT_EQ(warnings.Count("stuff \"nosuch thing\" not found"), 1u);
  Run(R"({inventory {selector {mids 2}} {action add} {item "grenade"} {amount 5} {filling {stuff "powder"} {amount 3}}})");
  // A known kind with an amount of zero asks for nothing, so told_ keeps its single entry from the
  // run before.
  Run(R"({inventory {selector {mids 2}} {action add} {item "grenade"} {amount 0}})");
  EXPECT_EQ(told_, std::vector<std::string>{"add grenade 5 powder 3"});
}

TEST_F(InventoryCommand, RemoveTakesWhatThereIsAndGoesPastWhatCannotGo) {
  eFakeActor* crate = Vehicle(2);
  Item(crate, "ammo", 3);
  Item(crate, "ammo", 4);
  Item(crate, "food", 9);
  // More is asked for than the 3 + 4 there are: both items go, the shortage is no failure, and the
  // other kind is untouched.
  Run(R"({inventory {selector {mids 2}} {action remove} {item "ammo"} {amount 10}})");
  EXPECT_EQ(Units(crate, "ammo"), 0);
  EXPECT_EQ(Units(crate, "food"), 9);

  eFakeActor* box = Vehicle(3);
  Item(box, "ammo", 2).reserved = true;
  Item(box, "ammo", 4).inBox = false;
  Item(box, "ammo", 5);
  Item(box, "ammo", 6);
  CoreTests::eWarnings warnings;
  // The search has to pass the reserved 2 and the stray 4 before it reaches units that can go.
  Run(R"({inventory {selector {mids 3}} {action remove} {item "ammo"} {amount 8}})");
  EXPECT_EQ(warnings.Count("Can't remove reserved item \"ammo\""), 1u);
  EXPECT_EQ(warnings.Count("Can't remove item \"ammo\". Not in box"), 1u);
  // 5 and 3 of the 6 went; the reserved and the stray item stay.
  EXPECT_EQ(Units(box, "ammo"), 2 + 4 + 3);
  // Everything left is reserved or stray: one pass, one warning each.
  Run(R"({inventory {selector {mids 3}} {action remove} {item "ammo"} {amount 20}})");
  // The count covers both runs, one warning from each. This run also took the last 3 free units,
  // which leaves 2 + 4.
  EXPECT_EQ(warnings.Count("Can't remove reserved item"), 2u);
  EXPECT_EQ(Units(box, "ammo"), 6);
}

// Each truck starts with 30 in a tank of 200, so -1000 stops at 0, 1000 stops at 200, and the two
// small amounts give the plain sums 20 and 55.
TEST_F(InventoryCommand, FuelStaysBetweenEmptyAndTheTankSize) {
  const struct {
    int amount;
    float fuel;
  } cases[] = {{-1000, 0.0f}, {1000, 200.0f}, {-10, 20.0f}, {25, 55.0f}};
  uint16_t mid = 1;
  for (const auto& one : cases) {
    eFakeActor* truck = Vehicle(mid);
    truck->chassis.vehicle = true;
    truck->chassis.fuel = 30.0f;
    truck->chassis.tank = 200.0f;
    Run("{inventory {selector {mids " + std::to_string(mid) + "}} {action fuel} {amount " + std::to_string(one.amount) +
        "}}");
    EXPECT_EQ(truck->chassis.fuel, one.fuel) << one.amount;
    ++mid;
  }
  // No vehicle chassis: nothing.
  eFakeActor* soldier = Soldier(20);
  soldier->chassis.fuel = 30.0f;
  Run("{inventory {selector {mids 20}} {action fuel} {amount -10}}");
  EXPECT_EQ(soldier->chassis.fuel, 30.0f);
}

// ---------------------------------------------------------------------------
// The orders

// The owner of an order stepped by hand: the soldier as its actor.
class eSoldierOwner : public Order::eOrdered {
 public:
  // The actor is borrowed and must outlive the owner, which in turn must outlive the stepping of
  // any order it is set on.
  explicit eSoldierOwner(eActor* actor) : actor_(actor) {}
  eActor* GetActor() override { return actor_; }

 private:
  eActor* actor_;
};

// In these tests Step answers 0 while the order runs, 1 when it is done and 2 when it fails. Its
// argument is 0 for the start, 1 for going on and 2 for the stop.
TEST_F(InventoryCommand, TakeFailsWithoutATargetAndTakesOutThenIntoTheHand) {
  eFakeActor* soldier = Soldier(1);
  eFakeActor* truck = Vehicle(5);
  eSoldierOwner owner(soldier->AsActor());
  Order::eOrderTake alone;
  alone.SetOwner(&owner);
  alone.tags.AddName("ammo");
  EXPECT_EQ(alone.Step(0), 2);
  // Taking from himself fails as well, again without starting an operation.
  alone.target.Set(soldier);
  EXPECT_EQ(alone.Step(0), 2);
  Order::eOrderTake take;
  take.SetOwner(&owner);
  take.tags.AddName("ammo");
  take.target.Set(truck);
  EXPECT_EQ(take.Step(0), 2) << "nothing to take";
  Item(truck, "ammo", 3);
  // The same order that just failed can be started again once the truck has ammo.
  EXPECT_EQ(take.Step(0), 0);
  EXPECT_EQ(take.Step(1), 0) << "the exchange runs";
  // The exchange ends with the item in the soldier's box.
  pending_.clear();
  // The fake exchange moved nothing, so its result is set by hand. The second stage looks for the
  // item in the soldier's own box.
  items_.back()->owner = soldier;
  // This step sees the exchange gone, starts the move into the hand and sets the stage, so the
  // answer is still 0.
  EXPECT_EQ(take.Step(1), 0);
  EXPECT_TRUE(take.stage);
  EXPECT_EQ(take.Step(1), 0) << "the hand is reached";
  pending_.clear();
  EXPECT_EQ(take.Step(1), 1);
  // A stop after the end has nothing to cancel, and told_ below has no "cancel" entry.
  EXPECT_EQ(take.Step(2), 1);
  EXPECT_EQ(told_, (std::vector<std::string>{"Xchange from 5 ammo to 1 for 5", "TakeToRight from 1 ammo to - for 1"}));
}

TEST_F(InventoryCommand, DropRunsWhileTheExchangeIsPendingAndItsStopCancelsIt) {
  eFakeActor* soldier = Soldier(1);
  eFakeActor* truck = Vehicle(5);
  eSoldierOwner owner(soldier->AsActor());
  Order::eOrderDrop nowhere;
  nowhere.SetOwner(&owner);
  EXPECT_EQ(nowhere.Step(0), 2);
  Order::eOrderDrop drop;
  drop.SetOwner(&owner);
  drop.target.Set(truck);
  EXPECT_EQ(drop.Step(0), 0);
  EXPECT_TRUE(drop.HasFlag(Order::eOrder::FlagActive)) << "its stop must cancel the exchange";
  EXPECT_EQ(drop.Step(2), 1);
  EXPECT_EQ(told_, (std::vector<std::string>{"Xchange from 1 hand_right to 5 for 1", "cancel 1 of 1"}));
  // The stop left the id pending in the fake. Once it is cleared, the next step finds the exchange
  // over, finishes and drops the active flag.
  pending_.clear();
  EXPECT_EQ(drop.Step(1), 1);
  EXPECT_FALSE(drop.HasFlag(Order::eOrder::FlagActive));
}

TEST_F(InventoryCommand, ASavedTakeInItsSecondStageResumesIntoTheHand) {
  eFakeActor* soldier = Soldier(1);
  eFakeActor* truck = Vehicle(5);
  Order::eOrderTake take;
  take.tags.FromString("ammo box", ' ');
  take.target.Set(truck);
  take.stage = true;
  // A running operation's id means nothing after a load: it comes back as -1, and saving again
  // gives the same text, so the id is not part of the saved form.
  take.operation = 7;
  const std::string written = IoTests::Written([&take](eSDLWriter& writer) { take.Save(writer); });
  Order::eOrderTake restored;
  IoTests::eTextReader text(written);
  restored.Load(*text);
  EXPECT_TRUE(restored.stage);
  EXPECT_EQ(restored.tags.ToString(' '), "ammo box");
  EXPECT_EQ(restored.target.Get(), truck);
  EXPECT_EQ(restored.operation, -1);
  EXPECT_EQ(IoTests::Written([&restored](eSDLWriter& writer) { restored.Save(writer); }), written);
  // With the stage restored, the first step looks in the soldier's box and goes straight to the
  // hand; no second exchange with the truck is started.
  Item(soldier, "ammo");
  eSoldierOwner owner(soldier->AsActor());
  restored.SetOwner(&owner);
  EXPECT_EQ(restored.Step(0), 0);
  EXPECT_EQ(told_, std::vector<std::string>{"TakeToRight from 1 ammo to - for 1"});

  // An id that finds nothing leaves the target empty; so does none.
  Order::eOrderDrop drop;
  // Set beforehand so that the null below proves the load replaced the old target, not that there
  // was none.
  drop.target.Set(truck);
  IoTests::eTextReader unknown("4000");
  drop.Load(*unknown);
  EXPECT_EQ(drop.target.Get(), nullptr);
  Order::eOrderDrop none;
  IoTests::eTextReader empty("-1");
  none.Load(*empty);
  EXPECT_EQ(none.target.Get(), nullptr);
}

}  // namespace inventory_command_tests
