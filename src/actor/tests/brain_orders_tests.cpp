// The brain's orders: held orders and their due times, each reset step, and
// the state order against the queue.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"

namespace BrainOrdersTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eWaitOrder;
using Order::eOrderFlags;

// Each test works on one actor and its brain inside a fake world whose clock moves just when the
// test advances it. brain_ is a plain pointer into actor_, so it holds good while the actor keeps
// that brain.
class BrainOrders : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewActor();
    brain_ = actor_->GetBrain();
  }
  // Bits 0x1 and 0x2 empty the queue, drop the state order and clear the held orders, so nothing
  // given in a test is still with the brain when the members go.
  void TearDown() override { brain_->Reset(0x3); }
  // The marks of the queued orders, front first.
  std::vector<std::string> Queue() const {
    std::vector<std::string> marks;
    for (size_t i = 0; i < brain_->GetQueue().Count(); ++i) {
      // The cast relies on the queue holding eWaitOrder objects alone; a test that queues another
      // kind of order must not call Queue().
      marks.push_back(static_cast<eWaitOrder*>(brain_->GetQueue().GetChild(i))->Mark());
    }
    return marks;
  }
  // The returned reference lets a test set `done` and read `phases` on an order the brain has
  // already let go. A delay of 0 does not promise immediate entry: see the first test.
  tRef<eWaitOrder> Give(const std::string& mark, uint32_t flags, int32_t delay = 0) {
    tRef<eWaitOrder> order = ActorTests::Wait(mark);
    brain_->AddOrder(order, eOrderFlags(flags, delay));
    return order;
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  Actor::eBrain* brain_ = nullptr;
};

// "c" has no delay, yet it is held because "b" is held already, which gives the count of 2. After
// 100 both are due and go in as they were given: "b" in front of "a" makes b, a, and then "c" in
// front makes c, b, a. Letting "c" pass "b" would turn the final order round.
TEST_F(BrainOrders, AnOrderWithoutDelayWaitsBehindTheHeldOnes) {
  Give("a", eOrderFlags::Queue);
  EXPECT_EQ(Queue(), std::vector<std::string>{"a"}) << "nothing held: at once";
  Give("b", eOrderFlags::Now, 100);
  Give("c", eOrderFlags::Now);
  EXPECT_EQ(brain_->GetHeldOrders().size(), 2u);
  world_.Advance(100);
  brain_->UpdateStateOrder();
  EXPECT_EQ(Queue(), (std::vector<std::string>{"c", "b", "a"})) << "b went in first, then c in front of it";
}

// Being due is enough for a held Now order, but a held Queue order also needs the queue to be
// empty. "later" is due after 50 and is still kept back at 100 because "running" has not ended.
TEST_F(BrainOrders, AHeldQueueOrderWaitsForAnEmptyQueueAndAHeldNowOrderInterrupts) {
  const tRef<eWaitOrder> running = Give("running", eOrderFlags::Queue);
  brain_->UpdateStateOrder();
  Give("later", eOrderFlags::Queue, 50);
  world_.Advance(100);
  brain_->UpdateStateOrder();
  EXPECT_EQ(Queue(), std::vector<std::string>{"running"}) << "due, but the queue is busy";
  // Two passes follow, one for the finished order to go and one more for the held order to be in
  // the queue.
  running->done = true;
  brain_->UpdateStateOrder();
  brain_->UpdateStateOrder();
  EXPECT_EQ(Queue(), std::vector<std::string>{"later"});

  // The delay counts from the present, so the pass straight after it must leave the queue as it
  // was, and the pass 50 later lets "urgent" in.
  const tRef<eWaitOrder> urgent = Give("urgent", eOrderFlags::Now, 50);
  brain_->UpdateStateOrder();
  EXPECT_EQ(Queue(), std::vector<std::string>{"later"});
  world_.Advance(50);
  brain_->UpdateStateOrder();
  EXPECT_EQ(Queue(), (std::vector<std::string>{"urgent", "later"}));
  EXPECT_EQ(urgent->phases, std::vector<int32_t>{0});
  // The phases are 0 on the first pass, 1 on the next and 2 when "urgent" goes in front. The
  // interrupted order stays in the queue as the second child.
  EXPECT_EQ(static_cast<eWaitOrder*>(brain_->GetQueue().GetChild(1))->phases, (std::vector<int32_t>{0, 1, 2}))
      << "the interrupted order was stopped";
}

// Each reset bit does its step and no other.
TEST_F(BrainOrders, EachResetBitDoesExactlyItsStep) {
  // A snapshot of all that the reset bits can touch here. Comparing whole snapshots shows a bit
  // that does too much as well as one that does too little.
  struct eState {
    size_t queued = 0;
    bool stateOrder = false;
    size_t held = 0;
    int32_t tries = 0;
    size_t memory = 0;
    bool external = false;
    bool told = false;   // the root heard event 7
    bool left = false;   // the sub-state left
    bool moving = false;  // squad movement bits
  };
  const tRef<ActorTests::eFakeSensor> sensor = world_.GiveSensor(*actor_);
  // Fills everything a reset could clear, and is run afresh for each bit. The Reset at the top
  // matters: a "held" order left from the round before would make the new "queued" order wait
  // behind it instead of entering the queue.
  const auto prepare = [&] {
    brain_->Reset(0x3);
    Give("queued", eOrderFlags::Queue);
    Give("held", eOrderFlags::Queue, 1000);
    brain_->SetState(Actor::eBrainState::CreateByName("test_state"));
    Actor::eBrainState* root = brain_->GetRootState();
    // The root needs an active child, or the step that makes the sub-state leave would have
    // nothing to change.
    root->EnterSubState(root->AddSubState(Actor::eBrainState::CreateByName("test_state")));
    brain_->MoveInFormation(Vec2(5, 5));
    tRef<Order::eComplexOrder> state(new Order::eComplexOrder(), kAdoptRef);
    state->Push(ActorTests::Wait("state"), 0);
    brain_->SetStateOrder(state);
    brain_->GetRoute().tries = 3;
    sensor->memory[1].assign(1, {});
    sensor->externalTarget = true;
  };
  const auto read = [&] {
    eState state;
    state.queued = brain_->GetQueue().Count();
    state.stateOrder = brain_->GetStateOrder() != nullptr;
    state.held = brain_->GetHeldOrders().size();
    state.tries = brain_->GetRoute().tries;
    state.memory = sensor->memory[1].size();
    state.external = sensor->externalTarget;
    // The cast is valid because prepare() installs a "test_state" as the root.
    const auto* root = static_cast<ActorTests::eTestState*>(brain_->GetRootState());
    // Event 7 stands in the root's record as 70.
    state.told = std::find(root->events.begin(), root->events.end(), 70) != root->events.end();
    state.left = root->GetActiveChild() == nullptr;
    state.moving = brain_->HasStatus(Actor::eBrain::StatusMoveTask);
    return state;
  };
  prepare();
  // One snapshot serves all cases, since prepare() builds the same state each time. The assertions
  // below stop the test if the orders, the movement or the external target were not set, because
  // clearing them would then prove nothing.
  const eState before = read();
  ASSERT_EQ(before.queued, 1u);
  ASSERT_TRUE(before.stateOrder && before.moving && before.external);
  // Each step edits a copy of the full snapshot into what the bit should leave. Bit 0x1 is the one
  // that changes two fields, the queue and the state order.
  const struct {
    uint32_t bit;
    std::function<void(eState&)> step;
  } cases[] = {
      {0x1, [](eState& s) { s.queued = 0, s.stateOrder = false; }},
      {0x2, [](eState& s) { s.held = 0; }},
      {0x4, [](eState& s) { s.tries = 0; }},
      {0x40, [](eState& s) { s.memory = 0; }},
      {0x80, [](eState& s) { s.external = false; }},
      {0x100, [](eState& s) { s.told = true; }},
      {0x200, [](eState& s) { s.left = true; }},
      {0x400, [](eState& s) { s.moving = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bit);
    prepare();
    brain_->Reset(c.bit);
    // For bit 0x4, for example, tries goes from 3 to 0 while queued, held and memory must all
    // still be 1.
    eState expected = before;
    c.step(expected);
    const eState after = read();
    EXPECT_EQ(after.queued, expected.queued);
    EXPECT_EQ(after.stateOrder, expected.stateOrder);
    EXPECT_EQ(after.held, expected.held);
    EXPECT_EQ(after.tries, expected.tries);
    EXPECT_EQ(after.memory, expected.memory);
    EXPECT_EQ(after.external, expected.external);
    EXPECT_EQ(after.told, expected.told);
    EXPECT_EQ(after.left, expected.left);
    EXPECT_EQ(after.moving, expected.moving);
  }
  brain_->SetState(nullptr);
}

// Follows one queued order through an interruption by a state order, with its phases as the
// record: 0 started, 2 stopped, 0 started again.
TEST_F(BrainOrders, AStateOrderStopsTheQueueUntilItIsDropped) {
  const tRef<eWaitOrder> queued = Give("queued", eOrderFlags::Queue);
  brain_->UpdateStateOrder();
  EXPECT_TRUE(brain_->HasStatus(Actor::eBrain::StatusQueueRuns));
  tRef<Order::eComplexOrder> state(new Order::eComplexOrder(), kAdoptRef);
  const tRef<eWaitOrder> chosen = ActorTests::Wait("state");
  state->Push(chosen, 0);
  // Setting the state order is enough to stop the queue. The flag falls and the queued order gets
  // phase 2 here, before another pass runs.
  brain_->SetStateOrder(state);
  EXPECT_FALSE(brain_->HasStatus(Actor::eBrain::StatusQueueRuns));
  EXPECT_EQ(queued->phases, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(brain_->GetActiveOrder(), state.Get());
  brain_->UpdateStateOrder();
  brain_->UpdateStateOrder();
  EXPECT_EQ(queued->phases, (std::vector<int32_t>{0, 2})) << "the queue waits";
  EXPECT_EQ(chosen->phases, (std::vector<int32_t>{0, 1}));
  // The state order runs out: dropped, and the queue resumes from phase 0.
  chosen->done = true;
  // A single pass both drops the finished state order and restarts the queue, so the brain does
  // not spend a pass with nothing to run.
  brain_->UpdateStateOrder();
  EXPECT_EQ(brain_->GetStateOrder(), nullptr);
  EXPECT_TRUE(brain_->HasStatus(Actor::eBrain::StatusQueueRuns));
  EXPECT_EQ(queued->phases, (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(brain_->GetActiveOrder(), &brain_->GetQueue());
}

}  // namespace

}  // namespace BrainOrdersTests
