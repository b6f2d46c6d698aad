// Boarding's walkers free a soldier's hands before the step that asks for
// it and give the item back after the step that puts it on, through the
// inventory manager's real operations (no state machine runs, so each move
// happens in one pass).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/spawn.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/tests/inventory_test_support.h"
#include "core/quant_control.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace {

// A bus with a rear door whose step puts away what a soldier holds on the
// way in and takes it back on the way out, and a seat.
constexpr char kBus[] = R"({game_entity
  {Skeleton {Bone "rear" {Position 0 0 0}} {Bone "step" {Position 10 0 0}} {Bone "seat" {Position 20 0 0}}}
  {Placer {Place "driver" {LinkBone "seat"}}}
  {Boarder {Door "rear"} {Node "step"} {Anm "slow" {Forward {Speed 2}} {Reverse {Speed 2}}}
    {Link "rear" "step" {Anm "slow"} {Forward PutOff 1} {Reverse PutOn}} {Link "step" "driver"}}})";

class Boarding : public ItemsTests::InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    Write("entity/bus.def", kBus);
    Write("entity/soldier.def", R"({game_entity {Props "human"} {Skeleton {Bone "right_hand"} {Bone "left_hand"}} )" +
                                    ItemsTests::SoldierInventory(R"({item "rifle" {cell 0 0} {user "hand_right"}})") +
                                    "}");
    Describe();
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
      kept_.emplace_back(entity);
      entity->SetId(static_cast<uint16_t>(kept_.size()));
    });
    Entity::OrderCalls().request.Bind([](eGameEntity*, int32_t, const char*, int32_t, const char*) { return true; });
  }
  void TearDown() override {
    Entity::OrderCalls().request.Unbind();
    for (const tRef<eEntity>& entity : kept_) entity->Shutdown();
    kept_.clear();
    InventoryTest::TearDown();
  }
  eGameEntity* Spawn(const char* name) {
    tRef<eEntity> entity = Entity::eSpawn().SetName(name).Spawn();
    return dynamic_cast<eGameEntity*>(entity.Get());
  }
  std::vector<tRef<eEntity>> kept_;
  CoreTests::eQuantControlState quantControl_;
};

TEST_F(Boarding, TheRifleIsPutAwayOnTheWayInAndTakenBackOnTheWayOut) {
  Core::GetQuantControl().SetQuantStep(50);
  CoreTests::eWarnings warnings;
  eGameEntity* bus = Spawn("bus");
  eGameEntity* soldier = Spawn("soldier");
  ASSERT_NE(bus, nullptr);
  ASSERT_NE(soldier, nullptr);
  ItemsTests::MakeHuman(*soldier);
  // Set up as the scene sets up what it spawned: the bus's graph, the
  // soldier's rifle in his hand.
  bus->Refresh();
  soldier->Refresh();
  const eStuff* rifle = Inventory::GetRightHandStuff(soldier);
  ASSERT_NE(rifle, nullptr);
  Inventory::eManager& inventory = Inventory::GetManager(soldier);
  const int16_t seat = bus->GetPlacer().FindPlaceIndexByTag(eTag("driver"));
  const auto reserved = [&] {
    for (const Inventory::eHolder* holder : inventory.GetHolders()) {
      if (!holder->Reservations().empty()) return true;
    }
    for (const Inventory::eItem* item : inventory.GetBox()->GetItems()) {
      if (!item->Reservations().empty()) return true;
    }
    return false;
  };

  Entity::eBoarder& boarder = bus->GetBoarder();
  boarder.ReservePlace(soldier, seat);
  boarder.BoardFromDoor(soldier, eTag("rear"));
  ASSERT_TRUE(boarder.HasWalkers());
  EXPECT_EQ(inventory.GetRememberedStuff(), rifle);
  EXPECT_EQ(inventory.CountOperations(), 1u);
  // While the hands are being freed the walker stays where it is.
  const float before = soldier->GetPosition().x;
  for (int quant = 0; quant < 3; ++quant) boarder.Quant();
  EXPECT_TRUE(boarder.HasWalkers());
  EXPECT_EQ(soldier->GetPosition().x, before);
  EXPECT_FALSE(Entity::InventoryCalls().isDone(soldier, 0));
  // No state machine runs: one pass of the manager stores the rifle.
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_TRUE(Entity::InventoryCalls().isDone(soldier, 0));
  EXPECT_EQ(Inventory::GetRightHandStuff(soldier), nullptr);
  ASSERT_EQ(inventory.GetBox()->GetItems().size(), 1u);
  EXPECT_EQ(inventory.GetBox()->GetItems()[0]->GetStuff(), rifle);
  EXPECT_FALSE(reserved());
  for (int quant = 0; quant < 20 && boarder.HasWalkers(); ++quant) boarder.Quant();
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[static_cast<size_t>(seat)].occupant.Get(), soldier);

  // Out again: the rifle is taken back from the box, and the walker waits
  // for it.
  (void)bus->GetPlacer().FreePlace(seat);
  boarder.WalkToDoor(soldier, seat, eTag("rear"), Entity::eOrderRef());
  for (int quant = 0; quant < 20 && inventory.CountOperations() == 0; ++quant) boarder.Quant();
  EXPECT_EQ(inventory.CountOperations(), 1u);
  EXPECT_EQ(inventory.GetRememberedStuff(), nullptr);
  boarder.Quant();
  EXPECT_TRUE(boarder.HasWalkers());
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_EQ(Inventory::GetRightHandStuff(soldier), rifle);
  for (int quant = 0; quant < 20 && boarder.HasWalkers(); ++quant) boarder.Quant();
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_FALSE(reserved());

  // Nothing remembered: nothing to take back (-1), and the way out goes on
  // at once.
  ASSERT_TRUE(bus->GetPlacer().TakePlace(soldier, seat));
  (void)bus->GetPlacer().FreePlace(seat);
  boarder.WalkToDoor(soldier, seat, eTag("rear"), Entity::eOrderRef());
  for (int quant = 0; quant < 20 && boarder.HasWalkers(); ++quant) boarder.Quant();
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(Entity::InventoryCalls().takeBack(soldier), -1);
  EXPECT_EQ(Inventory::GetRightHandStuff(soldier), rifle);
  EXPECT_EQ(warnings.Count("still reserved"), 0u);
}

}  // namespace
