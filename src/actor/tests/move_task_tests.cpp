// Move tasks on the fake world's grid: planning, the escape moves out of a
// blocked spot, re-planning after progress; the movement change; and the
// saved forms of the registered movement orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/movement_change.h"
#include "actor/rotate_order.h"
#include "actor/tests/fake_world.h"
#include "actor/wait_order.h"
#include "geometry/bounding_area.h"
#include "order/complex_order.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace MoveTaskTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;
using Order::eMoveTask;

// Gives the queue's saved form as text, so that two queues can be compared by comparing their
// strings.
std::string SavedQueue(const Order::eComplexOrder& queue) {
  return IoTests::Written([&queue](eSDLWriter& writer) { queue.Save(writer); });
}

// Parses the text into a fresh queue. The text may be handwritten or come from SavedQueue; saving
// the result again shows what survived the load.
tRef<Order::eComplexOrder> LoadedQueue(const std::string& text) {
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  IoTests::eTextReader reader(text);
  queue->Load(*reader);
  reader->Close();
  return queue;
}

// Each test starts with one human at (100, 100) on a scripted chassis, away from the block that
// covers (500, 500). Orders go through Own, then run by Update or Quant, whose results read 0 for
// running, 1 for done and 2 for failed.
class MoveTask : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->position = Vec3(100, 100, 0);
  }
  // Orders are stopped here, while the actor, the chassis and the world they work on still exist.
  void TearDown() override {
    for (const tRef<Order::eOrder>& order : orders_) order->Stop();
  }
  // Sets the owner, which an order needs before its first Update, and keeps a reference in
  // orders_. The plain reference returned therefore stays good until the fixture ends, even when
  // the vector grows.
  template <class T>
  T& Own(tRef<T> order) {
    order->SetOwner(actor_.Get());
    orders_.push_back(order);
    return *order;
  }
  // Time moves on before the order runs. A test that calls Update directly instead runs the order
  // at the present time, as most do for the first quant.
  int32_t Quant(Order::eOrder& order) {
    world_.Advance(50);
    return order.Update();
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
  // Declared last and so destroyed first: the orders are let go before the chassis, the actor and
  // the world.
  std::vector<tRef<Order::eOrder>> orders_;
};

TEST_F(MoveTask, PlansAroundTheBlockAndArrives) {
  chassis_->speed = 20.0f;
  eMoveTask& task = Own(eMoveTask::CreateToPoint(Vec2(700, 700)));
  // The first update only plans: it makes the child move and reports running.
  EXPECT_EQ(task.Update(), 0);
  ASSERT_NE(task.GetChild(), nullptr);
  // The route belongs to the child move, so it is read before the quants below run, as these may
  // end that child.
  const Actor::eRoute& route = static_cast<Order::eMove*>(task.GetChild())->GetRoute();
  // The straight line from (100, 100) to (700, 700) runs through the blocked (500, 500), so the
  // route needs at least one point between its start and its goal.
  ASSERT_GE(route.points.size(), 3u);
  EXPECT_FLOAT_EQ(route.Goal().x, 700.0f);
  for (const Vec3& point : route.points) EXPECT_FALSE(world_.IsPointBlocked(Vec2(point.x, point.y)));
  EXPECT_TRUE(chassis_->driversReserved);
  int32_t result = 0;
  // The limit turns a task that never ends into a failed check of the result instead of a hang.
  for (int quant = 0; quant < 100 && result == 0; ++quant) result = Quant(task);
  EXPECT_EQ(result, 1);
  EXPECT_NEAR(chassis_->position.x, 700.0f, 1e-3f);
  EXPECT_NEAR(chassis_->position.y, 700.0f, 1e-3f);
  EXPECT_FALSE(chassis_->driversReserved) << "released when the task ended";
}

TEST_F(MoveTask, APointInsideTheBlockFailsAtPlanningWithoutAMove) {
  // The start is free and only the goal is blocked, so the task gets as far as one path search and
  // fails in the same update.
  eMoveTask& task = Own(eMoveTask::CreateToPoint(Vec2(500, 500)));
  EXPECT_EQ(task.Update(), 2);
  EXPECT_EQ(world_.pathSearches, 1);
  EXPECT_TRUE(chassis_->moveCommands.empty()) << "no move was made";

  // The goal is now the free point (200, 200), so the failure can come only from the chassis. Each
  // flag is tried alone, which is why drives is set back before usable is cleared.
  chassis_->drives = false;
  EXPECT_EQ(Own(eMoveTask::CreateToPoint(Vec2(200, 200))).Update(), 2) << "a chassis that cannot drive";
  chassis_->drives = true;
  chassis_->usable = false;
  EXPECT_EQ(Own(eMoveTask::CreateToPoint(Vec2(200, 200))).Update(), 2) << "a chassis that is not usable";
}

TEST_F(MoveTask, AUnitOnABlockedSpotGetsTwentyEscapeMovesAndTheNextTryFails) {
  chassis_->position = Vec3(500, 500, 0);
  chassis_->moveAnswers = {6};  // every escape arrives, without moving
  eMoveTask& task = Own(eMoveTask::CreateToPoint(Vec2(700, 700)));
  int32_t result = task.Update();
  // Starts at 1 because the update above was already a quant.
  int quants = 1;
  while (result == 0 && quants < 100) {
    result = Quant(task);
    ++quants;
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(world_.escapeSearches, 20);
  // Quant 1 makes try 1, quant 2 runs that move and makes try 2, and so on to try 20 in quant 20.
  // Quant 21 runs the last move and finds no try left.
  EXPECT_EQ(quants, 21) << "each escape move runs in the quant after its try";
  EXPECT_EQ(world_.pathSearches, 0) << "never planned from a blocked spot";

  // Once out, the tries start again from 0.
  world_.escapeSearches = 0;
  chassis_->position = Vec3(500, 500, 0);
  eMoveTask& freed = Own(eMoveTask::CreateToPoint(Vec2(700, 700)));
  EXPECT_EQ(freed.Update(), 0);
  EXPECT_EQ(freed.GetUnblockTries(), 1);
  // Scripted answers do not move the chassis, so the test itself puts it on a free spot. Within
  // the next quant the task leaves its escape, plans the real move and sets the try count from 1
  // back to 0.
  chassis_->position = Vec3(400, 400, 0);
  chassis_->moveAnswers = {2};
  EXPECT_EQ(Quant(freed), 0);
  EXPECT_EQ(freed.GetStage(), eMoveTask::StageMoving);
  EXPECT_EQ(freed.GetUnblockTries(), 0);
}

TEST_F(MoveTask, AFailedMoveReplansAfterProgressAndFailsWithout) {
  // These are the chassis's answers, not order results: here 2 means running and 0 failed, while
  // an order returns 0 for running and 2 for failed. The last answer repeats.
  chassis_->moveAnswers = {2, 0};  // running, then failed for ever after
  eMoveTask& task = Own(eMoveTask::CreateToPoint(Vec2(300, 100)));
  EXPECT_EQ(task.Update(), 0);  // planned
  EXPECT_EQ(Quant(task), 0);    // the move starts
  // Fifty units from the start count as progress, so the coming failure leads to a second search
  // instead of ending the task.
  chassis_->position = Vec3(150, 100, 0);
  EXPECT_EQ(Quant(task), 0) << "the move failed after progress: planned again";
  EXPECT_EQ(world_.pathSearches, 2);
  EXPECT_EQ(static_cast<Order::eMove*>(task.GetChild())->GetRoute().Start().x, 150.0f) << "from where it got to";
  EXPECT_EQ(Quant(task), 2) << "the new move failed where it began";
  // Still 2: a move that failed on the spot where it began is not planned again.
  EXPECT_EQ(world_.pathSearches, 2);
}

TEST_F(MoveTask, ZeroPointsWarnAndAreUsed) {
  {
    // The inner scope ends this capture before the load below, which gets a capture of its own.
    const CoreTests::eWarnings warnings;
    const tRef<eMoveTask> task = eMoveTask::CreateToPoint(Vec2(0, 0));
    EXPECT_EQ(warnings.Count("Moving to zero bug!"), 1u);
    EXPECT_TRUE(task->GetTask().IsPoint());
    (void)eMoveTask::CreateToPoint(Vec2(0.00002f, 0));
    EXPECT_EQ(warnings.Count("Moving to zero bug!"), 1u) << "0.00002 is not the origin";
  }
  const CoreTests::eWarnings warnings;
  // The class name is read whatever its case: it is all lower case here and mixed in the next
  // test. The zero task is warned about but kept, hence the count of 2.
  const tRef<Order::eComplexOrder> loaded = LoadedQueue("{emovetask 0 0} {emovetask 10 20}");
  EXPECT_EQ(warnings.Count("loaded zero movetask"), 1u);
  ASSERT_EQ(loaded->Count(), 2u);
  EXPECT_EQ(static_cast<eMoveTask*>(loaded->GetChild(1))->GetTask().point.y, 20.0f);
}

TEST_F(MoveTask, OnlyPointTasksAreSaved) {
  const eBoundingCircle2 circle(Vec2(300, 300), 50);
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(eMoveTask::CreateToArea(circle), 0);
  queue->Push(eMoveTask::CreateToPoint(Vec2(12.5f, 40)), 0);
  EXPECT_FALSE(queue->GetChild(0)->IsRegistered());
  EXPECT_TRUE(queue->GetChild(1)->IsRegistered());
  // The area task leaves no trace in the text: the queue of two saves exactly like a queue holding
  // the point task alone.
  EXPECT_EQ(SavedQueue(*queue), SavedQueue(*LoadedQueue("{eMoveTask 12.5 40}")));
  EXPECT_EQ(LoadedQueue(SavedQueue(*queue))->Count(), 1u);

  // The area task plans into the circle.
  chassis_->moveAnswers = {2};
  eMoveTask& into = Own(eMoveTask::CreateToArea(circle));
  EXPECT_EQ(into.Update(), 0);
  ASSERT_NE(into.GetChild(), nullptr);
  const Vec3& goal = static_cast<Order::eMove*>(into.GetChild())->GetRoute().Goal();
  EXPECT_TRUE(circle.Contains2(Vec2(goal.x, goal.y)));
}

TEST_F(MoveTask, AMovementChangeWaitsForTheTypeAndFailsWhenRefused) {
  chassis_->acceptsTypes = false;
  EXPECT_EQ(Own(Order::eMovementChange::Create(2, -1, true)).Update(), 2) << "refused: fails in its first quant";
  // The refused type does not matter when the order is told not to wait: it ends done, and the
  // movement mode 5 is still set.
  EXPECT_EQ(Own(Order::eMovementChange::Create(2, 5, false)).Update(), 1) << "without wait";
  EXPECT_EQ(chassis_->movementMode, 5);

  chassis_->acceptsTypes = true;
  // With a delay of 2 the first two updates report running and the third finds the type in force.
  chassis_->typeDelay = 2;
  Order::eMovementChange& change = Own(Order::eMovementChange::Create(3, -1, true));
  EXPECT_EQ(change.Update(), 0);
  EXPECT_EQ(Quant(change), 0);
  EXPECT_EQ(Quant(change), 1) << "once the chassis moves with the type";
  EXPECT_EQ(Own(Order::eMovementChange::Create(-1, 2, true)).Update(), 1) << "type kept: nothing to wait for";

  // This actor was given no chassis. Its order bypasses Own, which would set actor_ as the owner.
  const tRef<eActor> bare = world_.NewActor();
  const tRef<Order::eMovementChange> shared = Order::eMovementChange::Create(3, 1, true);
  shared->SetOwner(bare.Get());
  EXPECT_EQ(shared->Update(), 1) << "the shared empty chassis";
}

TEST_F(MoveTask, TheRegisteredMovementOrdersReadBackToTheSameBytes) {
  eTarget point;
  point.SetPoint(Vec3(10, 20, 30));
  tRef<Order::eRotate> rotate = Order::eRotate::Create(point, 0.0872665f);
  rotate->SetPrecise(true);
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(rotate, 0);
  queue->Push(eMoveTask::CreateToPoint(Vec2(123.25f, -7.5f)), 0);
  queue->Push(Order::eMovementChange::Create(3, 6, true), 0);
  queue->Push(Order::eWait::Create(1.5f), 0);
  const std::string saved = SavedQueue(*queue);
  // Looked for in the first text because the comparison below cannot notice an order that saving
  // dropped: both texts would lack it alike.
  for (const char* name : {"eRotate", "eMoveTask", "eMovementChange", "eWait"}) {
    EXPECT_NE(saved.find(name), std::string::npos) << name << " in " << saved;
  }
  const tRef<Order::eComplexOrder> loaded = LoadedQueue(saved);
  ASSERT_EQ(loaded->Count(), 4u);
  EXPECT_EQ(SavedQueue(*loaded), saved);
  // The fields are read back one by one, since a field that is neither written nor read would
  // still leave the two texts equal.
  const auto* back = static_cast<Order::eRotate*>(loaded->GetChild(0));
  EXPECT_TRUE(back->IsPrecise());
  EXPECT_FLOAT_EQ(back->GetTolerance(), 0.0872665f);
  EXPECT_EQ(back->GetTarget().GetKind(), eTarget::kPoint);
  EXPECT_FLOAT_EQ(back->GetTarget().GetPoint().z, 30.0f);
}

}  // namespace

}  // namespace MoveTaskTests
