// Smooth moves through three waypoints, and the actor's walk along a route
// of built waypoints: the orders it hands out, arrival commands, skip move
// and unreachable waypoints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/move_order.h"
#include "actor/move_smooth.h"
#include "actor/move_task.h"
#include "actor/tests/fake_world.h"
#include "actor/wait_order.h"
#include "actor/waypoint_follower.h"
#include "mission/helpers.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "scene/id_registries.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"

namespace MoveSmoothTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

// Checks walking by waypoints at two levels. SmoothMove steps a single order against a scripted
// chassis and watches the cursor of its child move. WaypointRoute does not step the orders it
// receives: it sets the chassis position by hand and asks the follower for the next order, which
// judges arrival from that position. Arrivals show up in the shared command log, and the length of
// a wait depends on the game's random generator, so the tests read both.
class SmoothMove : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->position = Vec3(100, 100, 0);
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
};

TEST_F(SmoothMove, EndsAsSoonAsTheCursorReachesTheLastSegmentOfTheFirstLeg) {
  chassis_->speed = 10.0f;
  const tRef<Order::eMoveSmooth> smooth =
      Order::eMoveSmooth::Create(Vec2(200, 104), Vec2(300, 104), Vec2(300, 200));
  smooth->SetOwner(actor_.Get());
  // Zero means still running; this first Update already builds the route and starts the child move
  // that the test reads next.
  EXPECT_EQ(smooth->Update(), 0);
  ASSERT_NE(smooth->GetChild(), nullptr);
  const auto* move = static_cast<const Order::eMove*>(smooth->GetChild());
  // A copy, so the points stay readable after the child move has been stopped.
  const Actor::eRoute route = move->GetRoute();
  // The legs join: C first, B and A once each, the start last.
  EXPECT_FLOAT_EQ(route.Goal().x, 300.0f);
  EXPECT_FLOAT_EQ(route.Goal().y, 200.0f);
  int as = 0;
  int bs = 0;
  // Neighbouring legs share an end point. Counting exact matches shows that the joint is kept once
  // and not entered by both legs.
  for (const Vec3& p : route.points) {
    as += p.x == 200.0f && p.y == 104.0f;
    bs += p.x == 300.0f && p.y == 104.0f;
  }
  EXPECT_EQ(as, 1);
  EXPECT_EQ(bs, 1);
  EXPECT_EQ(route.Start().x, 100.0f);
  // The first leg: (100, 100) to (200, 104) over the grid's cell centres.
  const int32_t last = smooth->GetLastSegment();
  // At least one segment must lie before the limit, or the order could end without any walking.
  EXPECT_GE(last, 1);

  int32_t result = 0;
  int32_t segmentAtEnd = -1;
  for (int quant = 0; quant < 40 && result == 0; ++quant) {
    world_.Advance(50);
    // Read before Update, because the order may stop and release its child there. The loop ends on
    // any result other than 0, so the move is not touched after that.
    const int32_t before = move->GetCursor().segment;
    EXPECT_LT(before, last) << "still before A";
    result = smooth->Update();
    if (result != 0) segmentAtEnd = before;
  }
  EXPECT_EQ(result, 1);
  // The last reading before the end is still below the limit, so the cursor crossed it and the
  // order ended within the same Update.
  EXPECT_LT(segmentAtEnd, last) << "ended in the quant the cursor got there";
  EXPECT_NEAR(chassis_->position.x, 200.0f, 10.0f) << "just past A";
  EXPECT_EQ(smooth->GetChild(), nullptr) << "the move is stopped with it";
}

TEST_F(SmoothMove, FailsWithoutAUsableChassisOrAWayToA) {
  chassis_->usable = false;
  const tRef<Order::eMoveSmooth> unusable = Order::eMoveSmooth::Create(Vec2(200, 100), Vec2(300, 100), Vec2(400, 100));
  unusable->SetOwner(actor_.Get());
  // Two is the failed result, given on the first Update without any attempt to walk.
  EXPECT_EQ(unusable->Update(), 2);
  chassis_->usable = true;
  // A itself lies inside the obstacle block, so there is no first leg and nothing to shorten the
  // route to.
  const tRef<Order::eMoveSmooth> blocked = Order::eMoveSmooth::Create(Vec2(500, 500), Vec2(300, 100), Vec2(400, 100));
  blocked->SetOwner(actor_.Get());
  EXPECT_EQ(blocked->Update(), 2);
  // A later leg that cannot be found ends the route at the point before.
  chassis_->moveAnswers = {2};
  // Only B is blocked here. The route stops at A and C is not tried, although C lies on open
  // ground.
  const tRef<Order::eMoveSmooth> shortened =
      Order::eMoveSmooth::Create(Vec2(200, 104), Vec2(500, 500), Vec2(300, 100));
  shortened->SetOwner(actor_.Get());
  EXPECT_EQ(shortened->Update(), 0);
  const Vec3& goal = static_cast<const Order::eMove*>(shortened->GetChild())->GetRoute().Goal();
  EXPECT_FLOAT_EQ(goal.x, 200.0f);
  // The order is still running, so it is stopped by hand before the world goes away.
  shortened->Stop();
}

// --- The waypoint route ------------------------------------------------------------------

class WaypointRoute : public testing::Test {
 protected:
  // The world event and the territory come before the actor and the waypoints, and TearDown undoes
  // them from the other end.
  void SetUp() override {
    eEvent setup;
    setup.id = Scene::kEventWorldSetup;
    eEvent::Send(setup);
    Scene::CreateTerritory();
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    // 50 units short of a, whose radius is 10, so the route begins with no waypoint reached.
    chassis_->position = Vec3(50, 100, 0);
    // a - b - c - d, each running "test_log" with its number on arrival;
    // x lies inside the obstacle block and leads to y; p and q make a ring.
    MissionTests::LoadHelperBlock(R"({waypoints
        {"a" {position 100 100 0} {radius 10} {transition "b"} {commands {test_log {value 1}}}}
        {"b" {position 300 100 0} {radius 10} {transition "c"} {commands {test_log {value 2}}}}
        {"c" {position 300 300 0} {radius 10} {transition "d"} {commands {test_log {value 3}}}}
        {"d" {position 100 300 0} {radius 10} {commands {test_log {value 4}}}}
        {"x" {position 500 500 0} {radius 10} {transition "y"} {commands {test_log {value 5}}}}
        {"y" {position 700 700 0} {radius 10} {commands {test_log {value 6}}}}
        {"p" {position 100 700 0} {radius 10} {transition "q"} {commands {test_log {value 7}}}}
        {"q" {position 200 700 0} {radius 10} {transition "p"} {commands {test_log {value 8}}}}})");
  }
  void TearDown() override {
    // The route is reached through the actor, so it has to be cleared before the actor is
    // released.
    route().Clear();
    actor_.Reset();
    chassis_.Reset();
    eEvent destroying;
    destroying.id = Helper::kEventDestroying;
    eEvent::Send(destroying);
    Scene::ReleaseTerritory();
    eEvent destroyed;
    destroyed.id = Scene::kEventWorldDestroyed;
    eEvent::Send(destroyed);
  }
  Actor::eWaypointFollower& route() { return actor_->GetBrain()->GetRoute(); }
  // The values come in the order the commands ran, which makes the log a record of the arrivals.
  std::vector<int32_t> Logged() const {
    std::vector<int32_t> values;
    for (const MissionTests::eLogged& entry : MissionTests::CommandLog()) values.push_back(entry.value);
    return values;
  }

  eFakeWorld world_;
  const MissionTests::eTestCommands commands_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
};

TEST_F(WaypointRoute, GivesAMoveTaskForOnePointAndSmoothMovesForTwoAndThree) {
  route().Start(Helper::eRemapableId("a"), actor_.Get(), false);
  const tRef<Order::eOrder> first = route().NextOrder(*actor_);
  ASSERT_TRUE(first);
  ASSERT_STREQ(first->GetClassName(), "eMoveSmooth");
  const auto* three = static_cast<const Order::eMoveSmooth*>(first.Get());
  EXPECT_EQ(three->GetA().x, 100.0f);
  EXPECT_EQ(three->GetB().x, 300.0f);
  EXPECT_EQ(three->GetC().y, 300.0f) << "a, b and c";
  // The actor still stands at (50, 100), so the follower takes the first order as a failed try and
  // hands out a wait.
  const tRef<Order::eOrder> waiting = route().NextOrder(*actor_);
  ASSERT_TRUE(waiting);
  EXPECT_STREQ(waiting->GetClassName(), "eWait") << "not there, not moved";
  EXPECT_EQ(route().tries, 1);

  struct eStop {
    Vec3 at;
    const char* kind;
    // The expected x of the order's points; a move task has a single point and uses only aX.
    float aX, bX, cX;
  };
  const eStop stops[] = {
      {Vec3(102, 100, 0), "eMoveSmooth", 300, 300, 100},  // at a: b, c, d
      {Vec3(300, 95, 0), "eMoveSmooth", 300, 100, 100},   // at b: c and d, d twice
      {Vec3(300, 300, 0), "eMoveTask", 100, 0, 0},        // at c: d alone
  };
  // The stops must stay in route order, since each call goes on from the waypoint the last one
  // left. Standing at (300, 95) is 5 units from b and within its radius of 10, so an exact hit is
  // not needed. With two waypoints left, the last one fills the third place of the smooth move.
  for (const eStop& stop : stops) {
    chassis_->position = stop.at;
    const tRef<Order::eOrder> next = route().NextOrder(*actor_);
    ASSERT_TRUE(next);
    ASSERT_STREQ(next->GetClassName(), stop.kind);
    if (std::string(stop.kind) == "eMoveTask") {
      EXPECT_EQ(static_cast<const Order::eMoveTask*>(next.Get())->GetTask().point.x, stop.aX);
    } else {
      const auto* smooth = static_cast<const Order::eMoveSmooth*>(next.Get());
      EXPECT_EQ(smooth->GetA().x, stop.aX);
      EXPECT_EQ(smooth->GetB().x, stop.bX);
      EXPECT_EQ(smooth->GetC().x, stop.cX);
    }
  }
  // d has no transition, so arriving there runs its commands and leaves no order to give.
  chassis_->position = Vec3(100, 300, 0);
  EXPECT_FALSE(route().NextOrder(*actor_)) << "d reached: the route's end";
  EXPECT_EQ(Logged(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(MissionTests::CommandLog().back().context.actor, actor_.Get());
}

TEST_F(WaypointRoute, SkipMoveRunsEveryWaypointsCommandsInTurnWithoutMoving) {
  route().Start(Helper::eRemapableId("a"), actor_.Get(), true);
  // One call walks the whole chain, running the commands of all four waypoints, and returns
  // nothing because no move is wanted.
  EXPECT_FALSE(route().NextOrder(*actor_));
  EXPECT_EQ(Logged(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(chassis_->position.x, 50.0f);

  // A ring ends the call when it comes round; the next call goes on.
  MissionTests::CommandLog().clear();
  route().Clear();
  route().Start(Helper::eRemapableId("p"), actor_.Get(), true);
  // The call stops when p comes up a second time; without that, a ring would keep it looping for
  // good. The place in the route is kept, so the next call starts at p again.
  EXPECT_FALSE(route().NextOrder(*actor_));
  EXPECT_EQ(Logged(), (std::vector<int32_t>{7, 8}));
  EXPECT_FALSE(route().NextOrder(*actor_));
  EXPECT_EQ(Logged(), (std::vector<int32_t>{7, 8, 7, 8}));
}

TEST_F(WaypointRoute, AnUnreachableWaypointGivesGrowingWaitsThenIsPassedOver) {
  route().Start(Helper::eRemapableId("x"), actor_.Get(), false);
  // The first order is given without a test of whether x can be reached; that only shows when the
  // next call finds the actor not there.
  const tRef<Order::eOrder> task = route().NextOrder(*actor_);
  ASSERT_TRUE(task);
  EXPECT_STREQ(task->GetClassName(), "eMoveSmooth") << "x and y";
  // A copy taken just before the waits gives the same numbers as the game's generator without
  // drawing from it.
  eRandom reference = Core::g_GameRandom;
  const CoreTests::eWarnings warnings;
  for (int tries = 1; tries <= 5; ++tries) {
    const tRef<Order::eOrder> wait = route().NextOrder(*actor_);
    ASSERT_TRUE(wait);
    ASSERT_STREQ(wait->GetClassName(), "eWait") << "try " << tries;
    // Dividing by 2 to the 24th brings the draw into 0 to 1, and v into -0.5 to 0.5. The first
    // wait is thus 1.5 s times 0.5 to 1.5, or 750 to 2250 ms, and the second 1125 to 3375 ms.
    const float v = static_cast<float>(reference.Next()) * (1.0f / 16777216.0f) - 0.5f;
    const float seconds = std::pow(1.5f, static_cast<float>(tries)) * (1.0f + v);
    const int32_t ms = static_cast<const Order::eWait*>(wait.Get())->GetDuration();
    EXPECT_EQ(ms, static_cast<int32_t>(seconds * 1000.0f)) << "try " << tries;
    EXPECT_GE(ms, static_cast<int32_t>(750.0f * std::pow(1.5f, static_cast<float>(tries - 1))));
    // The cast cuts off the fraction, so one is added to let the topmost whole value pass: for try
    // 4 the bound is 7593.75, and 7593 must still be allowed.
    EXPECT_LT(ms, static_cast<int32_t>(2250.0f * std::pow(1.5f, static_cast<float>(tries - 1))) + 1);
  }
  // Equal counts mean one draw for each wait and none besides; an extra draw would shift all later
  // random results of the game.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), reference.GetCount());
  // After five waits the sixth call gives x up with one warning and goes on to y, which stands
  // alone and so gets a plain move task.
  const tRef<Order::eOrder> onward = route().NextOrder(*actor_);
  EXPECT_EQ(warnings.Count("cannot move to waypoint x"), 1u);
  EXPECT_EQ(warnings.Count("Actor "), 1u);
  ASSERT_TRUE(onward);
  EXPECT_STREQ(onward->GetClassName(), "eMoveTask");
  EXPECT_EQ(static_cast<const Order::eMoveTask*>(onward.Get())->GetTask().point.x, 700.0f) << "y";
  EXPECT_TRUE(Logged().empty()) << "x's commands never ran";
  // The count starts afresh for y, so the failed tries at x do not lengthen its waits.
  EXPECT_EQ(route().tries, 0);
}

}  // namespace

}  // namespace MoveSmoothTests
