// The wait order: made in seconds, kept in milliseconds, counted down by the
// quant step; a saved wait loads its remaining time as the new duration.
#include <gtest/gtest.h>

#include <string>

#include "actor/tests/fake_world.h"
#include "actor/wait_order.h"
#include "mission/commands/services.h"
#include "order/complex_order.h"
#include "order/order_registry.h"
#include "testsupport/io/text_data.h"

namespace WaitOrderTests {

namespace {

using ActorTests::eFakeWorld;
using Order::eWait;

// Updates until the order ends; the number of updates it took.
int UpdatesUntilEnd(Order::eOrder& order, int limit = 1000) {
  for (int n = 1; n <= limit; ++n) {
    if (order.Update() != 0) return n;
  }
  return -1;
}

TEST(WaitOrder, WaitsItsDurationInQuantSteps) {
  eFakeWorld world;  // quant step 50 ms
  struct eCase {
    float seconds;
    int32_t ms;
    int updates;
  };
  for (const eCase& c : {eCase{0.0f, 0, 1}, eCase{0.05f, 50, 1}, eCase{0.051f, 51, 2}, eCase{0.12f, 120, 3},
                         eCase{1.0f, 1000, 20}, eCase{-1.0f, -1000, 1}}) {
    const tRef<eWait> wait = eWait::Create(c.seconds);
    EXPECT_EQ(wait->GetDuration(), c.ms) << c.seconds;
    EXPECT_EQ(UpdatesUntilEnd(*wait), c.updates) << c.seconds;
    EXPECT_EQ(wait->GetResult(), 1);
  }
}

TEST(WaitOrder, ASavedWaitLoadsWhatWasLeftAsItsDuration) {
  eFakeWorld world;
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(eWait::Create(1.0f), 0);
  for (int i = 0; i < 6; ++i) queue->Update();  // 300 ms gone
  std::string debug;
  queue->GetChild(0)->GetDebugText(debug);
  EXPECT_EQ(debug, "700 [1000]");
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { queue->Save(writer); });
  EXPECT_NE(saved.find("eWait 700"), std::string::npos) << saved;

  tRef<Order::eComplexOrder> loaded(new Order::eComplexOrder(), kAdoptRef);
  IoTests::eTextReader reader(saved);
  loaded->Load(*reader);
  reader->Close();
  ASSERT_EQ(loaded->Count(), 1u);
  auto* wait = static_cast<eWait*>(loaded->GetChild(0));
  EXPECT_EQ(wait->GetDuration(), 700);
  // Saved again before it runs, it still has all of it left.
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), saved);
  EXPECT_EQ(UpdatesUntilEnd(*wait), 14) << "700 ms again, from the start";
}

TEST(WaitOrder, IsRegisteredAndMadeForTheMissionCommands) {
  eFakeWorld world;
  const tRef<Order::eOrder> made = Order::CreateByName("ewait");
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->GetClassName(), "eWait");
  EXPECT_TRUE(made->IsRegistered());
  const tRef<Order::eOrder> fromCommands(Helper::OrderMakerCalls().newWait(2.5f), kAdoptRef);
  ASSERT_TRUE(fromCommands);
  EXPECT_EQ(static_cast<eWait*>(fromCommands.Get())->GetDuration(), 2500);
}

}  // namespace

}  // namespace WaitOrderTests
