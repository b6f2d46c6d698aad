// The repair order on the repair world: the cycle over a tank's broken
// components (choose, the volume bind, the tool laid down, the held
// request, the time counted down, the component set to work, the tool
// picked up again), where the time left goes on from, the drift that fails
// the work, components that are skipped, a target gone, the stop, the
// query and the debug text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/repair_order.h"
#include "actor/tests/repair_fixture.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "items/delivery.h"
#include "items/manager.h"
#include "order/order.h"

namespace RepairOrderTests {

namespace {

using Order::eOrder;
using Order::eRepair;

// Tests drive a repair with Quant or RunTo and look at the component's flags, its time left and
// the tool. A repair stopped during the work leaves the wrench on the ground, and a repair without
// a tool fails at once, so PickUpWrench must come before the next one.
class Repairs : public RepairTests::RepairWorld {
 protected:
  // The tank at (300, 300) with the engine (270, 300) and the track
  // (330, 300) broken, and a soldier with a wrench at (200, 300).
  void SetUp() override {
    // Must come first: it writes and loads the item descriptions that the tank and the soldier are
    // built from.
    RepairWorld::SetUp();
    tank_ = &Tank(Vec3(300.0f, 300.0f, 0.0f));
    // With no time given the time left is 0, and the repair then takes the whole time of the
    // description. The track gets 500 ms, so both cases are covered.
    Break(*tank_, "engine");
    Break(*tank_, "track", 500);
    // From here the engine is 70 units away and the track 130, which decides the order of the
    // repairs.
    soldier_ = &Soldier(Vec3(200.0f, 300.0f, 0.0f), "", true);
    // There is an entity to find because Soldier shows the held wrench in the world. The tests use
    // this pointer to follow the same tool from hand to ground and back.
    wrench_ = Inventory::GetRightHandEntity(soldier_);
    ASSERT_NE(wrench_, nullptr);
  }

  // Makes a separate order on each call, with the soldier as owner and the tank as target.
  tRef<eRepair> NewRepair() { return Own(*soldier_, Order::NewRepair(tank_)); }
  // Quants until the order is in the state (or ends).
  int32_t RunTo(eRepair& repair, int32_t state) {
    // The state is tested before each quant, so the order is not run past it. Running means the
    // order has not ended; it is also the result when the quant limit runs out.
    return RunUntil(repair, [&] { return repair.GetState() == state; });
  }
  // The wrench lies where a stopped repair laid it down: back into the hand.
  void PickUpWrench() {
    // Runs the inventory operation directly, from the wrench's world entity to the right hand's
    // holder, without any repair order.
    Inventory::eOperationCall pickUp("PickupToRight");
    pickUp.SetOwner(soldier_);
    pickUp.Source().InitEntity(wrench_);
    pickUp.Target().InitHolder(Inventory::GetRightHand(soldier_));
    const int32_t id = pickUp.Run();
    // Only the soldier's operations are stepped and the game time stands still. The limit of 20
    // rounds keeps an operation that never finishes from hanging the test.
    for (int i = 0; i < 20 && !Inventory::IsOperationDone(soldier_, id); ++i) {
      Inventory::GetManager(soldier_).RunOperations();
    }
    ASSERT_EQ(Inventory::GetRightHandEntity(soldier_), wrench_);
  }
  // Null when the slot holds no extender of this type, so tests assert the result before using it.
  Entity::eStuffExtender* WrenchItem() const {
    return dynamic_cast<Entity::eStuffExtender*>(wrench_->GetExtenders().GetQuickSlot(1));
  }

  // Plain pointers: the fixture's actors_ list keeps both actors until TearDown.
  eActor* tank_ = nullptr;
  eActor* soldier_ = nullptr;
  eGameEntity* wrench_ = nullptr;
};

TEST_F(Repairs, ARepairCyclesThroughTheBrokenComponentsNearestFirstAndEndsDone) {
  const tRef<eRepair> repair = NewRepair();
  std::vector<std::string> steps;
  int engineQuants = 0;
  int trackQuants = 0;
  int32_t result = eOrder::Running;
  for (int i = 0; i < 1000 && result == eOrder::Running; ++i) {
    result = Quant(*repair);
    std::string text;
    repair->GetDebugText(text);
    // A text is noted only when it differs from the last one, so the 400 quants of work on the
    // engine make a single entry.
    if (result == eOrder::Running && (steps.empty() || steps.back() != text)) steps.push_back(text);
    if (repair->GetState() == eRepair::StateWork) {
      // The query names the component under repair, which alone is marked.
      Order::eOrderQuery query;
      query.kind = 1;
      ASSERT_TRUE(repair->Query(query));
      // The query hands the component over as an address in its first word, which is cast back
      // here.
      const auto* component = reinterpret_cast<const Actor::eComponent*>(query.words[0]);
      ASSERT_EQ(component, repair->GetComponent());
      EXPECT_TRUE(component->flags & Actor::eComponent::FlagRepairing);
      (component == &Part(*tank_, "engine") ? engineQuants : trackQuants) += 1;
    }
  }
  EXPECT_EQ(result, eOrder::Done);
  // The entries with an empty state name come between the end of one component and the choice of
  // the next, while the order still holds the old component.
  const std::vector<std::string> cycle = {
      "approach [\"engine\"]", "free_hands [\"engine\"]", "start [\"engine\"]", "work [\"engine\"]",
      "end [\"engine\"]",      " [\"engine\"]",           "approach [\"track\"]", "free_hands [\"track\"]",
      "start [\"track\"]",     "work [\"track\"]",        "end [\"track\"]",      " [\"track\"]"};
  EXPECT_EQ(steps, cycle);
  // One pair for each component: the tool is picked up again before the order goes on to the
  // track, not left lying between the two.
  EXPECT_EQ(started, (std::vector<std::string>{"DropToGround", "PickupToRight", "DropToGround", "PickupToRight"}));
  // No time left takes the description's whole 40 s; 500 ms left go on.
  EXPECT_EQ(engineQuants, 40000 / kStep);
  // 500 ms at 100 ms a quant make 5 quants, against 400 for the engine's 40000 ms.
  EXPECT_EQ(trackQuants, 500 / kStep);
  EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent 15"}).size(), 2u) << "repair begin at each choice";
  for (const char* name : {"engine", "track"}) {
    const Actor::eComponent& part = Part(*tank_, name);
    EXPECT_EQ(part.state, Actor::ComponentWork) << name;
    EXPECT_EQ(part.repairTimeLeft, 0) << name;
    EXPECT_FALSE(part.flags & Actor::eComponent::FlagRepairing) << name;
  }
  EXPECT_EQ(Inventory::GetRightHandEntity(soldier_), wrench_) << "the tool is back in the hand";
  ASSERT_NE(WrenchItem(), nullptr);
  EXPECT_EQ(WrenchItem()->GetPicker(), nullptr);
}

TEST_F(Repairs, TheTargetMovedTwoMetresDuringTheWorkFailsItAndTheStopClearsTheMark) {
  // The limit itself already fails: 39.9 units keep the work running and exactly 40 end it.
  const struct {
    float moved;
    int32_t result;
  } cases[] = {{39.9f, eOrder::Running}, {40.0f, eOrder::Failed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved);
    // Sets the time left back to 0, so each case starts a full repair of 40 s that cannot finish
    // before the tank is moved.
    Break(*tank_, "engine");
    const tRef<eRepair> repair = NewRepair();
    ASSERT_EQ(RunTo(*repair, eRepair::StateWork), eOrder::Running);
    Quant(*repair);
    const Vec3 moved(300.0f + c.moved, 300.0f, 0.0f);
    tank_->MoveTo(&moved, nullptr);
    EXPECT_EQ(Quant(*repair), c.result);
    // The failure clears the mark by itself. In the running case the mark is still set, and the
    // Stop below has to clear it.
    EXPECT_EQ((Part(*tank_, "engine").flags & Actor::eComponent::FlagRepairing) != 0, c.result == eOrder::Running);
    repair->Stop();
    EXPECT_FALSE(Part(*tank_, "engine").flags & Actor::eComponent::FlagRepairing);
    // The tank returns to its first place so that the next case measures its shift from there.
    const Vec3 back(300.0f, 300.0f, 0.0f);
    tank_->MoveTo(&back, nullptr);
    PickUpWrench();
  }
}

TEST_F(Repairs, AStoppedRepairKeepsTheTimeLeftAndResetsTheRepairActionOnlyForTheActiveUnit) {
  world_.gameControl = true;
  // She or he has no wrench and repairs nothing, and serves only as the active unit of the first
  // round.
  eActor& other = Soldier(Vec3(100.0f, 100.0f, 0.0f));
  for (eActor* active : {&other, soldier_}) {
    world_.activeUnit = active;
    world_.actionsReset.clear();
    Break(*tank_, "engine");
    const tRef<eRepair> repair = NewRepair();
    ASSERT_EQ(RunTo(*repair, eRepair::StateWork), eOrder::Running);
    for (int i = 0; i < 10; ++i) Quant(*repair);
    const int32_t left = Part(*tank_, "engine").repairTimeLeft;
    // Ten quants of 100 ms leave 39000 ms. The quant that entered the work state took nothing off.
    EXPECT_EQ(left, 40000 - 10 * kStep);
    repair->Stop();
    EXPECT_FALSE(Part(*tank_, "engine").flags & Actor::eComponent::FlagRepairing);
    EXPECT_EQ(Part(*tank_, "engine").repairTimeLeft, left) << "kept for the next repair";
    // The second repairer is the same soldier in both rounds; only the active unit changes, so the
    // first round expects no reset and the second expects one.
    EXPECT_EQ(world_.actionsReset, active == soldier_ ? std::vector<std::string>{"repair"}
                                                      : std::vector<std::string>{});
    ASSERT_NE(WrenchItem(), nullptr);
    EXPECT_EQ(WrenchItem()->GetPicker(), nullptr) << "the tool's owner link is cleared";
    // The next repair goes on from the time left.
    PickUpWrench();
    const tRef<eRepair> next = NewRepair();
    int quants = 0;
    EXPECT_EQ(RunUntil(*next, [&] {
                // The condition is called once before each quant, so it can count as well: 39000
                // ms left give 390 quants seen in the work state.
                if (next->GetState() == eRepair::StateWork) ++quants;
                return next->GetState() == eRepair::StateEnd;
              }),
              eOrder::Running);
    EXPECT_EQ(quants, left / kStep);
    // The order is stopped as soon as it reaches its end state, so the test puts the wrench back
    // in the hand itself for the next round.
    next->Stop();
    PickUpWrench();
  }
}

TEST_F(Repairs, MarkedComponentsAreSkippedAndATargetWithoutHitVolumesIsDoneAtOnce) {
  // Set by hand to stand for another repairer. Without the mark the engine would be chosen, being
  // the nearer one.
  Part(*tank_, "engine").flags |= Actor::eComponent::FlagRepairing;
  const tRef<eRepair> repair = NewRepair();
  EXPECT_EQ(Quant(*repair), eOrder::Running);
  ASSERT_NE(repair->GetComponent(), nullptr);
  EXPECT_EQ(repair->GetComponent(), &Part(*tank_, "track")) << "another repairer's engine";
  repair->Stop();
  EXPECT_TRUE(Part(*tank_, "engine").flags & Actor::eComponent::FlagRepairing) << "not ours to clear";

  eActor& bare = Tank(Vec3(600.0f, 600.0f, 0.0f), "", false);
  Break(bare, "engine");
  // The first repair has already chosen a component and raised its talk event, which would spoil
  // the check for none below.
  world_.ClearJournal();
  const tRef<eRepair> nothing = Own(*soldier_, Order::NewRepair(&bare));
  // The engine is broken, but without a hit volume it cannot be chosen. Nothing to repair counts
  // as done, not as failed.
  EXPECT_EQ(Quant(*nothing), eOrder::Done);
  EXPECT_TRUE(world_.Journal({"Actor::RaiseTalkEvent"}).empty());
}

TEST_F(Repairs, ARepairFailsAtOnceWithoutAToolARightHandOrATarget) {
  // This soldier has a right hand with nothing in it, while the next one has no right hand at all.
  eActor& empty = Soldier(Vec3(220.0f, 300.0f, 0.0f));
  eActor& handless = Soldier(Vec3(220.0f, 320.0f, 0.0f), "", false, false);
  for (eActor* actor : {&empty, &handless}) {
    const tRef<eRepair> repair = Own(*actor, Order::NewRepair(tank_));
    EXPECT_EQ(Quant(*repair), eOrder::Failed);
  }
  // The soldier holds the wrench, so the missing target is the only cause of this failure.
  const tRef<eRepair> none = Own(*soldier_, Order::NewRepair(nullptr));
  EXPECT_EQ(Quant(*none), eOrder::Failed);
  EXPECT_TRUE(started.empty());
}

TEST_F(Repairs, ATargetGoneFailsTheRepairInEveryPhaseAndTheStopUndoesNothing) {
  // These are the conditions under which a stopped repair resets the action, so the empty list
  // below shows that a lost target takes another way out.
  world_.gameControl = true;
  world_.activeUnit = soldier_;
  const tRef<eRepair> repair = NewRepair();
  ASSERT_EQ(RunTo(*repair, eRepair::StateWork), eOrder::Running);
  ASSERT_NE(WrenchItem(), nullptr);
  ASSERT_EQ(WrenchItem()->GetPicker(), soldier_);
  // The tank leaves the scene.
  Entity::Delivery::Notify(tank_, 3);
  EXPECT_EQ(Quant(*repair), eOrder::Failed);
  // A stop with the target present clears this link; here it stays as the work left it.
  EXPECT_EQ(WrenchItem()->GetPicker(), soldier_) << "the tool keeps its owner link";
  EXPECT_TRUE(world_.actionsReset.empty());
  EXPECT_EQ(repair->GetChild(), nullptr);
}

}  // namespace

}  // namespace RepairOrderTests
