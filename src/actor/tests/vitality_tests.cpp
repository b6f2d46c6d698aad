// Vitality: health and energy, their ticks, movement limits, senselessness,
// death and revival, the state command, the extender's block and the
// health bar's timing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vitality.h"
#include "actor/vitality_extender.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/services.h"
#include "scene/players.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace VitalityTests {

namespace {

using Actor::eVitalityExtender;
using ActorTests::eBlocksFixtures;

// Stands in for the inventory and the chassis: the bound calls read plain members, so a test sets
// a load or a movement mode by assignment, and the limit sent to the chassis can be read back.
class Vitality : public testing::Test {
 protected:
  // The body runs after the members are built, so these bindings are made once the fake world
  // stands and replace what it may have bound for the same calls.
  Vitality() {
    Entity::ItemCalls().getCarriedMass.Bind([this](const eGameEntity*) { return load_; });
    Actor::ChassisCalls().isMoving.Bind([this](const eResource*) { return movementMode_ >= 0; });
    Actor::ChassisCalls().getMovementMode.Bind([this](const eResource*) { return movementMode_; });
    Actor::ChassisCalls().setMovementModeLimit.Bind([this](eResource*, int32_t limit) { chassisLimit_ = limit; });
  }
  ~Vitality() override { Entity::ItemCalls().getCarriedMass.Unbind(); }

  tRef<eActor> Soldier() {
    tRef<eActor> soldier = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
    world_.GiveChassis(*soldier);
    return soldier;
  }
  // The load is set first, because the actor asks for it through the bound call when told to
  // update. Changing load_ alone would leave the actor with its old mass.
  void Carry(eActor& actor, float load) {
    load_ = load;
    actor.UpdateCarriedMass();
  }

  ActorTests::eFakeWorld world_;
  eBlocksFixtures files_;
  CoreTests::eWarnings warnings_;
  float load_ = 0.0f;
  int32_t movementMode_ = -1;
  // Starts at a value that is no movement mode, so a test can tell that the limit was really sent.
  int32_t chassisLimit_ = -100;
};

// The result is dereferenced without a check, so this is for actors whose description has the
// vitality block.
eVitalityExtender& VitalityOf(const eActor& actor) { return *eVitalityExtender::Of(&actor); }

TEST_F(Vitality, TheDescriptionsBlockFillsTheRecords) {
  const tRef<eActor> soldier = Soldier();
  const eVitalityExtender& vitality = VitalityOf(*soldier);
  EXPECT_EQ(vitality.GetHealthRecord().inc, 2.0f);
  const auto& limits = vitality.GetEnergyRecord().movementLimits;
  // The size is asserted before the entries are indexed; a shorter list ends the test here.
  ASSERT_EQ(limits.size(), 3u);
  EXPECT_EQ(limits[0].mode, Actor::MovementNormal) << "sorted by mode";
  EXPECT_EQ(limits[2].mode, Actor::MovementWalk);
  EXPECT_EQ(vitality.GetEnergyRecord().rates[2][0], -2.0f) << "\"slow\" fills row 2";
  EXPECT_EQ(vitality.GetEnergyRecord().rates[0][3], 4.0f) << "another name fills row 0";
  const char* const bad[] = {
      "{Energy {movement_limits {none 1 2}}}",
      "{Energy {speed 3}}",
      "{Health {armour 3}}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Each text gets a fresh extender, so nothing read from one broken block is left for the next.
    eVitalityExtender extender;
    IoTests::eTextReader reader(text);
    const std::string message = CoreTests::RaisedMessage([&] { extender.LoadBlocks(*reader); });
    // The message carries the place of the error in brackets behind the text, so the text is
    // compared up to the first " (" and the block's name is looked for separately.
    EXPECT_EQ(message.substr(0, message.find(" (")), "unexpected token");
    EXPECT_NE(message.find("(eactorvitality, "), std::string::npos) << message;
  }
}

TEST_F(Vitality, EnergyFollowsTheRowOfTheMovementAndTheColumnsOfTheLoad) {
  struct eCase {
    float load;
    int32_t mode;  // -1 standing
    float rate;    // per second
  };
  // Between two load levels the rate is interpolated: 30 kg lies halfway between the levels with 8
  // and 6 and gives 7, so energy goes from 50 to 57. At 10 kg the fast row gives -5.5 in the same
  // way, and 50 becomes 44.5.
  const eCase cases[] = {
      {0, -1, 10},
      {20, -1, 8},
      {30, -1, 7},  // f = 0.5 between 8 and 6
      {60, -1, 4},
      {90, -1, 4},  // the top level: no interpolation
      {0, Actor::MovementWalk, -1},
      {0, Actor::MovementSneak, -1},
      {0, Actor::MovementSpot, -1},
      {0, Actor::MovementSlow, -2},
      {0, Actor::MovementNormal, -3},
      {10, Actor::MovementFast, -5.5f},
      {0, Actor::MovementBow, -5},
      {0, Actor::MovementAssault, -5},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.load << " kg, mode " << c.mode);
    const tRef<eActor> soldier = Soldier();
    eVitalityExtender& vitality = VitalityOf(*soldier);
    // Starting from the middle leaves room both ways, so the limits at 0 and 100 cannot cut a gain
    // or a loss short.
    vitality.EnergyRecord().energy = 50.0f;
    Carry(*soldier, c.load);
    movementMode_ = c.mode;
    // A tick of 1000 ms is one second, so the change in energy equals the rate itself.
    vitality.Tick(1000);
    EXPECT_FLOAT_EQ(vitality.GetEnergy(), 50.0f + c.rate);
  }
}

TEST_F(Vitality, RegenerationFollowsGameTimeWhateverTheQuantStep) {
  float healed[2] = {};
  const int32_t steps[2] = {10, 100};
  for (int i = 0; i < 2; ++i) {
    const tRef<eActor> soldier = Soldier();
    eVitalityExtender& vitality = VitalityOf(*soldier);
    vitality.HealthRecord().hcurrent = 50.0f;
    // Both runs start from the same time and seed, so the quant step is the one thing that differs
    // between them.
    world_.SetTime(5000);
    Core::g_GameRandom.SetSeed(77);  // the same first phase in both runs
    vitality.HandleEvent({Entity::eExtender::EventQuant, 0});
    // The first run sends 300 quant events and the second 30 over the same three seconds. Healing
    // counted by events instead of time would come out ten times apart.
    for (int32_t t = 0; t < 3000; t += steps[i]) {
      world_.Advance(steps[i]);
      vitality.HandleEvent({Entity::eExtender::EventQuant, 0});
    }
    healed[i] = vitality.GetHealthRecord().hcurrent - 50.0f;
  }
  // A tick is 300 ms, worth 2 * 0.3 = 0.6 health. The phase of the first tick may move one of them
  // in or out of the three seconds, hence the tolerance of 0.61.
  EXPECT_NEAR(healed[0], 6.0f, 0.61f) << "2 per second over 3 s, give or take a tick";
  EXPECT_FLOAT_EQ(healed[0], healed[1]);
}

// The quant's facts carry the difficulty's factor of each relation group;
// each soldier takes its own group's: allies the player cannot select count
// as enemies.
TEST_F(Vitality, RegenerationTakesTheDifficultyFactorOfTheOwnersGroup) {
  eVitalityExtender::eQuantFacts facts;
  facts.regeneration = {2.0f, 3.0f, 5.0f};  // neutral, enemy, ally
  const struct {
    bool sameplayer;
    bool selectable;
    float factor;
  } cases[] = {{true, true, 5.0f}, {true, false, 3.0f}, {false, true, 2.0f}};
  for (const auto& c : cases) {
    const tRef<eActor> soldier = Soldier();
    soldier->SetPlayer(4);
    // For the player's own soldier this ability alone moves him between the ally factor 5 and the
    // enemy factor 3.
    soldier->SetAbility(Actor::eAbles::Select, c.selectable);
    facts.currentPlayer = c.sameplayer ? 4 : 200;  // another player, no relation: neutral
    eVitalityExtender& vitality = VitalityOf(*soldier);
    vitality.HealthRecord().hcurrent = 10.0f;
    // Read after the health was set by hand, so the rise by one comes from the tick.
    const uint32_t revision = vitality.GetHealthRevision();
    vitality.Tick(eVitalityExtender::kTickMs, facts);
    // One tick is 0.3 seconds. With 2 per second and the ally factor 5 that makes 0.3 * 2 * 5 = 3,
    // so health goes from 10 to 13.
    EXPECT_FLOAT_EQ(vitality.GetHealthRecord().hcurrent, 10.0f + 0.3f * vitality.GetHealthRecord().inc * c.factor)
        << c.sameplayer << c.selectable;
    EXPECT_EQ(vitality.GetHealthRevision(), revision + 1) << "a health change counts";
  }
}

TEST_F(Vitality, TheDeadAndTheSenselessNeitherRegenerateNorTire) {
  for (const bool dead : {false, true}) {
    const tRef<eActor> soldier = Soldier();
    eVitalityExtender& vitality = VitalityOf(*soldier);
    if (dead) {
      vitality.Die();
    } else {
      vitality.SetSenseless(true, false);
    }
    // Set after the change of state, since dying puts its own value into the energy. The figures
    // lie off the limits, so regeneration or tiring would show.
    vitality.HealthRecord().hcurrent = 10.0f;
    vitality.EnergyRecord().energy = 40.0f;
    vitality.Tick(1000);
    EXPECT_EQ(vitality.GetHealthRecord().hcurrent, 10.0f);
    EXPECT_EQ(vitality.GetEnergy(), 40.0f);
  }
}

TEST_F(Vitality, MovementLimitsEnterAtTheirThresholdAndKeepOnlyTheCurrentOne) {
  Actor::eEnergy energy;
  EXPECT_EQ(energy.GetMovementLimit(), 2) << "no limits";
  // Each entry is the mode, the energy that keeps it and the energy needed to enter it. At 55,
  // fast is kept if it is the current limit, because 55 is at least 50, but not entered from
  // normal, because 55 is below 60. The gap stops the limit from flickering round one value.
  energy.movementLimits = {{Actor::MovementNormal, 20, 30}, {Actor::MovementFast, 50, 60}};
  struct eStep {
    float energy;
    int32_t current;
    int32_t expected;
  };
  const eStep steps[] = {
      {60, 1, Actor::MovementFast},    // exactly at the enter threshold
      {55, 1, Actor::MovementNormal},  // between keep and enter, not current
      {55, 2, Actor::MovementFast},    // between keep and enter, current
      {25, 1, Actor::MovementNormal},  // normal's keep, while current
      {25, 2, 0},                      // not current: normal needs its enter threshold
      {10, 1, 0},                      // none reached
  };
  for (const eStep& s : steps) {
    SCOPED_TRACE(s.energy);
    energy.energy = s.energy;
    energy.limit = s.current;
    EXPECT_EQ(energy.GetMovementLimit(), s.expected);
  }
  const tRef<eActor> soldier = Soldier();
  // With full energy the soldier reaches the highest mode in his description, and a single tick
  // has to pass it on to the chassis.
  VitalityOf(*soldier).Tick(300);
  EXPECT_EQ(chassisLimit_, Actor::MovementWalk) << "the chassis gets the limit";
}

TEST_F(Vitality, APersonageIsMortallyWoundedAndRevivesAtHalfItsHealth) {
  const tRef<eActor> soldier = Soldier();
  soldier->SetAbility(Actor::eAbles::Personage, true);
  eVitalityExtender& vitality = VitalityOf(*soldier);
  vitality.Die();
  // The second call must not turn the mortal wound into death: a personage stays revivable however
  // often he is struck down.
  vitality.Die();
  EXPECT_EQ(vitality.GetState(), eVitalityExtender::StateSenseless | eVitalityExtender::StateMortal);
  EXPECT_EQ(Actor::GetVitalityState(*soldier), Actor::VitalitySenseless | Actor::VitalityMortallyWounded);
  EXPECT_EQ(vitality.GetHealth(), 0.0f);
  EXPECT_FALSE(soldier->CanAct());
  EXPECT_TRUE(soldier->GetBrain()->HasStatus(Actor::eBrain::StatusIncapacitated));
  // Ending the senselessness clears the mortal wound with it and gives back half of the maximum of
  // 100, along with a little energy, so he can act again.
  vitality.SetSenseless(false, false);
  EXPECT_EQ(vitality.GetState(), 0u);
  EXPECT_EQ(vitality.GetHealth(), 50.0f);
  EXPECT_EQ(vitality.GetEnergy(), 0.5f);
  EXPECT_FALSE(soldier->GetBrain()->HasStatus(Actor::eBrain::StatusIncapacitated));
}

TEST_F(Vitality, DeathStopsTheBrainAndTakesTheActorOutOfTheSelection) {
  const tRef<eActor> soldier = Soldier();
  soldier->SetAbility(Actor::eAbles::Select, true);
  eVitalityExtender& vitality = VitalityOf(*soldier);
  // Senseless first, so the test can show that death does not simply add its bit: the state
  // afterwards is StateDead alone.
  vitality.SetSenseless(true, false);
  vitality.Die();
  EXPECT_EQ(vitality.GetState(), eVitalityExtender::StateDead) << "revived first, then dead";
  EXPECT_FALSE(soldier->GetAbility(Actor::eAbles::Select));
  EXPECT_TRUE(soldier->GetBrain()->HasStatus(Actor::eBrain::StatusOff));
  EXPECT_FALSE(soldier->HasActorState(eActor::StateOperatable));
  EXPECT_EQ(vitality.GetEnergy(), 0.01f);
  // Dying again changes nothing, so callers need not ask first whether the actor is already dead.
  vitality.Die();
  EXPECT_EQ(vitality.GetState(), eVitalityExtender::StateDead);
}

// Where a body shows: an enemy of the current player's always; another
// only where nothing hides its sphere.
TEST_F(Vitality, ABodyShowsWhereItFellUnlessAnOccluderHidesAFriend) {
  Scene::ResetPlayers();
  // Makes player 1 an enemy as seen by player 0, who is the current one. The bodies of player 0
  // are then the ones that depend on the occluder.
  Scene::Players().Cell(1, 0) = Scene::RelationEnemy;
  Scene::SetCurrentPlayer(Scene::ePlayerId(0));
  const struct {
    uint8_t player;
    bool hidden;
    bool shownBefore;
    bool shown;
  } cases[] = {{1, true, false, true}, {0, false, false, true}, {0, true, false, false}, {0, true, true, true}};
  for (const auto& c : cases) {
    // The lambda refers to the case in the array, which lives until the end of the test, past the
    // Unbind below. Each round binds it anew.
    Actor::SensorCalls().isHiddenByOccluder.Bind([&c](const eActor*) { return c.hidden; });
    const tRef<eActor> soldier = Soldier();
    soldier->SetPlayer(c.player);
    soldier->SetState(eEntity::StateSpawnedInFog, c.shownBefore);
    VitalityOf(*soldier).Die();
    // In the last case the body is hidden but was shown before, and it stays shown: death can set
    // this state but does not take it away.
    EXPECT_EQ(soldier->HasState(eEntity::StateSpawnedInFog), c.shown) << int{c.player} << c.hidden << c.shownBefore;
  }
  Actor::SensorCalls().isHiddenByOccluder.Unbind();
  // The relations and the current player belong to the whole program, so they are put back for the
  // tests that follow.
  Scene::ResetPlayers();
}

TEST_F(Vitality, WhateverHasVitalityIsACreature) {
  const tRef<eActor> soldier = Soldier();
  eVitalityExtender& vitality = VitalityOf(*soldier);
  // The load-end event is sent twice, as the tag must not be added a second time; the loop below
  // counts each matching tag to prove it.
  for (int i = 0; i < 2; ++i) vitality.HandleEvent({Entity::eExtender::EventLoadEnd, 0});
  size_t creatures = 0;
  for (const eTag& tag : soldier->GetTags()) creatures += tag == eTag("creature") ? 1 : 0;
  EXPECT_EQ(creatures, 1u) << "added once";
}

TEST_F(Vitality, TheStateCommandSetsHealthAndEnergy) {
  struct eCase {
    const char* health;
    const char* energy;
    float hmax;
    float energyAfter;
  };
  // For health a sign means a change, so "-10" gives 100 - 10 = 90, while a bare number is the new
  // value, also in hex: "0x20" is 32. For energy a sign is no offset: "-5" is taken as a value and
  // held at 0, as "150" is held at 100.
  const eCase cases[] = {
      {"+10", "", 110, 100}, {"-10", "", 90, 100}, {"0x20", "", 32, 100}, {"abc", "", 100, 100},
      {"", "150", 100, 100}, {"", "-5", 100, 0},   {"", "x", 100, 100},   {"75", "40.5", 75, 40.5f},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.health << " / " << c.energy);
    const tRef<eActor> soldier = Soldier();
    eVitalityExtender& vitality = VitalityOf(*soldier);
    vitality.ApplyStateCommand(c.health, c.energy);
    EXPECT_EQ(vitality.GetHealthRecord().hmax, c.hmax);
    EXPECT_EQ(vitality.GetHealthRecord().hcurrent, c.hmax) << "both the maximum and the current health";
    EXPECT_EQ(vitality.GetEnergy(), c.energyAfter);
  }
  // One warning over all the cases, so the valid health texts passed without one.
  EXPECT_EQ(warnings_.Count("Invalid health value \"abc\""), 1u);
}

TEST_F(Vitality, TheBlockWritesWhatDiffersAndTheSavedStatesApplyAtTheRefresh) {
  const tRef<eActor> soldier = Soldier();
  eVitalityExtender& vitality = VitalityOf(*soldier);
  const eVitalityExtender* prototype = eVitalityExtender::Of(&eBlocksFixtures::Prototype("soldier"));
  const auto written = [&] { return IoTests::Written([&](eSDLWriter& writer) { vitality.Write(writer, prototype); }); };
  // Half a point below the description's energy is too little to be written; two points below, at
  // 98, is written.
  vitality.EnergyRecord().energy = 99.5f;
  EXPECT_EQ(written().find("{Energy 99.5"), std::string::npos) << written();
  vitality.EnergyRecord().energy = 98.0f;
  vitality.HealthRecord().hcurrent = 40.0f;
  const std::string text = written();
  EXPECT_NE(text.find("{Energy 98}"), std::string::npos) << text;
  EXPECT_NE(text.find("{current 40}"), std::string::npos) << text;
  EXPECT_EQ(text.find("{max"), std::string::npos) << "the maximum is the description's";
  // Dies after the text was taken, so that text holds the living state and the second soldier gets
  // {Dead} added by hand.
  vitality.Die();
  EXPECT_NE(written().find("{Dead}"), std::string::npos);

  const tRef<eActor> other = Soldier();
  IoTests::eTextReader reader(text + " {Dead}");
  VitalityOf(*other).LoadBlocks(*reader);
  EXPECT_EQ(VitalityOf(*other).GetHealthRecord().hcurrent, 40.0f);
  // Loading only notes the death. It is carried out at the refresh, so between the two events the
  // actor is not dead yet.
  EXPECT_EQ(VitalityOf(*other).GetState(), eVitalityExtender::StatePendingDead);
  VitalityOf(*other).HandleEvent({Entity::eExtender::EventRefresh, 0});
  EXPECT_EQ(VitalityOf(*other).GetState(), eVitalityExtender::StateDead);
}

TEST_F(Vitality, OnlyActorsTakeTheExtenderAndTheMaximumNeverReachesZero) {
  const std::string message =
      CoreTests::RaisedMessage([] { (void)ActorTests::ReadDescription("{game_entity {Extender \"vitality\"}}"); });
  EXPECT_EQ(message.substr(0, message.find(" (")), "Vitality extender can be used only with Actor") << message;
  const tRef<eActor> soldier = Soldier();
  VitalityOf(*soldier).HealthRecord().hmax = 0.0f;
  // A maximum of zero is raised to a tiny positive number, so dividing health by the maximum never
  // divides by zero.
  EXPECT_EQ(VitalityOf(*soldier).GetMaxHealth(), 0.00001f);
}

}  // namespace

}  // namespace VitalityTests
