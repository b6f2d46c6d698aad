// The heal order on the repair world: the heal request by health ratio,
// the bandage's worth and rate, when another bandage is taken, bandages
// from squad neighbours, the hand freed first, the interaction events of a
// user-controlled actor, and what ends it before it consumes anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/heal_order.h"
#include "actor/tests/repair_fixture.h"
#include "actor/vitality_extender.h"
#include "items/stuff.h"
#include "order/order.h"

namespace HealOrderTests {

namespace {

using Order::eHeal;
using Order::eOrder;

// Three bandages in one place of the box; the counts expected below start from this 3.
constexpr char kBandages[] = R"({item "bandage" 3 {cell 0 0}})";

// Both helpers use the vitality extender without a check, so they may only be called for an actor
// that has one.
class Heals : public RepairTests::RepairWorld {
 protected:
  static void SetHealth(eActor& actor, float health) { Actor::eVitalityExtender::Of(&actor)->SetHealth(health); }
  static float Health(eActor& actor) { return Actor::eVitalityExtender::Of(&actor)->GetHealth(); }
};

// The cases sit on both sides of each limit: 99.5 is done at once while 99 still heals, 60 takes
// "heal-hand" and 59 "heal-leg", 30 still takes "heal-leg" and 29 "heal-head".
TEST_F(Heals, TheHealthRatioChoosesTheHealRequestAndAbove99PercentNothingIsTaken) {
  const struct {
    float health;
    int32_t first;
    const char* request;
  } cases[] = {{99.5f, eOrder::Done, ""},          {99.0f, eOrder::Running, "heal-hand"},
               {60.0f, eOrder::Running, "heal-hand"}, {59.0f, eOrder::Running, "heal-leg"},
               {30.0f, eOrder::Running, "heal-leg"},  {29.0f, eOrder::Running, "heal-head"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f), kBandages);
    SetHealth(soldier, c.health);
    const tRef<eHeal> heal = Own(soldier, Order::NewHeal());
    EXPECT_EQ(Quant(*heal), c.first);
    EXPECT_EQ(heal->GetHealRequest().GetText(), c.request);
    // One quant is enough to take the bandage, so the box drops from 3 to 2 exactly when the order
    // runs on.
    EXPECT_EQ(CountInBox(soldier, "bandage"), c.first == eOrder::Done ? 3 : 2);
    heal->Stop();
  }
}

TEST_F(Heals, ABandageGives30PercentAt9Point6PercentASecondAndBelow85PercentAnotherIsTaken) {
  eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f), kBandages);
  SetHealth(soldier, 40.0f);
  const tRef<eHeal> heal = Own(soldier, Order::NewHeal());
  // Counts the checks that find healing still to give. A quant of 100 ms gives 0.96, so 31 of them
  // give 29.76 and leave 0.24 for the last. This local hides the fixture's list of the same name,
  // which other tests compare.
  int healing = 0;
  EXPECT_EQ(RunUntil(*heal, [&] {
              if (heal->GetStage() == eHeal::StageHeal && heal->GetHealLeft() > 0.0f) ++healing;
              return heal->GetStage() == eHeal::StageHeal && heal->GetHealLeft() <= 0.0f;
            }),
            eOrder::Running);
  // 30 / 9.6 = 3.125 s of held request: 32 quants of 100 ms, the last one
  // giving what was left.
  EXPECT_EQ(healing, 32);
  // 40 plus the bandage's 30; the tolerance allows for the rounding of the many small additions.
  EXPECT_NEAR(Health(soldier), 70.0f, 1e-3f);
  // Exactly 85 % after a bandage takes another; above it ends.
  const struct {
    float health;
    int32_t result;
    int bandagesLeft;
  } ends[] = {{85.0f, eOrder::Running, 1}, {85.1f, eOrder::Done, 2}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.health);
    eActor& other = Soldier(Vec3(200.0f, 100.0f, 0.0f), kBandages);
    SetHealth(other, 55.0f);
    const tRef<eHeal> next = Own(other, Order::NewHeal());
    RunUntil(*next, [&] { return next->GetStage() == eHeal::StageHeal && next->GetHealLeft() <= 0.0f; });
    // One bandage would lift 55 to about 85, but the sum of small steps may miss the limit by a
    // rounding error, so the health is set to the exact value before the order decides.
    SetHealth(other, end.health);
    EXPECT_EQ(Quant(*next), end.result);
    if (end.result == eOrder::Running) {
      // The order gets one more quant before the count, by which time the second bandage has left
      // the box: 3 - 1 - 1 = 1. When the order is done only the first is gone, and 2 remain.
      EXPECT_EQ(Quant(*next), eOrder::Running);
    }
    EXPECT_EQ(CountInBox(other, "bandage"), end.bandagesLeft);
    next->Stop();
  }
}

// The wounded soldier's own box is empty, so a bandage can only come from the medic. The distances
// 270 and 290 lie on either side of the reach; the dead and the inactive medic stand well within
// it, at 100, so only their condition can make the order fail.
TEST_F(Heals, ABandageComesFromANearLivingActiveSquadNeighbourWhenTheOwnBoxHasNone) {
  const struct {
    const char* what;
    float distance;
    bool dead;
    bool inactive;
    int32_t first;
  } cases[] = {{"a near neighbour", 270.0f, false, false, eOrder::Running},
               {"beyond twice the squad radius", 290.0f, false, false, eOrder::Failed},
               {"a dead neighbour", 100.0f, true, false, eOrder::Failed},
               {"an inactive neighbour", 100.0f, false, true, eOrder::Failed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eActor& wounded = Soldier(Vec3(100.0f, 100.0f, 0.0f));
    eActor& medic = Soldier(Vec3(100.0f + c.distance, 100.0f, 0.0f), kBandages);
    Squad({&wounded, &medic});
    if (c.dead) Actor::eVitalityExtender::Of(&medic)->Die();
    if (c.inactive) medic.SetState(eEntity::StateHidden, true);
    SetHealth(wounded, 50.0f);
    const tRef<eHeal> heal = Own(wounded, Order::NewHeal());
    EXPECT_EQ(Quant(*heal), c.first);
    // The medic's box shows who paid: 2 left after a success, and still 3 after a refusal.
    EXPECT_EQ(CountInBox(medic, "bandage"), c.first == eOrder::Running ? 2 : 3);
    heal->Stop();
    // Squads outlive the loop body, so they are removed before the next case forms its own.
    Actor::DeleteAllSquads();
  }
}

// The soldier starts with a wrench in the right hand. The first quant only starts putting it away
// and hands its name on for taking back; the healing stage comes later, with the hand empty.
TEST_F(Heals, TheHandIsFreedFirstAndItsStuffRememberedForTheBrainToTakeBack) {
  eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f), kBandages, true);
  SetHealth(soldier, 50.0f);
  const tRef<eHeal> heal = Own(soldier, Order::NewHeal());
  EXPECT_EQ(Quant(*heal), eOrder::Running);
  EXPECT_EQ(started, std::vector<std::string>{"PutFromRight"});
  // Stops the test here if nothing was remembered, since the next line reads through the pointer.
  ASSERT_NE(takeBack, nullptr);
  EXPECT_EQ(takeBack->GetNames(), "wrench");
  RunUntil(*heal, [&] { return heal->GetStage() == eHeal::StageHeal; }, 50);
  EXPECT_EQ(InHand(soldier), "-");
  EXPECT_EQ(CountInBox(soldier, "wrench"), 1) << "put away into the box";
  EXPECT_EQ(healing, std::vector<bool>{true});
  heal->Stop();
  // The healing flag is set once when the order begins and cleared by Stop, so whoever listens to
  // it sees a matched pair.
  EXPECT_EQ(healing, (std::vector<bool>{true, false}));
}

TEST_F(Heals, StartAndStopHealAreRaisedOnceEachOnlyForAUserControlledActor) {
  for (const bool user : {false, true}) {
    SCOPED_TRACE(user);
    // Both passes share the fixture, so the events of the one before must not count for this one.
    raised.clear();
    eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f), kBandages);
    soldier.GetBrain()->SetControl(user ? Actor::ControlUser : Actor::ControlAI);
    SetHealth(soldier, 50.0f);
    const tRef<eHeal> heal = Own(soldier, Order::NewHeal());
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Quant(*heal), eOrder::Running);
    // Shows that healing really went on in both passes; otherwise the empty list expected for the
    // AI would prove nothing.
    EXPECT_GT(Health(soldier), 50.0f);
    heal->Stop();
    const std::vector<std::string> expected =
        user ? std::vector<std::string>{"start_heal", "stop_heal"} : std::vector<std::string>{};
    EXPECT_EQ(raised, expected);
  }
}

// Each actor lacks one thing. The first two have no use for the order and end as done; the other
// two could be healed but lack the hand or the bandage, and fail.
TEST_F(Heals, WhatCannotHealEndsAtItsFirstStepAndKeepsItsBandages) {
  // Not a human; no vitality; no right hand (failed); nothing anywhere
  // (failed).
  eActor& machine = Spawn(R"({actor {Extender "inventory" {box {size 6 4} {weight 20} {item "bandage" 3 {cell 0 0}}}
      {hand_right}} {Extender "vitality" {Health {max 100}}} {Brain "actor"}})",
                          Vec3(100.0f, 100.0f, 0.0f));
  eActor& numb = Spawn(R"({actor {Extender "inventory" {box {size 6 4} {weight 20} {item "bandage" 3 {cell 0 0}}}
      {hand_right}} {Brain "actor"}})",
                       Vec3(120.0f, 100.0f, 0.0f));
  // Makes this one human, so that the missing vitality is the only reason left for the order to
  // end.
  MakeHuman(numb);
  eActor& handless = Soldier(Vec3(140.0f, 100.0f, 0.0f), kBandages, false, false);
  eActor& bare = Soldier(Vec3(160.0f, 100.0f, 0.0f));
  const struct {
    eActor* actor;
    int32_t result;
  } cases[] = {{&machine, eOrder::Done}, {&numb, eOrder::Done}, {&handless, eOrder::Failed}, {&bare, eOrder::Failed}};
  for (const auto& c : cases) {
    // The actor without vitality has no health to set, and SetHealth would go through a null
    // extender.
    if (Actor::eVitalityExtender::Of(c.actor)) SetHealth(*c.actor, 50.0f);
    const tRef<eHeal> heal = Own(*c.actor, Order::NewHeal());
    EXPECT_EQ(Quant(*heal), c.result);
    if (c.actor != &bare) {
      EXPECT_EQ(CountInBox(*c.actor, "bandage"), 3);
    }
  }
  // The list is gathered over all four orders, so a single pair means that three of them ended
  // before they began. Stop is not called in this loop; the closing false comes without it.
  EXPECT_EQ(healing, (std::vector<bool>{true, false})) << "only the bare soldier began";
}

}  // namespace

}  // namespace HealOrderTests
