// The hand-to-hand fight: the approach to the blow's distance, the strike's
// timing by the variant's delay and the agility, what fails a strike, a
// finished target, a target on the move, a fight against oneself or by no
// human, and the choice of a target near a point (the saved target: the
// order round-trip test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/fight_order.h"
#include "actor/fsm.h"
#include "actor/play_animation_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "bone/animation_system.h"
#include "actor/tests/fight_fixture.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/c_rigid_body.h"
#include "order/order.h"
#include "testsupport/core/state_guards.h"

namespace FightTests {

namespace {

using Order::eFight;
using Order::eOrder;

// Builds fights and reads them from outside: the type of the child order tells whether the fight
// is walking up or playing its blow, and the recorded calls tell what was chosen and what landed.
class Fight : public ActorTests::eFightFixture {
 protected:
  // SetOwner may turn the attacker down, in which case the fight comes back without an owner.
  tRef<eFight> Against(eActor& attacker, eActor& target) {
    tRef<eFight> fight = eFight::Create(&target);
    fight->SetOwner(&attacker);
    return fight;
  }
  static float StopDistance(const eFight& fight) {
    // Any other child, or none, gives -1, which matches no expected distance, so a fight that is
    // not walking up cannot pass a distance check by chance.
    const auto* bind = dynamic_cast<const Order::eBindTight*>(fight.GetChild());
    return bind ? bind->GetStopDistance() : -1.0f;
  }
  // Quants until the fight plays its blow (at most 20).
  void RunToStrike(eFight& fight) {
    // The ASSERT macros return from the function they stand in, so this helper has to return void.
    // Its callers place the two 10 units apart, inside the 29 of the default class 1, so the
    // standing chassis need not walk.
    for (int i = 0; i < 20 && fight.GetStage() != eFight::StageStrike; ++i) ASSERT_EQ(Quant(fight), eOrder::Running);
    ASSERT_EQ(fight.GetStage(), eFight::StageStrike);
    ASSERT_NE(dynamic_cast<const Order::ePlayAnimation*>(fight.GetChild()), nullptr);
  }
  size_t Hits() const {
    size_t hits = 0;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the comparison adds 0 or 1.
    for (const std::string& call : calls) hits += call.rfind("hit ", 0) == 0;
    return hits;
  }
};

TEST_F(Fight, AStillTargetIsApproachedToItsBlowsClassDistance) {
  const struct {
    int32_t blowClass;
    float distance;
  } cases[] = {{0, 17.0f}, {1, 29.0f}, {2, 35.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blowClass);
    blowClass = c.blowClass;
    eActor& attacker = Fighter(Vec3(100, 100, 0));
    eActor& target = Fighter(Vec3(300, 100, 0));
    static_cast<ActorTests::eScriptedChassis*>(attacker.GetChassis())->speed = 20.0f;
    const tRef<eFight> fight = Against(attacker, target);
    // Closing in first at the longest distance, then the blow's own.
    EXPECT_EQ(Quant(*fight), eOrder::Running);
    EXPECT_EQ(fight->GetStage(), eFight::StageClosing);
    EXPECT_EQ(StopDistance(*fight), 35.0f);
    // The pair starts 200 apart, so coming within 35 takes about nine quants at 20 units each; 50
    // is only a bound against an endless loop.
    for (int i = 0; i < 50 && fight->GetStage() == eFight::StageClosing; ++i) Quant(*fight);
    EXPECT_EQ(fight->GetStage(), eFight::StageApproach);
    EXPECT_EQ(StopDistance(*fight), c.distance);
    EXPECT_EQ(calls, std::vector<std::string>{"choose still"});
    fight->Stop();
    // The recorded calls outlive a case, and the next one compares the whole list. The fighters of
    // finished cases also stay until TearDown.
    calls.clear();
  }
}

TEST_F(Fight, TheBlowLandsItsDelayOverTheAgilityAfterTheStateCarriesAnimation) {
  eActor& attacker = Fighter(Vec3(100, 100, 0));
  eActor& target = Fighter(Vec3(110, 100, 0));
  const tRef<eFight> fight = Against(attacker, target);
  RunToStrike(*fight);
  // The machine is held out of "animation": the hit time moves along.
  const int32_t step = Core::GetQuantControl().GetQuantStep();
  // With runMachines false the attacker never enters "animation" by itself, so each quant sets the
  // hit time anew: the quant's start plus 0.4 / 0.8 = 0.5 s. GetTime() is already one step further
  // on, hence the subtraction.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Quant(*fight), eOrder::Running);
    EXPECT_EQ(fight->GetHitTime(), Core::GetQuantControl().GetTime() - step + 500) << "0.4 s / 0.8";
  }
  const int32_t entered = Core::GetQuantControl().GetTime();
  ASSERT_GE(attacker.GetFsm()->ForceState(eTag("animation")), 0);
  runMachines = true;
  // The last step before the state carried the tag set the time.
  const int32_t due = fight->GetHitTime();
  // The last quant without the tag began one step before the state was forced, and its hit time is
  // the one that stays.
  EXPECT_EQ(due, entered - step + 500);
  // Two steps past the due time are allowed, so a blow that never lands ends the loop and fails
  // the count below.
  while (Core::GetQuantControl().GetTime() < due + 2 * step && Hits() == 0) {
    ASSERT_EQ(Quant(*fight), eOrder::Running);
  }
  ASSERT_EQ(Hits(), 1u);
  // Quants start at multiples of the step, so the due time is rounded up to the next one. With a
  // step of 40, 500 would give 500 + (40 - 20) % 40 = 520, while 520 stays, as the outer remainder
  // turns a full step into 0.
  EXPECT_EQ(calls.back(), "hit 1 " + std::to_string(due + (step - due % step) % step)) << "the first step at or after";
  // Zero means that no hit is pending.
  EXPECT_EQ(fight->GetHitTime(), 0);
  // Once per animation: nothing more while it plays.
  for (int i = 0; i < 5; ++i) Quant(*fight);
  EXPECT_EQ(Hits(), 1u);
  fight->Stop();
}

TEST_F(Fight, AKickOrAMovementDuringTheStrikeFailsIt) {
  for (const bool kick : {true, false}) {
    SCOPED_TRACE(kick ? "kick" : "movement state 1");
    eActor& attacker = Fighter(Vec3(100, 100, 0));
    eActor& target = Fighter(Vec3(110, 100, 0));
    const tRef<eFight> fight = Against(attacker, target);
    RunToStrike(*fight);
    // This quant shows the strike running undisturbed, so the failure below comes from the change
    // made in between. It is also too early for the hit, due 500 ms on.
    EXPECT_EQ(Quant(*fight), eOrder::Running);
    if (kick) {
      ASSERT_GE(attacker.GetFsm()->ForceState(eTag("kick")), 0);
    } else {
      static_cast<ActorTests::eScriptedChassis*>(attacker.GetChassis())->movementState = 1;
    }
    EXPECT_EQ(Quant(*fight), eOrder::Failed);
    EXPECT_EQ(Hits(), 0u);
    calls.clear();
  }
}

// The target runs along x (its body simulated at the speed), as a target
// that walks on reads to the fight.
void SetMoving(eActor& target, float speed) {
  // The flag comes before the start, and the start is asserted before the simulator is
  // dereferenced, so a refused start leaves the helper early.
  target.SetFlag(eGameEntity::FlagSimulationAble, true);
  ASSERT_TRUE(target.StartSimulation(1, "test"));
  target.GetSimulator()->GetBody().SetVelocity(Vec3(speed, 0.0f, 0.0f));
}

TEST_F(Fight, AMovingTargetIsApproachedToTheShortestDistanceAndTheBlowChosenAgainMovingBeforeTheStrike) {
  enum eWhen { Never, FromTheStart, DuringTheApproach };
  struct eCase {
    const char* why;
    eWhen moves;
    bool blowWhileMoving;
    float approach;  // the stop distance of the approach for the blow
    std::vector<std::string> choices;
    int32_t result;
  };
  // The blow is of class 2, whose own distance is 35; a target already moving when the approach
  // begins brings it down to 17. One that moves off later keeps the 35 of the approach under way,
  // but still causes the second choice.
  const eCase cases[] = {
      {"standing still", Never, true, 35.0f, {"choose still"}, eOrder::Running},
      {"moving from the start", FromTheStart, true, 17.0f, {"choose still", "choose moving"}, eOrder::Running},
      {"moving off while approached", DuringTheApproach, true, 35.0f, {"choose still", "choose moving"},
       eOrder::Running},
      {"no blow against it moving", FromTheStart, false, 17.0f, {"choose still", "choose moving"}, eOrder::Failed},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.why);
    calls.clear();
    // The previous case may have left the machines running and the blow class at -1, so both are
    // set again.
    runMachines = false;
    blowClass = 2;
    eActor& attacker = Fighter(Vec3(100, 100, 0));
    eActor& target = Fighter(Vec3(300, 100, 0));
    static_cast<ActorTests::eScriptedChassis*>(attacker.GetChassis())->speed = 20.0f;
    if (c.moves == FromTheStart) SetMoving(target, 0.05f);
    const tRef<eFight> fight = Against(attacker, target);
    int32_t result = eOrder::Running;
    for (int i = 0; i < 50 && result == eOrder::Running && fight->GetStage() != eFight::StageApproach; ++i) {
      result = Quant(*fight);
    }
    ASSERT_EQ(fight->GetStage(), eFight::StageApproach);
    EXPECT_EQ(StopDistance(*fight), c.approach) << "class 0 for a target on the move, else the blow's own";
    if (c.moves == DuringTheApproach) SetMoving(target, 0.05f);
    // Taken away only now, the blow is still there for the first choice, so the approach begins
    // and it is the second choice that comes back empty and fails the fight.
    if (!c.blowWhileMoving) blowClass = -1;
    for (int i = 0; i < 50 && result == eOrder::Running && fight->GetStage() == eFight::StageApproach; ++i) {
      result = Quant(*fight);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.choices) << "chosen again, moving, before the strike";
    if (c.result != eOrder::Running) continue;
    ASSERT_EQ(fight->GetStage(), eFight::StageStrike);
    EXPECT_NE(dynamic_cast<const Order::ePlayAnimation*>(fight->GetChild()), nullptr);
    // The blow's animation ends: the next round closes in, to 17 for a
    // target still on the move.
    runMachines = true;
    // A few quants with the machines running carry the strike on before its animation is cut
    // short.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Quant(*fight), eOrder::Running);
    attacker.GetAnimationSystem().Stop(eTag("blow"));
    EXPECT_EQ(Quant(*fight), eOrder::Running);
    // The quant that finds the animation gone is already in the approach for the next blow, not a
    // quant later.
    EXPECT_EQ(fight->GetStage(), eFight::StageApproach);
    // The target that moved off during the first approach now counts as moving from the start of
    // the round, so it too gets 17.
    EXPECT_EQ(StopDistance(*fight), c.moves == Never ? 35.0f : 17.0f);
    fight->Stop();
  }
}

TEST_F(Fight, ABlowStillPendingWhenItsAnimationEndsLandsThen) {
  eActor& attacker = Fighter(Vec3(100, 100, 0));
  eActor& target = Fighter(Vec3(110, 100, 0));
  // Over the agility of 0.8 this makes 125 s, far beyond the few quants run here.
  hitDelay = 100.0f;  // never due while the animation plays
  const tRef<eFight> fight = Against(attacker, target);
  RunToStrike(*fight);
  runMachines = true;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Quant(*fight), eOrder::Running);
  // Only once the state carries the tag does the hit time stop moving along, so the blow is truly
  // pending from here on.
  ASSERT_EQ(State(attacker), eTag("animation"));
  EXPECT_EQ(Hits(), 0u);
  // The blow's animation ends early.
  attacker.GetAnimationSystem().Stop(eTag("blow"));
  EXPECT_EQ(Quant(*fight), eOrder::Running);
  EXPECT_EQ(Hits(), 1u);
  // The next round: a blow chosen again, closing in for it.
  EXPECT_EQ(fight->GetStage(), eFight::StageApproach);
  // The hit carries the starting time of the quant that saw the animation end, and it is recorded
  // before the next round's choice.
  EXPECT_EQ(calls, (std::vector<std::string>{"choose still", "hit 1 " + std::to_string(Core::GetQuantControl().GetTime() -
                                                                                     Core::GetQuantControl().GetQuantStep()),
                                              "choose still"}));
  fight->Stop();
}

TEST_F(Fight, AFinishedTargetStopsTheMoveAndFailsAsDoesAFightAgainstOneself) {
  eActor& attacker = Fighter(Vec3(100, 100, 0));
  const tRef<eFight> self = Against(attacker, attacker);
  EXPECT_EQ(Quant(*self), eOrder::Failed);

  eActor& target = Fighter(Vec3(110, 100, 0));
  const tRef<eFight> fight = Against(attacker, target);
  EXPECT_EQ(Quant(*fight), eOrder::Running);
  target.SetInactive(true);
  EXPECT_EQ(Quant(*fight), eOrder::Failed);
  // The machines are not run in this test, so no update has used up the request.
  EXPECT_NE(attacker.GetFsm()->FindRequest(eTag("stop-move")), nullptr);

  // Without the humans' melee rules nobody fights.
  Actor::HumanCalls().chooseBlow.Unbind();
  // The target is active again, which leaves the unbound rule as the reason for the failure.
  target.SetInactive(false);
  const tRef<eFight> unbound = Against(attacker, target);
  EXPECT_EQ(Quant(*unbound), eOrder::Failed);
}

TEST_F(Fight, OnlyAHumanKeepsTheFight) {
  tRef<eActor> vehicle = world.NewActor();
  eActor& target = Fighter(Vec3(110, 100, 0));
  // An actor from NewActor is not given the human kind, so the fight does not keep it as its
  // owner.
  const tRef<eFight> fight = Against(*vehicle, target);
  EXPECT_EQ(fight->GetOwner(), nullptr);
  // The order is updated directly, since Quant would also step the fighters, which this check does
  // not need.
  EXPECT_EQ(fight->Update(), eOrder::Failed);
}

TEST_F(Fight, AFightNearAPointPicksACandidateThereByOneDraw) {
  eActor& attacker = Fighter(Vec3(100, 100, 0));
  tRef<ActorTests::eFakeSensor> sensor = world.GiveSensor(attacker);
  const Vec3 point(300, 300, 0);
  {
    const tRef<eFight> nobody = eFight::CreateNear(point, 200.0f);
    nobody->SetOwner(&attacker);
    // The sensor's memory is still empty, so the search finds no candidate and the first quant
    // fails.
    EXPECT_EQ(Quant(*nobody), eOrder::Failed);
    EXPECT_EQ(nobody->GetSearchRadius(), 0.0f);
  }
  eActor& first = Fighter(Vec3(310, 300, 0));
  eActor& second = Fighter(Vec3(290, 300, 0));
  // This one stands 300 from the point, outside the radius of 200, while the other two are 10
  // away; it must not be drawn, nor counted among the candidates.
  eActor& far = Fighter(Vec3(600, 300, 0));
  const int32_t now = Core::GetQuantControl().GetTime();
  for (eActor* unit : {&first, &second, &far}) {
    Actor::Sensor::eEntry record;
    record.unit = unit;
    record.point = unit->GetPosition();
    record.relation = 0x1 | 0x2;  // recognised, hostile
    // The records carry the current time, so the sightings are fresh when the fight searches.
    record.updated = now;
    sensor->memory[1].push_back(record);
  }
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    CoreTests::eRandomState random;
    eRandom generator;
    generator.SetSeed(seed);
    Core::g_CurrentRandom = &generator;
    eRandom copy;
    copy.SetSeed(seed);
    // A second generator with the same seed foretells the draw without using up a number of the
    // one the fight draws from.
    const uint32_t r = copy.Next();
    const tRef<eFight> fight = eFight::CreateNear(point, 200.0f);
    fight->SetOwner(&attacker);
    EXPECT_EQ(Quant(*fight), eOrder::Running);
    // The low eight bits are dropped and the rest taken modulo the two candidates, in the order
    // they were remembered: a draw of 0x1200 gives 18, even, so the first; 0x1300 gives 19, so the
    // second.
    EXPECT_EQ(fight->GetTarget().GetActor(), ((r >> 8) % 2 == 0) ? &first : &second) << seed;
    EXPECT_EQ(Core::g_CurrentRandom->GetCount(), 1u) << "one draw";
    fight->Stop();
  }
}

}  // namespace

}  // namespace FightTests
