// The single order: its step driver, the phases it calls, retries with
// their waits, an outside stop and the child slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/random.h"
#include "order/single_order.h"
#include "order/tests/order_test_fixture.h"
#include "order/tests/test_orders.h"

namespace OrderTests {

namespace {

using Order::eOrder;

class SingleOrder : public eOrderTest {};

// Answers of the first Update and the phases the step saw in it.
TEST_F(SingleOrder, AFinalAnswerAtPhaseZeroEndsTheOrderInItsFirstUpdate) {
  struct eCase {
    const char* name;
    int32_t answer;
    bool active;
    std::vector<int32_t> phases;
  };
  const eCase cases[] = {
      {"done, inactive", 1, false, {0}},
      {"done, active", 1, true, {0, 2}},
      {"failed, active", 2, true, {0, 2}},
      {"failed, inactive", 2, false, {0}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eScriptedStep> order = Scripted({c.answer}, c.active);
    EXPECT_EQ(order->Update(), c.answer);
    EXPECT_EQ(order->phases, c.phases);
    EXPECT_TRUE(order->HasFlag(eOrder::FlagFinished));
    EXPECT_FALSE(order->HasFlag(eOrder::FlagStarted));
    // Finished: the result again, and no further step.
    EXPECT_EQ(order->Update(), c.answer);
    EXPECT_EQ(order->phases, c.phases);
  }
}

TEST_F(SingleOrder, PhaseOneFollowsUntilAFinalAnswer) {
  const tRef<eScriptedStep> order = Scripted({0, 0, 1}, true);
  EXPECT_EQ(order->Update(), eOrder::Running);
  EXPECT_TRUE(order->HasFlag(eOrder::FlagStarted));
  EXPECT_EQ(order->Update(), eOrder::Running);
  EXPECT_EQ(order->Update(), eOrder::Done);
  EXPECT_EQ(order->phases, (std::vector<int32_t>{0, 1, 1, 2}));
}

// Two retries: phase 0 three times in all, the cell running in between,
// failed and finished at the end; each wait is counted down by the quant.
TEST_F(SingleOrder, AnAlwaysFailingStepWithTwoRetriesRunsThreeTimesAfterGrowingWaits) {
  const tRef<eScriptedStep> order = Scripted({2});
  order->SetRetries(2);
  Order::eOrderStatus cell;
  order->SetStatusCell(&cell);

  // The draws the order makes, from the same seed.
  eRandom expected;
  expected.SetSeed(1234);
  const auto wait = [&expected](int32_t previous) {
    const float u = static_cast<float>(expected.Next()) * (1.0f / 16777216.0f);
    return static_cast<int32_t>((u * 0.6f + 0.2f) * 1000.0f) + 2 * previous;
  };
  const int32_t first = wait(0);
  const int32_t second = wait(first);
  EXPECT_GE(first, 200);
  EXPECT_LT(first, 800);

  int starts = 0;
  int quanta = 0;
  std::vector<int32_t> waits;
  while (quanta < 1000 && !order->HasFlag(eOrder::FlagFinished)) {
    const size_t before = order->phases.size();
    const int32_t value = order->Update();
    ++quanta;
    for (size_t i = before; i < order->phases.size(); ++i) starts += order->phases[i] == 0;
    if (order->HasFlag(eOrder::FlagFinished)) break;
    EXPECT_EQ(value, eOrder::Running);
    EXPECT_EQ(cell.result, eOrder::Running) << "between runs";
    EXPECT_EQ(cell.order, order.Get());
    if (order->phases.size() > before) waits.push_back(order->GetRetryTimer());
  }
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(waits, (std::vector<int32_t>{first, second}));
  EXPECT_EQ(order->GetPreviousRetryWait(), second);
  EXPECT_EQ(cell.order, order.Get());
  EXPECT_EQ(cell.result, eOrder::Failed);
  EXPECT_TRUE(order->HasFlag(eOrder::FlagFinished));
  EXPECT_EQ(order->GetRetries(), 0u);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 2u) << "one draw per retry";
  // The first run, then each wait's quanta (the last one runs the step).
  const int32_t quantaOfWaits = (first + kQuantMs - 1) / kQuantMs + (second + kQuantMs - 1) / kQuantMs;
  EXPECT_EQ(quanta, 1 + quantaOfWaits);
}

TEST_F(SingleOrder, RetryWaitsStopGrowingAtSixtySeconds) {
  const tRef<eScriptedStep> order = Scripted({2});
  order->SetRetries(40);
  int retries = 0;
  int32_t longest = 0;
  while (!order->HasFlag(eOrder::FlagFinished)) {
    const uint32_t left = order->GetRetries();
    order->Update();
    if (order->GetRetries() < left) {
      ++retries;
      longest = std::max(longest, order->GetRetryTimer());
      EXPECT_GT(order->GetRetryTimer(), 0);
    }
  }
  EXPECT_EQ(retries, 40);
  EXPECT_EQ(longest, 60000);
  EXPECT_EQ(order->GetPreviousRetryWait(), 60000);
}

TEST_F(SingleOrder, AnOutsideStopReturnsAStartedOrderToPhaseZero) {
  const tRef<eScriptedStep> order = Scripted({0}, true);
  order->Update();
  order->Update();
  order->Stop();
  EXPECT_FALSE(order->HasFlag(eOrder::FlagStarted));
  order->Stop();  // not started: nothing
  order->Update();
  EXPECT_EQ(order->phases, (std::vector<int32_t>{0, 1, 2, 0}));
  order->Stop();
}

TEST_F(SingleOrder, TheChildIsStoppedAndReleasedWhenReplacedAndAtStop) {
  int released = 0;
  const tRef<eScriptedStep> parent = Scripted({0});
  parent->Update();
  tRef<eScriptedStep> child = Scripted({0}, true);
  child->released = &released;
  eScriptedStep* first = child.Get();
  parent->SetChild(std::move(child));
  first->Update();
  parent->SetChild(Scripted({0}));
  EXPECT_EQ(released, 1);
  parent->Stop();
  EXPECT_EQ(parent->GetChild(), nullptr);
}

// Released while started and active, with a child: two warnings, and the
// child is still stopped and released.
TEST_F(SingleOrder, ReleasingAnUnfinishedOrderWarnsAndStillStopsItsChild) {
  destructorWarningsExpected_ = true;
  int released = 0;
  tRef<eScriptedStep> child = Scripted({0}, true);
  child->released = &released;
  eScriptedStep* kept = child.Get();
  {
    const tRef<eScriptedStep> parent = Scripted({0}, true);
    parent->Update();
    parent->SetChild(std::move(child));
    kept->Update();
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(warnings_.Count("Destructor called for unfinished order"), 1u);
  EXPECT_EQ(warnings_.Count("Undone child order in destructor: [eScriptedStep] "), 1u);
}

}  // namespace

}  // namespace OrderTests
