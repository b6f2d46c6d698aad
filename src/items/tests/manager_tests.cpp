/*
 * Follows an inventory manager from its set-up through its queue of operations to the calls other
 * code makes on it. Operations get rising ids and advance when the owner receives a quant event;
 * the doubles write each run, abort and end into a log, so the order can be compared exactly.
 * Later tests bind a double that creates operations by name, and check that calls start them once
 * and that freeing and refilling the right hand work together.
 */
#include "items/manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/placement/placement_services.h"
#include "io/sdl_reader.h"
#include "core/error.h"
#include "core/format.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/tests/inventory_test_support.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Inventory::eItem;
using Inventory::eManager;
using ItemsTests::eOperationDouble;
using Log = std::vector<std::string>;

// The log is shared with the operations, so it can still be read after the manager has disposed of
// the ones that wrote to it.
class Manager : public ItemsTests::InventoryTest {
 protected:
  static std::shared_ptr<Log> NewLog() { return std::make_shared<Log>(); }
};

TEST_F(Manager, EntitiesWithoutInventoryShareTheEmptyManagerWhichRunsOperationsAtOnce) {
  eManager& empty = Inventory::GetManager(nullptr);
  EXPECT_EQ(&empty, &eManager::SharedEmpty());
  // A null entity and an entity without an inventory must give the same object, so callers need no
  // null check.
  EXPECT_EQ(&Inventory::GetManager(MakeEntity().Get()), &empty);
  EXPECT_EQ(empty.GetBox(), nullptr);
  EXPECT_EQ(Inventory::GetBox(nullptr), nullptr);
  const auto log = NewLog();
  // The double asks for 3 passes but is run once and dropped, because the shared manager keeps no
  // queue. The answer -1 counts as done below, so a caller waiting for it does not hang.
  EXPECT_EQ(empty.AddOperation(new eOperationDouble("a", 3, false, log)), -1);
  EXPECT_EQ(*log, (Log{"a runs", "a gone"}));
  EXPECT_TRUE(Inventory::IsOperationDone(nullptr, -1));
  EXPECT_EQ(empty.CountOperations(), 0u);
}

TEST_F(Manager, TheInventoryFillsQuickSlotTwoAndOwnsItsBox) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  eManager& manager = Inventory::GetManager(soldier.Get());
  EXPECT_NE(&manager, &eManager::SharedEmpty());
  EXPECT_EQ(soldier->GetExtenders().GetQuickSlot(2), &manager);
  ASSERT_NE(manager.GetBox(), nullptr);
  EXPECT_EQ(Inventory::GetBox(soldier.Get()), manager.GetBox());
  EXPECT_EQ(manager.GetBox()->GetOwner(), soldier.Get());
  EXPECT_EQ(manager.GetBox()->GetWidth(), 6);
  EXPECT_FLOAT_EQ(manager.GetBox()->GetWeight(), 10.0f);
  EXPECT_TRUE(manager.HasMaskBit(Entity::eExtender::EventRefresh));
  EXPECT_TRUE(manager.HasMaskBit(Entity::eExtender::EventShutdown));
  // With no operation queued the manager does not ask for per-quant updates.
  EXPECT_FALSE(manager.HasMaskBit(Entity::eExtender::EventQuant));
}

TEST_F(Manager, AnExclusiveOperationHoldsTheNextUntilItIsGone) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  eManager& manager = Inventory::GetManager(soldier.Get());
  const auto log = NewLog();
  // "a" needs two passes and is exclusive; "b" needs one and is not.
  const int32_t first = manager.AddOperation(new eOperationDouble("a", 2, true, log));
  const int32_t second = manager.AddOperation(new eOperationDouble("b", 1, false, log));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(manager.HasMaskBit(Entity::eExtender::EventQuant));
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  // "b" is absent from the log although "a" ended in this second quant: the next operation starts
  // one quant later.
  EXPECT_EQ(*log, (Log{"a runs", "a runs", "a gone"}));
  // An id can still be asked about after its operation has left the queue.
  EXPECT_TRUE(manager.IsOperationDone(first));
  EXPECT_FALSE(manager.IsOperationDone(second));
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_EQ(log->back(), "b gone");
  EXPECT_TRUE(manager.IsOperationDone(second));
  // Per-quant updates stop after the last operation.
  EXPECT_FALSE(manager.HasMaskBit(Entity::eExtender::EventQuant));
}

TEST_F(Manager, RemovingOperationsAbortsThemAndUnknownIdsChangeNothing) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  eManager& manager = Inventory::GetManager(soldier.Get());
  const auto log = NewLog();
  const int32_t a = manager.AddOperation(new eOperationDouble("a", 5, false, log));
  manager.AddOperation(new eOperationDouble("b", 5, false, log));
  // Neither an id that was never given out nor a null owner may touch the two queued operations.
  Inventory::CancelOperation(soldier.Get(), 17);
  Inventory::CancelOperation(nullptr, a);
  EXPECT_EQ(manager.CountOperations(), 2u);
  Inventory::CancelOperation(soldier.Get(), a);
  // A cancelled operation is told to abort before it goes, whereas one that finishes logs only its
  // end.
  EXPECT_EQ(*log, (Log{"a aborted", "a gone"}));
  EXPECT_TRUE(manager.IsOperationDone(a));
  // The owner's destruction (event 6) cancels the rest.
  soldier->SendExtenderEvent(Entity::eExtender::EventShutdown);
  EXPECT_EQ(*log, (Log{"a aborted", "a gone", "b aborted", "b gone"}));
  EXPECT_FALSE(manager.HasMaskBit(Entity::eExtender::EventQuant));
}

// An operation that cancels every operation of its owner while it runs.
class eCancelling : public Inventory::eOperation {
 public:
  explicit eCancelling(eGameEntity* owner) : owner_(owner) {}
  bool Run() override {
    // This empties the queue holding the running operation itself, so the manager has to cope with
    // its current entry being gone when Run returns.
    Inventory::GetManager(owner_).RemoveAllOperations();
    return true;
  }

 private:
  eGameEntity* owner_;
};

TEST_F(Manager, AnOperationMayRemoveItselfAndOthersWhileItRuns) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  eManager& manager = Inventory::GetManager(soldier.Get());
  const auto log = NewLog();
  manager.AddOperation(new eCancelling(soldier.Get()));
  manager.AddOperation(new eOperationDouble("b", 5, false, log));
  // Called directly, without a quant event. "b" stands behind the cancelling operation and is
  // aborted before its first run, so the log has no "b runs".
  manager.RunOperations();
  EXPECT_EQ(*log, (Log{"b aborted", "b gone"}));
  EXPECT_EQ(manager.CountOperations(), 0u);
  EXPECT_FALSE(manager.HasMaskBit(Entity::eExtender::EventQuant));
}

TEST_F(Manager, AnOperationCallStartsItsOperationOnceRunOrNot) {
  ItemsTests::eOperationsDouble operations;
  const tRef<eGameEntity> soldier = MakeSoldier();
  { Inventory::eOperationCall call("FreeHands"); call.SetOwner(soldier.Get()); }
  // The call was never run by hand: leaving its scope started the operation.
  EXPECT_EQ(operations.created, (Log{"FreeHands"}));
  {
    Inventory::eOperationCall call("SwapHands");
    // No owner is set here; it comes from the box in the source, as the count of 2 on the
    // soldier's manager confirms.
    call.Source().InitBox(Inventory::GetBox(soldier.Get()));
    // The id is 1 because FreeHands got 0. The second Run answers -1, and the destructor must not
    // start it again either.
    EXPECT_EQ(call.Run(), 1);
    EXPECT_EQ(call.Run(), -1);
  }
  EXPECT_EQ(operations.created, (Log{"FreeHands", "SwapHands"}));
  // Both are still waiting, since no quant event was sent.
  EXPECT_EQ(Inventory::GetManager(soldier.Get()).CountOperations(), 2u);
  // An operation that cannot be made raises; a call going out of scope
  // unrun lets nothing escape its destructor.
  Inventory::OperationCalls().create.Bind([](const char*, eGameEntity*, const Inventory::eLocation&,
                                             const Inventory::eLocation&, Inventory::eParams*) -> Inventory::eOperation* {
    ERROR_RAISE(eFormat("no such operation"));
    return nullptr;
  });
  // An explicit Run lets the error out to the caller, unlike the destructor checked next.
  EXPECT_EQ(CoreTests::FatalMessage([&] {
              Inventory::eOperationCall call("Unknown");
              call.SetOwner(soldier.Get());
              (void)call.Run();
            }),
            "no such operation");
  EXPECT_EQ(CoreTests::RaisedMessage([&] {
              Inventory::eOperationCall call("Unknown");
              call.SetOwner(soldier.Get());
            }),
            "<nothing raised>");
  // The two failed attempts added nothing to the queue.
  EXPECT_EQ(Inventory::GetManager(soldier.Get()).CountOperations(), 2u);
  // Unbound, no operation exists: the call answers -1 and nothing queues.
  Inventory::OperationCalls().create.Unbind();
  Inventory::eOperationCall call("FreeHands");
  call.SetOwner(soldier.Get());
  EXPECT_EQ(call.Run(), -1);
}

TEST_F(Manager, ASceneBlockRereadsTheDescriptionsHolderOfTheSameName) {
  const tRef<eGameEntity> soldier = MakeSoldier();
  eManager& manager = Inventory::GetManager(soldier.Get());
  // Taken before the block is loaded, because the test is about how much the list grows.
  const size_t holders = manager.GetHolders().size();
  IoTests::eTextReader reader(R"({weapon "rifle_place" {Mask "rifle"}} {weapon "pistol_place"})");
  manager.Load(*reader);
  reader->Close();
  // Two blocks, but only one new holder: "rifle_place" exists already and is read again in place.
  ASSERT_EQ(manager.GetHolders().size(), holders + 1);
  const Inventory::eHolder* rifle = manager.FindHolder(std::string("rifle_place"));
  // Still at index 2, so neither its position nor pointers to it are disturbed; only its mask is
  // new.
  EXPECT_EQ(rifle, manager.GetHolders()[2]);
  EXPECT_TRUE(rifle->GetMask().Contains(eTag("rifle")));
  // The unknown name is appended at the end and gets the manager's owner.
  EXPECT_EQ(manager.GetHolders().back()->GetName(), "pistol_place");
  EXPECT_EQ(manager.GetHolders().back()->GetOwner(), soldier.Get());
}

TEST_F(Manager, FreeingTheHandsRemembersTheRightHandForTakingItBack) {
  ItemsTests::eOperationsDouble operations;
  // Operations made by the double take two quants, which leaves a moment where the returned id is
  // not done yet.
  operations.passes = 2;
  const tRef<eGameEntity> soldier = MakeSoldier(R"({item "rifle" {cell 0 0} {user "hand_right"}})");
  ItemsTests::MakeHuman(*soldier);
  // The rifle is described as lying in the box and used by the right hand. After this event the
  // hand must hold it, and the ASSERT below stops the test if it does not, since all later steps
  // rest on that.
  soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
  ASSERT_NE(Inventory::GetRightHandStuff(soldier.Get()), nullptr);
  // The calls go through these entity-side callbacks, which must reach the same manager as the
  // Inventory functions.
  Entity::eInventoryCalls& boarding = Entity::InventoryCalls();
  // Nothing remembered yet: nothing to take back.
  EXPECT_EQ(boarding.takeBack(soldier.Get()), -1);
  const int32_t id = boarding.freeHands(soldier.Get());
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(boarding.isDone(soldier.Get(), id));
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_FALSE(boarding.isDone(soldier.Get(), id));
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_TRUE(boarding.isDone(soldier.Get(), id));
  // The double freed nothing: the rifle is still in the box, found by its tags.
  EXPECT_EQ(boarding.takeBack(soldier.Get()), 1);
  EXPECT_EQ(operations.created, (Log{"FreeHands", "TakeToRight"}));
  // Taking back uses up what was remembered, so a second request finds nothing.
  EXPECT_EQ(boarding.takeBack(soldier.Get()), -1);
  // Not a human, or empty hands: nothing to do.
  EXPECT_EQ(Inventory::CreateFreeHandsOperation(MakeSoldier().Get(), true), -1);
  EXPECT_EQ(boarding.freeHands(nullptr), -1);
}

}  // namespace
