// The complex order: positions of pushed children, the three programming
// errors, displaced children, several children ending in one quant, work
// asked for during an update and failed children.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "order/complex_order.h"
#include "order/tests/order_test_fixture.h"
#include "order/tests/test_orders.h"
#include "testsupport/core/raised_errors.h"

namespace OrderTests {

namespace {

using Order::eComplexOrder;
using Order::eOrder;

class ComplexOrder : public eOrderTest {};

// The queue's children by their marks, front first.
std::vector<int32_t> Marks(const eComplexOrder& complex) {
  std::vector<int32_t> marks;
  for (size_t i = 0; i < complex.Count(); ++i) marks.push_back(static_cast<eScriptedStep*>(complex.GetChild(i))->mark);
  return marks;
}

tRef<eScriptedStep> Marked(int32_t mark, std::vector<int32_t> answers = {0}) {
  tRef<eScriptedStep> order = Scripted(std::move(answers));
  order->mark = mark;
  return order;
}

TEST_F(ComplexOrder, PushesLandAtTheirLayerCountedFromTheBack) {
  struct eCase {
    const char* name;
    std::vector<uint32_t> layers;  // of the orders marked 1, 2, ... in turn
    std::vector<int32_t> marks;
  };
  const eCase cases[] = {
      {"layer 0 into an empty queue", {0}, {1}},
      {"layer = count into an empty queue", {0}, {1}},
      {"appended", {0, 0, 0}, {1, 2, 3}},
      {"in front", {0, 1, 2}, {3, 2, 1}},
      {"in the middle", {0, 0, 1}, {1, 3, 2}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
    int32_t mark = 0;
    for (const uint32_t layer : c.layers) complex->Push(Marked(++mark), layer);
    EXPECT_EQ(Marks(*complex), c.marks);
  }
}

TEST_F(ComplexOrder, MisusesOfPushAreFatal) {
  struct eCase {
    const char* name;
    std::function<void(eComplexOrder&)> misuse;
    const char* message;
  };
  const eCase cases[] = {
      {"a layer past the count", [](eComplexOrder& c) { c.Push(Marked(1), 1); }, "specified layer is lost"},
      {"a null order", [](eComplexOrder& c) { c.Push(tRef<eOrder>(), 0); }, "invalid order to push"},
      {"a started order",
       [](eComplexOrder& c) {
         const tRef<eScriptedStep> started = Marked(1);
         started->Update();
         c.Push(started, 0);
       },
       "invalid order to push"},
      {"a finished order",
       [](eComplexOrder& c) {
         const tRef<eScriptedStep> finished = Marked(1, {1});
         finished->Update();
         c.Push(finished, 0);
       },
       "invalid order to push"},
      {"a second displaced started child",
       [](eComplexOrder& c) {
         // Two started children: the front one is displaced first, the
         // one behind it next.
         c.Push(Marked(1), 0);
         c.Push(Marked(2), 0);
         c.GetChild(0)->Update();
         c.GetChild(1)->Update();
         c.Push(Marked(3), 2);
         c.Push(Marked(4), 1);
       },
       "Stop order overload"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
    EXPECT_EQ(CoreTests::FatalMessage([&] { c.misuse(*complex); }), c.message);
  }
}

// Pushed in front of the started child: it is marked, stopped at the next
// Update, the new child runs, and the displaced one starts afresh later.
TEST_F(ComplexOrder, AChildPushedInFrontInterruptsTheRunningOneUntilItEnds) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> running = Scripted({0}, true);
  complex->Push(running, 0);
  EXPECT_EQ(complex->Update(), eOrder::Running);
  const tRef<eScriptedStep> urgent = Scripted({0, 1});
  complex->Push(urgent, 1);
  EXPECT_TRUE(running->HasFlag(eOrder::FlagStopPending));
  EXPECT_EQ(complex->GetPendingStop(), running.Get());
  EXPECT_EQ(complex->Update(), eOrder::Running);
  EXPECT_EQ(running->phases, (std::vector<int32_t>{0, 2}));
  EXPECT_FALSE(running->HasFlag(eOrder::FlagStarted | eOrder::FlagStopPending));
  EXPECT_EQ(urgent->phases, (std::vector<int32_t>{0}));
  // The urgent child ends and the displaced one begins again at phase 0.
  EXPECT_EQ(complex->Update(), eOrder::Running);
  EXPECT_EQ(complex->Count(), 1u);
  EXPECT_EQ(running->phases, (std::vector<int32_t>{0, 2, 0}));
  complex->Stop();
}

TEST_F(ComplexOrder, ChildrenEndingAtOnceAreAllPoppedInOneQuant) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  int released = 0;
  for (int32_t answer : {1, 2, 1}) {
    tRef<eScriptedStep> child = Scripted({answer});
    child->released = &released;
    complex->Push(std::move(child), 0);
  }
  EXPECT_EQ(complex->Update(), eOrder::Done);
  EXPECT_TRUE(complex->IsEmpty());
  EXPECT_EQ(released, 3) << "the failed child is popped like the done ones";
  EXPECT_EQ(complex->Update(), eOrder::Done) << "an empty queue is done";
}

TEST_F(ComplexOrder, AClearAskedForByAChildTakesEffectWhenTheUpdateEnds) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> first = Scripted({1});
  const tRef<eScriptedStep> second = Scripted({0});
  complex->Push(first, 0);
  complex->Push(second, 0);
  first->onStep = [&complex, &second](int32_t) {
    complex->ClearFromLayer(0);
    EXPECT_EQ(complex->Count(), 2u) << "not while the queue updates";
    EXPECT_TRUE(second->phases.empty());
  };
  EXPECT_EQ(complex->Update(), eOrder::Running) << "the second child ran and was running";
  EXPECT_TRUE(complex->IsEmpty());
  // The second child ran in the same update and was then stopped.
  EXPECT_EQ(second->phases, (std::vector<int32_t>{0}));
  EXPECT_FALSE(second->HasFlag(eOrder::FlagStarted));
}

// The queue does not hold its running child a second time: a child that
// takes itself out of the queue during its own update must still live until
// that update returns, and go then (the sanitizer build sees a use after
// free).
TEST_F(ComplexOrder, AChildPoppingItselfLivesUntilItsUpdateReturns) {
  // Before the queue, which releases the waiting child as it goes.
  int released = 0;
  int releasedDuringStep = -1;
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  {
    tRef<eScriptedStep> child = Scripted({0});
    child->released = &released;
    eScriptedStep* const running = child.Get();
    running->onStep = [&complex, &released, &releasedDuringStep, running](int32_t) {
      complex->PopFront();
      releasedDuringStep = released;
      running->mark = 7;  // touches the order after its pop
    };
    complex->Push(std::move(child), 0);
    tRef<eScriptedStep> next = Scripted({0});
    next->released = &released;
    complex->Push(std::move(next), 0);
  }
  EXPECT_EQ(complex->Update(), eOrder::Running);
  EXPECT_EQ(releasedDuringStep, 0) << "alive during its own update";
  EXPECT_EQ(released, 1) << "released once its update returned";
  EXPECT_EQ(complex->Count(), 1u) << "the next child waits; a running child ends the quant";
  EXPECT_EQ(complex->Front()->GetFlags(), 0u) << "the next child did not run in that quant";
  complex->Stop();
}

TEST_F(ComplexOrder, AStopAskedForByAChildWaitsForTheUpdatesEnd) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> child = Scripted({0}, true);
  complex->Push(child, 0);
  child->onStep = [&complex, &child](int32_t) {
    complex->Stop();
    EXPECT_TRUE(child->HasFlag(eOrder::FlagStarted));
  };
  complex->Update();
  EXPECT_EQ(child->phases, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(complex->Count(), 1u) << "stopped children stay queued";
}

// A child that pushes an order in front of itself and ends in the same
// update is the one popped; the new order waits at the front.
TEST_F(ComplexOrder, AChildEndingAfterPushingInFrontOfItselfIsTheOnePopped) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> child = Marked(1, {1});
  complex->Push(child, 0);
  child->onStep = [&complex](int32_t) { complex->Push(Marked(2, {0}), 1); };
  EXPECT_EQ(complex->Update(), eOrder::Running);
  EXPECT_EQ(Marks(*complex), (std::vector<int32_t>{2}));
  EXPECT_EQ(complex->GetPendingStop(), nullptr);
  complex->Stop();
}

TEST_F(ComplexOrder, ClearFromLayerKeepsTheLastChildrenAndStopsTheFront) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> front = Marked(1);
  front->SetFlag(eOrder::FlagActive, true);
  complex->Push(front, 0);
  complex->Push(Marked(2), 0);
  complex->Push(Marked(3), 0);
  complex->Update();
  complex->ClearFromLayer(2);
  EXPECT_EQ(Marks(*complex), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(front->phases, (std::vector<int32_t>{0, 2}));
  complex->ClearFromLayer(5);
  EXPECT_EQ(complex->Count(), 2u);
  complex->ClearFromLayer(0);
  EXPECT_TRUE(complex->IsEmpty());
}

}  // namespace

}  // namespace OrderTests
