// Turning and following a route on the scripted chassis: the command and
// answer tables, the move's failures, its wait for a place held by another
// unit, the look-ahead checks and the infantry's crowd handling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/move_order.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "core/service.h"
#include "core/tag.h"
#include "order/complex_order.h"

namespace RotateMoveTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;
using Order::eMove;

// Indexed by the chassis' answer, 0 to 7; the value is what the order's Update must return for it.
// The tests below read 2 as failure and 0 as still running, so answer 5 ends an order with a
// failure while answer 2 keeps it going. Only answer 6 gives 1.
constexpr int32_t kAnswerResults[8] = {2, 2, 0, 0, 0, 2, 1, 0};

// A straight route from `from` to `to` for the actor's unit, goal first.
Actor::eRoute Straight(const eActor& actor, const Vec2& from, const Vec2& to) {
  // The points must be set before the cost, which is measured from them. The pather unit comes
  // from the bound pathfinding calls; a route without one makes the move fail, as a test below
  // checks.
  Actor::eRoute route;
  route.points = {Vec3(to.x, to.y, 0), Vec3(from.x, from.y, 0)};
  route.found = true;
  route.cost = route.Length();
  route.unit = Actor::PathfindingCalls().makeUnit(actor, 0);
  return route;
}

// Each test starts with one unit on a scripted chassis at (100, 100). A test sets the chassis'
// answers and state, runs an order's Update, then reads back the commands and the state the
// chassis recorded.
class Movement : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->position = Vec3(100, 100, 0);
  }
  // Sets the owner before the first Update and keeps a counted reference, so the plain reference
  // returned stays valid until the test ends. It fits only orders of actor_; an order for another
  // unit needs its own owner and its own Stop.
  template <class T>
  T& Own(tRef<T> order) {
    order->SetOwner(actor_.Get());
    orders_.push_back(order);
    return *order;
  }
  // One quant: time goes on, then the order's update.
  int32_t Quant(Order::eOrder& order) {
    // The clock moves 50 ms before the update. A test that calls Update directly runs the order at
    // the current time instead, which is how first updates are made here.
    world_.Advance(50);
    return order.Update();
  }
  void TearDown() override {
    // Orders are stopped while the unit, its chassis and the world still exist, including those a
    // test left running or had already stopped.
    for (const tRef<Order::eOrder>& order : orders_) order->Stop();
  }

  // Declared first so that it is destroyed last: members go in reverse order, so the orders, the
  // chassis and the actor are released while the world is still there.
  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<Order::eOrder>> orders_;
};

TEST_F(Movement, RotateAndMoveShareTheChassisTables) {
  eTarget target;
  target.SetPoint(Vec3(0, 0, 0));
  for (int32_t answer = 0; answer < 8; ++answer) {
    // The script is replaced for each answer and a new order is made each time, because an order
    // that has ended cannot show the next answer's result.
    chassis_->rotateAnswers = {answer};
    Order::eRotate& rotate = Own(Order::eRotate::Create(target, 0.0872665f));
    EXPECT_EQ(rotate.Update(), kAnswerResults[answer]) << "rotate, answer " << answer;

    chassis_->moveAnswers = {answer};
    eMove& move = Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(200, 100)), 0));
    EXPECT_EQ(move.Update(), kAnswerResults[answer]) << "move, answer " << answer;
  }
  // The commands of the phases: start, continue, stop.
  chassis_->rotateCommands.clear();
  // Answer 2 keeps the order running, so the start, one further quant and the stop each leave one
  // command: 0, then 3, then 1.
  chassis_->rotateAnswers = {2};
  Order::eRotate& rotate = Own(Order::eRotate::Create(target, 0.0f));
  EXPECT_EQ(rotate.Update(), 0);
  EXPECT_EQ(chassis_->movementState, 1) << "rotating";
  EXPECT_EQ(Quant(rotate), 0);
  rotate.Stop();
  EXPECT_EQ(chassis_->rotateCommands, (std::vector<int32_t>{0, 3, 1}));
  EXPECT_EQ(chassis_->movementState, 0);

  // The list still holds the commands of the eight moves above, so it is emptied before the
  // sequence is compared.
  chassis_->moveCommands.clear();
  chassis_->moveAnswers = {2};
  eMove& move = Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(200, 100)), 0));
  EXPECT_EQ(move.Update(), 0);
  EXPECT_EQ(chassis_->movementState, 2) << "following";
  EXPECT_TRUE(chassis_->driversReserved);
  EXPECT_EQ(Quant(move), 0);
  move.Stop();
  EXPECT_EQ(chassis_->moveCommands, (std::vector<int32_t>{0, 3, 1}));
  EXPECT_EQ(chassis_->movementState, 0);
  EXPECT_FALSE(chassis_->driversReserved);
  EXPECT_TRUE(chassis_->obstacle) << "a pather obstacle again";
}

TEST_F(Movement, AMoveFailsOnASecondStartABadRouteOrNoLocomotionPath) {
  chassis_->moveAnswers = {2};
  eMove& once = Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(200, 100)), 0));
  EXPECT_EQ(once.Update(), 0);
  // The chassis would still answer 2, which means go on, so the failure of the next Update comes
  // from the move itself.
  once.Stop();
  EXPECT_EQ(once.Update(), 2) << "a move runs once";

  Actor::eRoute single = Straight(*actor_, Vec2(100, 100), Vec2(200, 100));
  // The route is stored goal first, so this drops the start and leaves the goal alone.
  single.points.pop_back();
  EXPECT_EQ(Own(eMove::Create(single, 0)).Update(), 2) << "one point";
  Actor::eRoute unitless = Straight(*actor_, Vec2(100, 100), Vec2(200, 100));
  unitless.unit = Actor::ePatherUnit();
  EXPECT_EQ(Own(eMove::Create(unitless, 0)).Update(), 2) << "no pather unit";

  chassis_->buildsPath = false;
  // Cleared so that the comparison below sees this move's commands only; a start command 0 in the
  // list would mean that the chassis had been set going without a path.
  chassis_->moveCommands.clear();
  EXPECT_EQ(Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(200, 100)), 0)).Update(), 2);
  EXPECT_EQ(chassis_->moveCommands, std::vector<int32_t>{1}) << "only the stop reached the chassis";
  EXPECT_FALSE(chassis_->driversReserved);
}

TEST_F(Movement, AHeldPlaceStopsThenWaitsAsAnObstacleUntilFree) {
  chassis_->moveAnswers = {2};
  chassis_->occupancy = 1;
  eMove& move = Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(400, 100)), 0));
  EXPECT_EQ(move.Update(), 0);  // t = 1000
  EXPECT_EQ(chassis_->movementState, 3) << "stopping";
  // Any motion left keeps the move in state 3. Only the quant after this is cleared may take it on
  // to state 4.
  chassis_->motion = 0x10;
  EXPECT_EQ(Quant(move), 0);
  EXPECT_EQ(chassis_->movementState, 3) << "still moving";
  chassis_->motion = 0;
  EXPECT_EQ(Quant(move), 0);  // t = 1100: stopped
  EXPECT_EQ(chassis_->movementState, 4) << "waiting";
  EXPECT_TRUE(chassis_->obstacle);
  const size_t inserts = static_cast<size_t>(chassis_->trackInserts);
  EXPECT_GE(inserts, 2u) << "the track at the refresh and at the stop";
  // The place is freed at once, so from here on only the time since the stop keeps the move
  // waiting.
  chassis_->occupancy = 0;
  // The stop was at t = 1100, so these six quants are 50 to 300 ms after it. At t = 1400 exactly
  // 300 ms have passed and the move still waits: the limit must be exceeded, not just reached.
  for (int t = 1150; t <= 1400; t += 50) {
    EXPECT_EQ(Quant(move), 0);
    EXPECT_EQ(chassis_->movementState, 4) << "t = " << t << ": not more than 300 ms after the stop";
  }
  EXPECT_EQ(Quant(move), 0);  // t = 1450: 350 ms
  EXPECT_EQ(chassis_->movementState, 2) << "following again";
  EXPECT_FALSE(chassis_->obstacle);
  EXPECT_EQ(chassis_->moveCommands.back(), 2) << "held while waiting";

  // With bit 0 of the wait bits a held place does not stop the move.
  chassis_->options = 0x8;
  chassis_->occupancy = 1;
  // The first move left the state at 2, the very value expected below. Without this reset the
  // check would pass even if the new move never set it.
  chassis_->movementState = 0;
  eMove& keeps = Own(eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(400, 100)), 0));
  EXPECT_EQ(keeps.Update(), 0);
  EXPECT_EQ(chassis_->movementState, 2);
}

TEST_F(Movement, BlockedWaysFailTheMove) {
  chassis_->moveAnswers = {2};
  // Each row sets the chassis and the route for one first Update: result 2 means the move failed,
  // 0 that it started. The last four rows vary the distance, the profile and the flags around a
  // blocked goal: from x = 400 to 488 is 88, within 140, while from 338 it is 150.
  struct eCase {
    const char* what;
    int32_t occupancy;
    int32_t ahead;
    Vec2 from;
    Vec2 to;
    uint32_t profile;
    int32_t flags;
    int32_t result;
  };
  // The block covers 448 to 576; its cell (30, 30) is at 488.
  const eCase cases[] = {
      {"hard block", 2, 0, Vec2(100, 100), Vec2(400, 100), 4, 0, 2},
      {"blocked ahead (1)", 0, 1, Vec2(100, 100), Vec2(400, 100), 4, 0, 2},
      {"blocked ahead (2)", 0, 2, Vec2(100, 100), Vec2(400, 100), 4, 0, 2},
      {"direct moves skip the look-ahead", 0, 2, Vec2(100, 100), Vec2(400, 100), 4, eMove::MoveDirect, 0},
      {"end blocked within 140", 0, 0, Vec2(400, 488), Vec2(488, 488), 4, 0, 2},
      {"end blocked, 150 away", 0, 0, Vec2(338, 488), Vec2(488, 488), 4, 0, 0},
      {"end blocked, not infantry", 0, 0, Vec2(400, 488), Vec2(488, 488), 0, 0, 0},
      {"end blocked, end check skipped", 0, 0, Vec2(400, 488), Vec2(488, 488), 4, eMove::MoveNoLookAhead, 0},
  };
  for (const eCase& c : cases) {
    chassis_->occupancy = c.occupancy;
    chassis_->pathAhead = c.ahead;
    chassis_->profile = c.profile;
    // Cleared for each row, since moves that started in earlier rows are not stopped until
    // TearDown.
    chassis_->movementState = 0;
    EXPECT_EQ(Own(eMove::Create(Straight(*actor_, c.from, c.to), c.flags)).Update(), c.result) << c.what;
  }
}

TEST_F(Movement, QueryKindTwoHandsOutTheRouteDataAndKindThreeCountsMoves) {
  chassis_->moveAnswers = {2};
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  // Only the queue is given an owner here, and the move is not in orders_, so the queue must be
  // stopped by hand at the end.
  queue->SetOwner(actor_.Get());
  const tRef<eMove> move = eMove::Create(Straight(*actor_, Vec2(100, 100), Vec2(200, 100)), 0);
  queue->Push(move, 0);
  queue->Update();
  Order::eOrderQuery routeData;
  routeData.kind = 2;
  ASSERT_TRUE(queue->Query(routeData));
  // The words carry addresses, not copies. Comparing them with the move's own getters proves that
  // the caller sees the live route, cursor and offset, which are therefore valid only while the
  // move exists.
  EXPECT_EQ(reinterpret_cast<const Actor::eRoute*>(routeData.words[0]), &move->GetRoute());
  EXPECT_EQ(reinterpret_cast<const Actor::eRouteCursor*>(routeData.words[1]), &move->GetCursor());
  EXPECT_EQ(reinterpret_cast<const Vec2*>(routeData.words[2]), &move->GetSideOffset());
  Order::eOrderQuery counted;
  counted.kind = 3;
  // A count query returns false although it has been counted: the move adds itself to words[0] and
  // leaves the query unanswered, so the result must not be read as "no moves".
  EXPECT_FALSE(queue->Query(counted));
  EXPECT_EQ(counted.words[0], 1);
  EXPECT_EQ(move->DumpText(), "[eMove] (200, 100)");
  queue->Stop();
}

// Two infantry units walking into each other on one line.
TEST_F(Movement, InfantryWalkingIntoEachOtherStayNearTheirRoutes) {
  tRef<eActor> other = world_.NewHuman();
  tRef<eScriptedChassis> otherChassis = world_.GiveChassis(*other);
  for (eScriptedChassis* c : {chassis_.Get(), otherChassis.Get()}) {
    c->speed = 3.0f;
    c->profileRadii[0] = 6.0f;
    c->profileRadii[1] = 8.0f;
  }
  world_.Place(*actor_, Vec3(200, 300, 0));
  // The two lines lie half a unit apart, far less than the radii of 6 and 8, so the units cannot
  // pass without pushing each other aside.
  world_.Place(*other, Vec3(400, 300.5f, 0));
  eMove& mine = Own(eMove::Create(Straight(*actor_, Vec2(200, 300), Vec2(400, 300)), 0));
  // Not made through Own, which would give it actor_ as its owner.
  tRef<eMove> theirs = eMove::Create(Straight(*other, Vec2(400, 300.5f), Vec2(200, 300.5f)), 0);
  theirs->SetOwner(other.Get());
  float widest = 0.0f;
  Vec2 last[2];
  for (int quant = 0; quant < 80; ++quant) {
    // One step of the clock serves both moves. Calling Quant for each would advance the time twice
    // per round.
    world_.Advance(50);
    mine.Update();
    theirs->Update();
    const eMove* moves[2] = {&mine, theirs.Get()};
    for (int i = 0; i < 2; ++i) {
      const Vec2& offset = moves[i]->GetSideOffset();
      const float length = std::sqrt(offset.LengthSquared());
      EXPECT_LE(length, 24.0f + 1e-3f);
      widest = std::max(widest, length);
      const float dx = offset.x - last[i].x;
      const float dy = offset.y - last[i].y;
      // The change since the previous quant is measured as a vector, so a swing from one side to
      // the other counts in full even if the offset's length stays the same.
      EXPECT_LE(std::sqrt(dx * dx + dy * dy), 4.0f + 1e-3f) << "a push of at most 4 a quant, quant " << quant;
      last[i] = offset;
    }
    EXPECT_LE(std::fabs(chassis_->position.y - 300.0f), 24.0f + 1e-3f);
    EXPECT_LE(std::fabs(otherChassis->position.y - 300.5f), 24.0f + 1e-3f);
  }
  EXPECT_GT(widest, 1.0f) << "they pushed each other aside";
  // Getting from 200 past 390 in 80 quants takes about 2.4 units a quant on average, at a speed of
  // 3, so the units may lose only little time to each other.
  EXPECT_GT(chassis_->position.x, 390.0f) << "and walked on past each other";
  EXPECT_LT(otherChassis->position.x, 210.0f);
  theirs->Stop();
  mine.Stop();
  other.Reset();
}

// An idle neighbour beside the way is asked to step aside, to the side the
// walker's side vector points to, and moved there.
TEST_F(Movement, AnIdleNeighbourStepsAsideByTheSideVectorsSign) {
  const ActorTests::eFsmFixtures fixtures;
  // A machine of one state that leads back to itself, so the neighbour stands idle. Both requests
  // are declared because the test looks up both, the one asked for and the one that must stay
  // inactive.
  const tRef<eActor> prototype = ActorTests::ReadDescription(R"({actor
      {Fsm "test"
        {state "stand" {tag "stand"} {to "stand"}}
        {start "stand"}
        {request "step-aside-left"}
        {request "step-aside-right"}}})");
  chassis_->speed = 2.0f;
  world_.Place(*actor_, Vec3(280, 300, 0));
  struct eCase {
    float y;
    const char* asked;
    const char* notAsked;
    // The neighbour's shift along y; the walker's offset has the opposite sign. Since sqrt(1 / 12)
    // is about 0.289, a shift of 1 leaves the walker an offset of about -0.711, and a shift of -1
    // one of about 0.711.
    float movedBy;
  };
  for (const eCase& c : {eCase{305.0f, "step-aside-left", "step-aside-right", 1.0f},
                         eCase{295.0f, "step-aside-right", "step-aside-left", -1.0f}}) {
    tRef<eActor> neighbour = world_.NewHuman(false);
    neighbour->CopyFrom(*prototype, eResource::CopyFlag);
    // The copy is taken from a prototype, so the prototype state is cleared before Refresh; the
    // check after it makes sure that the neighbour has a real machine before its requests are
    // looked up.
    neighbour->SetState(eEntity::StatePrototype, false);
    neighbour->Refresh();
    ASSERT_TRUE(neighbour->HasRealFsm());
    tRef<eScriptedChassis> standing = world_.GiveChassis(*neighbour);
    world_.Place(*neighbour, Vec3(290, c.y, 0));
    // The walker is put back at its start for each case, so that the neighbour is again 10 units
    // ahead and 5 to the side.
    world_.Place(*actor_, Vec3(280, 300, 0));
    chassis_->movementState = 0;
    eMove& move = Own(eMove::Create(Straight(*actor_, Vec2(280, 300), Vec2(400, 300)), 0));
    EXPECT_EQ(move.Update(), 0);
    const Actor::Fsm::eRequest* asked = neighbour->GetFsm()->FindRequest(eTag(c.asked));
    const Actor::Fsm::eRequest* notAsked = neighbour->GetFsm()->FindRequest(eTag(c.notAsked));
    ASSERT_TRUE(asked && notAsked);
    EXPECT_TRUE(asked->active) << c.asked;
    EXPECT_EQ(asked->kind, 2);
    EXPECT_FALSE(notAsked->active) << c.notAsked;
    EXPECT_NEAR(standing->position.y, c.y + c.movedBy, 1e-4f) << "moved one unit aside (0.02 x 50 ms)";
    // The side vector taken off, then relaxed by sqrt(1 / 12) of its unit.
    EXPECT_NEAR(move.GetSideOffset().y, -c.movedBy * (1.0f - std::sqrt(1.0f / 12.0f)), 1e-4f)
        << "the walker's offset the other way";
    move.Stop();
    // Taken out of the world before the next case, which must meet one neighbour only, on the
    // other side.
    neighbour->Remove(1);
    neighbour.Reset();
  }
}

// A neighbour whose machine knows no step-aside request is only moved: an
// unknown request would be a fatal error.
TEST_F(Movement, ANeighbourWithoutStepAsideRequestsIsOnlyMovedAside) {
  // The only request declared is "stand", so a lookup of either step-aside request finds nothing
  // in this machine.
  const tRef<eActor> prototype = ActorTests::ReadDescription(R"({actor
      {Fsm "test" {state "stand" {tag "stand"} {to "stand"}} {start "stand"} {request "stand"}}})");
  chassis_->speed = 2.0f;
  tRef<eActor> neighbour = world_.NewHuman(false);
  neighbour->CopyFrom(*prototype, eResource::CopyFlag);
  neighbour->SetState(eEntity::StatePrototype, false);
  neighbour->Refresh();
  ASSERT_TRUE(neighbour->HasRealFsm());
  tRef<eScriptedChassis> standing = world_.GiveChassis(*neighbour);
  world_.Place(*neighbour, Vec3(290, 305, 0));
  world_.Place(*actor_, Vec3(280, 300, 0));
  eMove& move = Own(eMove::Create(Straight(*actor_, Vec2(280, 300), Vec2(400, 300)), 0));
  EXPECT_EQ(move.Update(), 0);
  // The same step of one unit, 305 to 306, as for a neighbour that knows the requests: the shift
  // does not depend on the request.
  EXPECT_NEAR(standing->position.y, 306.0f, 1e-4f);
  move.Stop();
  neighbour.Reset();
}

// Without the locomotion bound nothing turns or moves a unit, and no order
// pretends to have arrived: the turn and the move fail. Bound, an actor
// without a chassis is refused with a warning.
TEST(MovementWithoutChassis, TheUnboundLocomotionFailsOrdersAndTheBoundOneRefusesAnActorWithoutOne) {
  eFakeWorld world;
  const tRef<eActor> actor = world.NewHuman();
  eTarget target;
  target.SetPoint(Vec3(0, 0, 0));
  std::vector<tRef<Order::eOrder>> orders;
  // Keeps each order alive until the loop at the end stops it, and returns the result of its first
  // and only Update.
  const auto run = [&](tRef<Order::eOrder> order) {
    order->SetOwner(actor.Get());
    orders.push_back(order);
    return order->Update();
  };
  // The list hands out pointers to const services, hence the cast. This undoes the bindings while
  // the actor lives on, so both orders must fail for want of any locomotion.
  for (const Core::eServiceBase* call : Actor::ChassisCalls().Services()) const_cast<Core::eServiceBase*>(call)->Unbind();
  EXPECT_EQ(run(Order::eRotate::Create(target, 0.1f)), 2);
  EXPECT_EQ(run(eMove::Create(Straight(*actor, Vec2(100, 100), Vec2(200, 100)), 0)), 2);

  // Setting up a second world binds the calls again. The actor is still the first world's and was
  // never given a chassis, so the same result 2 now has the other cause.
  eFakeWorld bound;
  EXPECT_EQ(run(Order::eRotate::Create(target, 0.1f)), 2);
  EXPECT_EQ(run(eMove::Create(Straight(*actor, Vec2(100, 100), Vec2(200, 100)), 0)), 2);
  for (const tRef<Order::eOrder>& order : orders) order->Stop();
}

}  // namespace

}  // namespace RotateMoveTests
