// The aircraft: the airborne brain and root state by their registries and
// on a waypoint route, and the air attack on the aircraft fixture: target
// and direction, the distances by weapon place, the passes' states, the
// failures (no target, a failed leg, no edge, no target altitude), the
// selector's own generator, the aim that keeps the firing bit, saving and
// resuming, the stop and the debug path's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/air_attack_order.h"
#include "actor/airborne_brain.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/move_smooth.h"
#include "actor/move_task.h"
#include "actor/notify_state_order.h"
#include "actor/tests/aircraft_fixture.h"
#include "actor/tests/fake_world.h"
#include "actor/wait_order.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/random_parameter.h"
#include "io/memory_stream.h"
#include "io/sdl_writer.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "mission/commands/services.h"
#include "mission/helpers.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace AirAttackTests {

namespace {

using Order::eAirAttack;
using Order::eOrder;

// The writer is closed in its own scope before the buffer is read, so that everything has reached
// the stream. The string is built from the stream's length, as the buffer need not end in a zero.
std::string SaveFields(const eOrder& order) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    order.Save(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

// The order comes back without an owner; a test that wants to run it must call SetOwner before the
// first quant.
tRef<eAirAttack> LoadFields(const std::string& text) {
  IoTests::eTextReader reader(text);
  tRef<eAirAttack> order(new eAirAttack(), kAdoptRef);
  order->Load(*reader);
  reader->Close();
  return order;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Gives an empty string when there is no child, so the string comparisons can take the result
// without a null check.
const char* ChildClass(const eAirAttack& order) { return order.GetChild() ? order.GetChild()->GetClassName() : ""; }

// --- The air attack on the aircraft fixture -----------------------------------------------

class AirAttack : public ActorTests::eAircraftTest {
 protected:
  // Three targets on the x axis round (100, 0); the aircraft 1000 units
  // south of them at 400 units (20 m) up.
  void ThreeFoes(const Vec3& aircraft = Vec3(100.0f, -1000.0f, 400.0f), const std::string& type = "rocket") {
    // The three foes stand at x = 0, 100 and 200, so their average is (100, 0, 0), the target that
    // most of the expected numbers below start from.
    MakeAircraft(aircraft, type);
    for (const float x : {0.0f, 100.0f, 200.0f}) AddFoe(Vec3(x, 0.0f, 0.0f));
    MakeSelector();
    // Every leg arrives at once.
    chassis_->moveAnswers = {6};
  }
  // The order is given its owner but not started; the first Quant does that. Forced placement
  // stays off here, so a test of it has to call Create itself.
  tRef<eAirAttack> Attack(int32_t passes, bool moveFromBack = false, bool randomWeapon = false,
                          const std::string& waypoint = "") {
    tRef<eAirAttack> order = eAirAttack::Create(&selector_, passes, moveFromBack, false, randomWeapon,
                                                Helper::eRemapableId(waypoint));
    order->SetOwner(aircraft_.Get());
    return order;
  }
  // The clock moves after the update, so the first update runs at the test's start time and what a
  // test reads afterwards is the result of the quant before the step.
  int32_t Quant(eOrder& order) {
    const int32_t result = order.Update();
    world_.Advance(kStep);
    return result;
  }
};

TEST_F(AirAttack, TheTargetIsTheSelectedUnitsAverageAndTheDirectionPointsAtItOrAlongTheirFacing) {
  ThreeFoes();
  {
    const tRef<eAirAttack> order = Attack(1);
    ASSERT_TRUE(order->LocateTarget(*aircraft_));
    ExpectNear(order->GetTarget(), Vec3(100.0f, 0.0f, 0.0f), "the average");
    // From (100, -1000, 400) to (100, 0, 0).
    const float length = std::sqrt(1000.0f * 1000.0f + 400.0f * 400.0f);
    // The length is about 1077, so the direction is about (0, 0.928, -0.371). A search step of 800
    // units moves about 743 in y: 743, 1486, then 2228 clamped to 2000, and one more step ends
    // near 2743.
    ExpectNear(order->GetDirection(), Vec3(0.0f, 1000.0f / length, -400.0f / length), "towards T");
    // The edges 2000 units out; each search ends one 40 m step beyond.
    EXPECT_NEAR(order->GetExitPoint().y, 2000.0f + 800.0f * 1000.0f / length, 1.0f);
    // The start is searched the opposite way along the same direction, so it ends beyond the
    // southern edge.
    EXPECT_LT(order->GetStartPoint().y, -2000.0f);
    // A chosen direction stays when the units move.
    foes_[0]->WorldMatrix().T = Vec3(0.0f, 300.0f, 0.0f);
    const Vec3 before = order->GetDirection();
    ASSERT_TRUE(order->LocateTarget(*aircraft_));
    // One foe moved to y = 300, so the average is (300 + 0 + 0) / 3 = 100. The direction would now
    // come out different if it were chosen again.
    ExpectNear(order->GetTarget(), Vec3(100.0f, 100.0f, 0.0f), "the new average");
    ExpectNear(order->GetDirection(), before, "the direction chosen before");
  }
  struct eCase {
    const char* why;
    Vec3 facings[3];
    Vec3 direction;
  };
  // The facings are added and the sum is brought to length 1: (1, 0, 0) and (0, 1, 0) give (1, 1,
  // 0), hence 0.7071 twice. A sum of zero has no direction, and straight up takes its place. The
  // zero facings add nothing.
  const eCase cases[] = {
      {"facing the same way", {Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 1, 0)}, Vec3(0, 1, 0)},
      {"facings that cancel: straight up", {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 0)}, Vec3(0, 0, 1)},
      {"two ways: their sum", {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0)}, Vec3(0.70710678f, 0.70710678f, 0)},
  };
  for (const eCase& c : cases) {
    // The places are set again as well, because the block above moved the first foe.
    for (size_t i = 0; i < foes_.size(); ++i) {
      foes_[i]->WorldMatrix().T = Vec3(100.0f * static_cast<float>(i), 0.0f, 0.0f);
      foes_[i]->WorldMatrix().R0 = c.facings[i];
    }
    // With moveFromBack on, the direction comes from the units' facings and not from where the
    // aircraft is.
    const tRef<eAirAttack> order = Attack(1, true);
    ASSERT_TRUE(order->LocateTarget(*aircraft_)) << c.why;
    ExpectNear(order->GetDirection(), c.direction, c.why);
  }
  // Only shown units count; none shown is no target, nothing changed.
  for (const tRef<eActor>& foe : foes_) foe->SetState(eEntity::StateShown, false);
  // A fresh order, so the zero target and direction below show that a failed search writes
  // nothing.
  const tRef<eAirAttack> order = Attack(1);
  EXPECT_FALSE(order->LocateTarget(*aircraft_));
  ExpectNear(order->GetTarget(), Vec3(), "unchanged");
  ExpectNear(order->GetDirection(), Vec3(), "no direction");
}

TEST_F(AirAttack, TheDistancesFollowTheCurrentPlacesTypeAndTheDistanceToTheTarget) {
  struct eCase {
    const char* type;
    float metres;  // from T
    float approach, pullOut, aim;
    bool warns;
  };
  // The distance changes the pull-out alone: 350 m for a rocket at 500 m but 250 m at 400 m, 200 m
  // for a bomb at 401 m but 90 m at 100 m. Approach and aim follow the type. An unknown type gets
  // the short bomb distances and one warning.
  const eCase cases[] = {
      {"rocket", 500.0f, 120.0f, 350.0f, 70.0f, false}, {"rocket", 400.0f, 120.0f, 250.0f, 70.0f, false},
      {"bomb", 401.0f, 50.0f, 200.0f, 20.0f, false},    {"bomb", 100.0f, 50.0f, 90.0f, 20.0f, false},
      {"zenite", 500.0f, 50.0f, 200.0f, 20.0f, false},  {"bogus", 500.0f, 50.0f, 90.0f, 20.0f, true},
  };
  for (const eCase& c : cases) {
    // ThreeFoes adds three foes on every call, so those of the row before are dropped first.
    foes_.clear();
    // A metre is 20 units: 500 m puts the aircraft 10000 units west of the target, at x = -9900.
    ThreeFoes(Vec3(100.0f - c.metres * 20.0f, 0.0f, 0.0f), c.type);
    const tRef<eAirAttack> order = Attack(1);
    ASSERT_TRUE(order->LocateTarget(*aircraft_));
    // Opened after the target is found, so the lines counted below come from ChooseDistances.
    CoreTests::eWarnings warnings;
    order->ChooseDistances(*aircraft_);
    EXPECT_FLOAT_EQ(order->GetApproachDistance(), c.approach) << c.type << " " << c.metres;
    EXPECT_FLOAT_EQ(order->GetPullOutDistance(), c.pullOut) << c.type << " " << c.metres;
    EXPECT_FLOAT_EQ(order->GetAttackAltitude(), 12.0f) << c.type;
    EXPECT_FLOAT_EQ(order->GetAimDistance(), c.aim) << c.type;
    EXPECT_EQ(warnings.Count("Unknown weapon place \"bogus\" type for air_attack"), c.warns ? 1u : 0u) << c.type;
    EXPECT_EQ(warnings.Lines().size(), c.warns ? 1u : 0u) << c.type;
  }
}

TEST_F(AirAttack, TwoPassesFlyApproachDiveRunPullOutAgainThenLeaveAndRemoveTheAircraft) {
  ThreeFoes();
  Actor::eWeaponry& weaponry = *aircraft_->GetWeaponry();
  // An attack asked for no passes still flies one, as the counter is lowered after the run: 2
  // passes end at 0, none ends at -1.
  for (const int32_t passes : {2, 0}) {
    altitudes_.clear();
    // Both attacks use the same aircraft, so what the first left in its counters must go.
    aircraft_->removes = 0;
    // The approach takes a second quant; every later leg arrives at once.
    chassis_->moveCommands.clear();
    // The answers are used in order and the last one repeats: 2 keeps a leg going, 6 means it has
    // arrived, 0 that it failed.
    chassis_->moveAnswers = {2, 6};
    const tRef<eAirAttack> order = Attack(passes);
    std::vector<int32_t> states;
    std::vector<bool> firing;
    int32_t result = eOrder::Running;
    // Bounded, so an attack that never ends fails the check for Done instead of hanging the test.
    for (int i = 0; i < 20 && result == eOrder::Running; ++i) {
      result = Quant(*order);
      states.push_back(order->GetState());
      firing.push_back((weaponry.GetFlags() & Actor::eWeaponry::FlagManualFire) != 0);
    }
    EXPECT_EQ(result, eOrder::Done) << passes;
    EXPECT_EQ(aircraft_->removes, 1) << passes;
    // The numbers are approach 1, dive 2, attack run 3, pull-out 4 and leave 5. The manual fire
    // flag is set just in the quants that end in state 3, here the third and the seventh.
    if (passes == 2) {
      // The leave's move task plans in its first quant and moves in the next.
      EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 5, 5, 5}));
      EXPECT_EQ(firing, (std::vector<bool>{false, false, true, false, false, false, true, false, false, false}));
      // The dive goes down to 12 m over T; pull-out and leave climb back to
      // the 20 m of the start.
      EXPECT_EQ(altitudes_, (std::vector<float>{12.0f, 20.0f, 12.0f, 20.0f}));
    } else {
      EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 5, 5, 5})) << "no passes still fly one";
    }
    EXPECT_EQ(order->GetPassesLeft(), passes == 2 ? 0 : -1);
  }
}

TEST_F(AirAttack, TheLegsAreTheirPartsPoints) {
  ThreeFoes(Vec3(100.0f, -3000.0f, 400.0f), "bomb");
  // The approach never arrives, so its child order stays in place and its points can be read.
  chassis_->moveAnswers = {2};
  const tRef<eAirAttack> order = Attack(2);
  ASSERT_EQ(Quant(*order), eOrder::Running);
  // Straight from the south: D = (0, 1, -0.13), B 50 m short of T.
  const Vec3 t = order->GetTarget();
  // The aircraft is 3000 units south and 400 up, so the direction is (0, 3000, -400) over about
  // 3027.
  const Vec3 d = order->GetDirection();
  // 50 m are 1000 units, taken back from the target along the direction.
  const Vec3 b(t.x - d.x * 1000.0f, t.y - d.y * 1000.0f, t.z - d.z * 1000.0f);
  ASSERT_STREQ(ChildClass(*order), "eMoveSmooth");
  {
    // The cast is unchecked; the assertion on the class name above ends the test before it if the
    // child is another order.
    const auto& leg = static_cast<const Order::eMoveSmooth&>(*order->GetChild());
    // K: 90 m short of T, the aircraft on the line.
    EXPECT_NEAR(leg.GetA().x, 100.0f, 1e-2f);
    // The bomb's pull-out distance of 90 m is 1800 units, which puts the turn point near y =
    // -1784.
    EXPECT_NEAR(leg.GetA().y, t.y - d.y * 1800.0f, 1e-2f);
    EXPECT_NEAR(leg.GetB().y, b.y, 1e-2f);
    EXPECT_NEAR(leg.GetC().y, t.y, 1e-2f);
  }
  // The turn point lies halfway between the line and an aircraft off it.
  const Vec3 off(400.0f, -3000.0f, 400.0f);
  // The aircraft is 300 units beside the line and half of that is 150. The line slopes, so the
  // offset shrinks by d.y squared, about 0.983, and x comes to about 247.4 instead of 250.
  const Vec3 k = order->GetTurnPoint(off);
  // The plane's cross product over the line's length in space.
  EXPECT_NEAR(k.x, 100.0f + 150.0f * d.y * d.y, 1e-2f);
  EXPECT_NEAR(k.y, t.y - d.y * 1800.0f, 1e-2f);
  // From here each leg arrives at once. The assertion inside the loops ends the test if the order
  // finishes or fails before the awaited state.
  chassis_->moveAnswers = {6};
  while (order->GetState() != eAirAttack::StatePullOut) ASSERT_EQ(Quant(*order), eOrder::Running);
  const auto& pullOut = static_cast<const Order::eMoveSmooth&>(*order->GetChild());
  // 150 m are 3000 units past the target on the same line, so the pull-out flies straight on
  // before the next turn.
  EXPECT_NEAR(pullOut.GetA().y, t.y + d.y * 3000.0f, 1e-2f) << "F, 150 m beyond T";
  while (order->GetState() != eAirAttack::StateLeave) ASSERT_EQ(Quant(*order), eOrder::Running);
  // The way out is flown by a move task, whereas the legs checked above are smooth moves.
  ASSERT_STREQ(ChildClass(*order), "eMoveTask");
}

TEST_F(AirAttack, WithoutATargetAtTheStartTheAircraftIsRemovedAndTheOrderFails) {
  MakeAircraft(Vec3(0.0f, 0.0f, 400.0f));
  // The selector has no foes to find, so the search at the start comes up empty.
  MakeSelector();
  const tRef<eAirAttack> order = Attack(1);
  CoreTests::eWarnings warnings;
  EXPECT_EQ(Quant(*order), eOrder::Failed);
  EXPECT_EQ(warnings.Count("Can't locate target for air_attack"), 1u);
  EXPECT_EQ(aircraft_->removes, 1);
  // An attack without a selector finds nothing either.
  const tRef<eAirAttack> blind =
      eAirAttack::Create(nullptr, 1, false, false, false, Helper::eRemapableId());
  blind->SetOwner(aircraft_.Get());
  EXPECT_EQ(Quant(*blind), eOrder::Failed);
  // The same aircraft serves both attacks, so the second removal brings the count to 2.
  EXPECT_EQ(aircraft_->removes, 2);
}

TEST_F(AirAttack, AFailedLegPausesThreeToFiveSecondsAndIsBuiltAgain) {
  ThreeFoes();
  // The first move fails, later ones arrive.
  chassis_->moveAnswers = {0, 6};
  const tRef<eAirAttack> order = Attack(1);
  // Copied after the order is made but before its first quant: that quant draws the seed first and
  // then the length of the pause. Another draw in between would shift the foreseen number.
  eRandom next = *Core::g_CurrentRandom;
  (void)next.Next();  // the order's seed
  ASSERT_EQ(Quant(*order), eOrder::Running);
  ASSERT_EQ(order->GetState(), eAirAttack::StatePause);
  // The pause remembers which state to go back to; once the approach is built again the memory is
  // cleared, as the last check shows.
  EXPECT_EQ(order->GetResumeState(), eAirAttack::StateApproach);
  ASSERT_STREQ(ChildClass(*order), "eWait");
  const int32_t duration = static_cast<const Order::eWait&>(*order->GetChild()).GetDuration();
  EXPECT_GE(duration, 3000);
  EXPECT_LT(duration, 5000);
  // The pause's one draw: 3 + 2r seconds.
  const float r = static_cast<float>(next.Next()) * (1.0f / 16777216.0f);
  // r = 0.5, for example, makes a pause of 4 seconds.
  EXPECT_EQ(duration, Core::SecondsToMs(3.0f + 2.0f * r));
  int quanta = 0;
  while (order->GetState() == eAirAttack::StatePause && quanta < 100) {
    ASSERT_EQ(Quant(*order), eOrder::Running);
    ++quanta;
  }
  // The division rounds down and the one added is the quant in which the wait is found to be over:
  // a pause of exactly ten steps takes eleven quants.
  EXPECT_EQ(quanta, duration / kStep + 1);
  EXPECT_EQ(order->GetState(), eAirAttack::StateApproach) << "the approach built again";
  ASSERT_STREQ(ChildClass(*order), "eMoveSmooth");
  EXPECT_EQ(order->GetResumeState(), eAirAttack::StateNone);
}

TEST_F(AirAttack, TheSelectorDrawsFromTheOrdersGeneratorAndLeavesTheGameGeneratorAsItWas) {
  ThreeFoes();
  // Two of the three, give or take one: the amount takes a draw.
  auto* standard = dynamic_cast<Helper::Selection::eASE_Standart*>(selector_.GetEngine());
  // Around 2 with a spread of 1. Without a spread the selection would take no draw for the amount,
  // and the test would prove less.
  standard->amount.value = eRandomParameter(2.0f, 1.0f);
  const tRef<eAirAttack> order = Attack(1);
  // Seed and count are both kept, so a draw taken from the game's generator would show even if one
  // of the two were equal by chance.
  const uint32_t seed = Core::g_CurrentRandom->GetSeed();
  const uint32_t count = Core::g_CurrentRandom->GetCount();
  ASSERT_TRUE(order->LocateTarget(*aircraft_));
  EXPECT_EQ(Core::g_CurrentRandom->GetSeed(), seed);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), count);
  // The pointer is compared too: whatever generator serves the selection, the game's own must be
  // the current one again afterwards.
  EXPECT_EQ(Core::g_CurrentRandom, &Core::g_GameRandom);
  // Each run selects as the order's seed says, whatever the game generator
  // drew meanwhile.
  const Vec3 first = order->GetTarget();
  // The game's generator is moved on between the runs, so an equal target can't come from its
  // state.
  for (int i = 0; i < 5; ++i) {
    (void)Core::Random();
    ASSERT_TRUE(order->LocateTarget(*aircraft_));
    ExpectNear(order->GetTarget(), first, "the same selection");
  }
}

TEST_F(AirAttack, TheAimAtTheGroundAheadKeepsTheWeaponsFiringBit) {
  ThreeFoes();
  chassis_->moveAnswers = {2};
  const tRef<eAirAttack> order = Attack(1);
  ASSERT_EQ(Quant(*order), eOrder::Running);
  Actor::eWeapon* weapon = aircraft_->GetWeaponry()->GetCurrentWeapon();
  ASSERT_NE(weapon, nullptr);
  // Switching on, off and on again covers both changes. Each quant aims the weapon afresh at a
  // point, and the aim must not write over the firing bit that was set just before.
  for (const bool on : {true, false, true}) {
    weapon->SetFlag(Actor::eWeapon::Firing, on);
    ASSERT_EQ(Quant(*order), eOrder::Running);
    EXPECT_EQ(weapon->Has(Actor::eWeapon::Firing), on);
    ASSERT_EQ(weapon->GetTarget().GetKind(), eTarget::kPoint);
    EXPECT_EQ(weapon->GetSource(), Actor::eWeapon::SourcePlayer);
  }
  // 70 m (the rocket's aim) ahead along the aircraft's forward axis, which
  // the start turned from S to E.
  const Vec3 h = order->GetAimPoint(*aircraft_);
  const Vec3& forward = aircraft_->GetWorldMatrix().R0;
  EXPECT_NEAR(h.x, 100.0f + forward.x * 1400.0f, 1e-2f);
  EXPECT_NEAR(h.y, -1000.0f + forward.y * 1400.0f, 1e-2f);
  // The start turned the aircraft level along the line from the start point to the exit, which
  // here runs straight along y.
  EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
  EXPECT_EQ(h.z, 0.0f);
}

TEST_F(AirAttack, ASavedAttackResumesItsStateWithTheSavedGeometryAndRoundTrips) {
  ThreeFoes();
  const tRef<eAirAttack> order = Attack(2);
  while (order->GetState() != eAirAttack::StateAttackRun) ASSERT_EQ(Quant(*order), eOrder::Running);
  const std::string text = SaveFields(*order);
  const tRef<eAirAttack> loaded = LoadFields(text);
  // Saving what was loaded must give the same text, so a field that is written but not read back,
  // or the reverse, shows up here.
  EXPECT_EQ(SaveFields(*loaded), text);
  EXPECT_TRUE(loaded->IsLoaded());
  EXPECT_EQ(loaded->GetState(), eAirAttack::StateAttackRun);
  // Both orders steer the same aircraft, so the first is stopped before the copy takes over. Its
  // target can still be read for the comparison below.
  order->Stop();

  // The units move after the save: the resumed run keeps the saved target.
  for (const tRef<eActor>& foe : foes_) foe->WorldMatrix().T.y += 500.0f;
  loaded->SetOwner(aircraft_.Get());
  ASSERT_EQ(Quant(*loaded), eOrder::Running);
  EXPECT_EQ(loaded->GetState(), eAirAttack::StatePullOut) << "the run leg flown";
  ExpectNear(loaded->GetTarget(), order->GetTarget(), "the saved target");
  // The loaded mark lasts until the first quant has resumed the state; from then on the order goes
  // on like one that was never saved.
  EXPECT_FALSE(loaded->IsLoaded());
  // The next pass selects again.
  ASSERT_EQ(Quant(*loaded), eOrder::Running);
  // The pass that follows looks for its target again, and all three units have moved by 500, so
  // the average moves with them.
  EXPECT_EQ(loaded->GetState(), eAirAttack::StateApproach);
  ExpectNear(loaded->GetTarget(), Vec3(100.0f, 500.0f, 0.0f), "the units where they are now");

  // The registry's order, never started, writes an empty selector.
  const tRef<eOrder> blank = Order::CreateByName("eAirAttack");
  ASSERT_NE(blank, nullptr);
  const std::string empty = SaveFields(*blank);
  // A blank order has no selector, and its text must load and save again without one.
  EXPECT_EQ(SaveFields(*LoadFields(empty)), empty);
}

TEST_F(AirAttack, AnAttackStoppedDuringItsRunStopsTheWeaponsFiringByHand) {
  ThreeFoes();
  const tRef<eAirAttack> running = Attack(1);
  while (running->GetState() != eAirAttack::StateAttackRun) ASSERT_EQ(Quant(*running), eOrder::Running);
  // Checked first, because the test would prove nothing if the run had not switched manual fire
  // on.
  ASSERT_NE(aircraft_->GetWeaponry()->GetFlags() & Actor::eWeaponry::FlagManualFire, 0u);
  running->Stop();
  EXPECT_FALSE(running->IsAttackRun());
  EXPECT_EQ(aircraft_->GetWeaponry()->GetFlags() & Actor::eWeaponry::FlagManualFire, 0u);
}

TEST_F(AirAttack, ALoadedAttackThatNeverStartedStartsAfresh) {
  ThreeFoes();
  const tRef<eAirAttack> order = Attack(1);
  // Saved before its first quant, so the text holds no state to resume. The loaded order has to
  // begin like a new one and choose its own target.
  const tRef<eAirAttack> loaded = LoadFields(SaveFields(*order));
  loaded->SetOwner(aircraft_.Get());
  chassis_->moveAnswers = {2};
  EXPECT_EQ(Quant(*loaded), eOrder::Running);
  EXPECT_EQ(loaded->GetState(), eAirAttack::StateApproach);
  ExpectNear(loaded->GetTarget(), Vec3(100.0f, 0.0f, 0.0f), "selected at the start");
}

TEST_F(AirAttack, TheEdgeSearchIsBounded) {
  ThreeFoes();
  const tRef<eAirAttack> order = Attack(1);
  // Finds the target at (100, 0, 0), the point the searches below set out from.
  ASSERT_TRUE(order->LocateTarget(*aircraft_));
  Scene::eClipper clipper;
  // A search walks in steps of 800 units, clamps the point that crosses a limit and adds one more
  // step. Straight up that is 4800 clamped to 4096, then 4896.
  clipper.world = Box2(Vec2(-2000.0f, -2000.0f), Vec2(2000.0f, 2000.0f));
  CoreTests::eWarnings warnings;
  // From (100, 0, 0): 900, 1700, 2500 clamped to 2000, plus a step.
  ExpectNear(order->FindEdgePoint(clipper, Vec3(1, 0, 0)), Vec3(2800.0f, 0.0f, 0.0f), "one step past the edge");
  // Straight up the height limit of 4096 is met.
  ExpectNear(order->FindEdgePoint(clipper, Vec3(0, 0, 1)), Vec3(100.0f, 0.0f, 4896.0f), "over the height limit");
  EXPECT_TRUE(warnings.Lines().empty());
  // An area without an edge that way: the bound, warned once per order.
  clipper.world = Box2(Vec2(-1e30f, -1e30f), Vec2(1e30f, 1e30f));
  const Vec3 far = order->FindEdgePoint(clipper, Vec3(1, 0, 0));
  // The search gives up after 1000 steps of 800 units, so even an area without a reachable edge
  // yields a finite point.
  EXPECT_FLOAT_EQ(far.x, 100.0f + 800.0f * 1000.0f);
  (void)order->FindEdgePoint(clipper, Vec3(0, 1, 0));
  // The second search, along y, meets the bound as well but adds no line: the warning names the
  // first direction and is given once.
  EXPECT_EQ(warnings.Count("air_attack: no edge along (1, 0, 0)"), 1u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
}

TEST_F(AirAttack, TheTargetAltitudeGoesOnlyToAnAirborneChassisAndAMissingOneWarnsOnce) {
  ThreeFoes();
  const struct {
    bool airborne;
    bool hasFunction;
    size_t altitudes;
    size_t warnings;
  } cases[] = {{true, true, 4, 0}, {false, true, 0, 0}, {true, false, 0, 1}};
  // Two passes ask for an altitude four times, a dive and a climb in each. A chassis that is not
  // airborne is not asked and gives no warning; an airborne one without the function warns on the
  // first of the four.
  for (const auto& c : cases) {
    airborne_ = c.airborne;
    hasAltitude_ = c.hasFunction;
    altitudes_.clear();
    CoreTests::eWarnings warnings;
    const tRef<eAirAttack> order = Attack(2);
    int32_t result = eOrder::Running;
    for (int i = 0; i < 20 && result == eOrder::Running; ++i) result = Quant(*order);
    // A missing altitude does not stop the attack, which still flies its passes to the end.
    EXPECT_EQ(result, eOrder::Done);
    EXPECT_EQ(altitudes_.size(), c.altitudes);
    EXPECT_EQ(warnings.Count("has no target altitude"), c.warnings);
  }
}

TEST_F(AirAttack, APullOutMaySwitchToTheNextWeapon) {
  ThreeFoes();
  Actor::eWeaponry& weaponry = *aircraft_->GetWeaponry();
  // Three in ten switch at a pull-out; without random_weapon none does.
  for (const bool random : {true, false}) {
    int switched = 0;
    constexpr int kRuns = 300;
    // Three in ten of 300 runs are about 90. The bounds of 60 and 120 lie nearly four standard
    // deviations away, so chance alone will hardly ever fail the test.
    for (int run = 0; run < kRuns; ++run) {
      // Every run starts at the first place, so index 1 at the pull-out means a switch. Two passes
      // are needed, since an attack with one leaves without a pull-out.
      weaponry.SetCurrentPlace(0);
      const tRef<eAirAttack> order = Attack(2, false, random);
      while (order->GetState() != eAirAttack::StatePullOut) ASSERT_EQ(Quant(*order), eOrder::Running);
      switched += weaponry.GetCurrentIndex() == 1 ? 1 : 0;
      // Stopped so that the next run's order has the aircraft to itself.
      order->Stop();
    }
    if (random) {
      EXPECT_GT(switched, kRuns / 5);
      EXPECT_LT(switched, kRuns * 2 / 5);
    } else {
      EXPECT_EQ(switched, 0);
    }
  }
  // After the last place the first.
  weaponry.SetCurrentPlace(1);
  Actor::SelectNextWeapon(*aircraft_);
  EXPECT_EQ(weaponry.GetCurrentIndex(), 0);
}

TEST_F(AirAttack, TheDebugPathDrawsTheRemainingLegs) {
  ThreeFoes();
  chassis_->moveAnswers = {2};
  const tRef<eAirAttack> order = Attack(1);
  Order::eOrderQuery query;
  query.kind = eAirAttack::kQueryDrawPath;
  EXPECT_FALSE(order->Query(query)) << "not started";
  ASSERT_EQ(Quant(*order), eOrder::Running);
  // The query answers true once the attack has started, even where there is no mesh to draw into.
  EXPECT_TRUE(order->Query(query)) << "started (no mesh in this test)";

  // CollectPath takes the aircraft's place as an argument, so the expected lines are built from
  // that same point.
  const Vec3 a = chassis_->position;
  const Vec3 k = order->GetTurnPoint(a);
  const Vec3 b = order->GetApproachPoint();
  const Vec3 t = order->GetTarget();
  std::vector<eAirAttack::ePathLine> lines;
  order->CollectPath(a, lines);
  ASSERT_EQ(lines.size(), 3u);
  const eAirAttack::ePathLine expected[] = {{a, k, 0xff00ff00u}, {k, b, 0xff7f7f00u}, {b, t, 0xff7f0000u}};
  for (size_t i = 0; i < 3; ++i) {
    ExpectNear(lines[i].from, expected[i].from, "from");
    ExpectNear(lines[i].to, expected[i].to, "to");
    EXPECT_EQ(lines[i].argb, expected[i].argb) << i;
  }
  // The legs arrive at once now, so each quant moves on by one state and the path gets shorter:
  // three lines in the approach, two in the dive, one in the run, none in the pull-out.
  chassis_->moveAnswers = {6};
  while (order->GetState() != eAirAttack::StateDive) ASSERT_EQ(Quant(*order), eOrder::Running);
  // Emptied before each call, so the size counts that call's lines alone.
  lines.clear();
  order->CollectPath(a, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].argb, 0xffffff00u);
  EXPECT_EQ(lines[1].argb, 0xff7f0000u);
  ASSERT_EQ(Quant(*order), eOrder::Running);
  ASSERT_EQ(order->GetState(), eAirAttack::StateAttackRun);
  lines.clear();
  order->CollectPath(a, lines);
  ASSERT_EQ(lines.size(), 1u);
  ExpectNear(lines[0].from, a, "the aircraft");
  ExpectNear(lines[0].to, t, "T");
  EXPECT_EQ(lines[0].argb, 0xffff0000u);
  ASSERT_EQ(Quant(*order), eOrder::Running);
  lines.clear();
  order->CollectPath(a, lines);
  EXPECT_TRUE(lines.empty()) << "the pull-out draws nothing";
}

TEST_F(AirAttack, TheCommandsEntryMakesTheAttack) {
  ThreeFoes();
  Helper::eOrderMakerCalls::eAirAttackRecord record;
  record.enemies = &selector_;
  record.count = 3;
  record.moveFromBack = true;
  record.forcePlacement = true;
  record.randomWeapon = false;
  record.waypoint = Helper::eRemapableId("north");
  // The maker hands over a bare pointer with its reference, which the tRef takes over without
  // adding another.
  const tRef<eOrder> made(Helper::OrderMakerCalls().newAirAttack(record), kAdoptRef);
  ASSERT_NE(made, nullptr);
  const auto* attack = dynamic_cast<const eAirAttack*>(made.Get());
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->GetPassesLeft(), 3);
  EXPECT_TRUE(attack->GetMoveFromBack());
  EXPECT_TRUE(attack->GetForcePlacement());
  EXPECT_FALSE(attack->GetRandomWeapon());
  EXPECT_EQ(attack->GetWaypoint().GetText(), "north");
  ASSERT_NE(attack->GetSelector(), nullptr);
  // The order has a selector of its own, so the one in the record may change or go while the
  // attack is still waiting to run.
  EXPECT_NE(attack->GetSelector(), &selector_) << "a clone";
  EXPECT_EQ(attack->GetState(), eAirAttack::StateNone);
  EXPECT_EQ(attack->GetSeed() >> 24, 0) << "24 bits";
}

TEST_F(AirAttack, ForcedPlacementPutsTheAircraftAtTheStartFacingTheExit) {
  ThreeFoes(Vec3(100.0f, -1000.0f, 400.0f));
  chassis_->moveAnswers = {2};
  // Made without the Attack helper, which leaves forced placement off.
  const tRef<eAirAttack> order =
      eAirAttack::Create(&selector_, 1, false, true, false, Helper::eRemapableId());
  order->SetOwner(aircraft_.Get());
  ASSERT_EQ(Quant(*order), eOrder::Running);
  const Vec3& at = aircraft_->GetWorldMatrix().T;
  EXPECT_NEAR(at.x, order->GetStartPoint().x, 1e-2f);
  EXPECT_NEAR(at.y, order->GetStartPoint().y, 1e-2f);
  const Vec3 e = order->GetExitPoint();
  const Vec3 s = order->GetStartPoint();
  // The yaw uses x and y alone. Start and exit share x = 100 here, so it is a quarter turn and the
  // facing is (0, 1, 0), level although the line itself slopes down.
  const float yaw = std::atan2(e.y - s.y, e.x - s.x);
  EXPECT_NEAR(aircraft_->GetWorldMatrix().R0.x, std::cos(yaw), 1e-5f);
  EXPECT_NEAR(aircraft_->GetWorldMatrix().R0.y, std::sin(yaw), 1e-5f);
  EXPECT_EQ(aircraft_->GetWorldMatrix().R0.z, 0.0f);
  // The cruise altitude is the height above ground in metres: 400 units are 20 m.
  EXPECT_FLOAT_EQ(order->GetCruiseAltitude(), 20.0f);
  order->Stop();
}

// --- Routes: the root state and the attack along a waypoint route ------------------------

class AirRoutes : public AirAttack {
 protected:
  // The world event comes first, then the territory, then the helper block with the two waypoints.
  // TearDown undoes them in the opposite order.
  void SetUp() override {
    AirAttack::SetUp();
    eEvent setup;
    setup.id = Scene::kEventWorldSetup;
    eEvent::Send(setup);
    Scene::CreateTerritory();
    MissionTests::LoadHelperBlock(R"({waypoints
        {"north" {position 100 1500 0} {radius 20} {transition "south"}}
        {"south" {position 100 -1500 0} {radius 20}}})");
  }
  void TearDown() override {
    // The foes and the aircraft are let go before the helpers and the territory, so that none of
    // them outlives what it may refer to.
    foes_.clear();
    aircraft_ = tRef<ActorTests::eTestAircraft>();
    eEvent destroying;
    destroying.id = Helper::kEventDestroying;
    eEvent::Send(destroying);
    Scene::ReleaseTerritory();
    eEvent destroyed;
    destroyed.id = Scene::kEventWorldDestroyed;
    eEvent::Send(destroyed);
    AirAttack::TearDown();
  }
  // As a member it exists before SetUp loads the helper block and lasts until after TearDown.
  const MissionTests::eTestCommands commands_;
};

TEST_F(AirRoutes, AirborneNamesABrainAndARootInTwoRegistries) {
  // The three spellings used in this test show that both registries look names up without regard
  // to case. The same name gives a brain in one and a root state in the other.
  const tRef<Actor::eBrain> brain = Actor::eBrain::CreateByName("AIRBORNE");
  ASSERT_NE(brain, nullptr);
  EXPECT_NE(dynamic_cast<Actor::eAirborneBrain*>(brain.Get()), nullptr);
  const tRef<eResource> copy = brain->New();
  EXPECT_NE(dynamic_cast<Actor::eAirborneBrain*>(copy.Get()), nullptr);
  const std::unique_ptr<Actor::eBrainState> root = Actor::eBrainState::CreateByName("Airborne");
  EXPECT_NE(dynamic_cast<Actor::eABS_Root*>(root.get()), nullptr);
  const Actor::eBrainStateRegistration* record = Actor::eBrainStateRegistration::Find("airborne");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, Actor::eBrainStateRegistration::KindRoot);
}

TEST_F(AirRoutes, TheRootIdlesWithoutARouteAndFliesItsWaypointsWithANotice) {
  MakeAircraft(Vec3(100.0f, 0.0f, 400.0f));
  Actor::eBrain& brain = *aircraft_->GetBrain();
  brain.SetState(Actor::eBrainState::CreateByName("airborne"));
  Actor::eBrainState& root = *brain.GetRootState();
  EXPECT_EQ(root.GetName(), "airborne");
  // A leftover text shows that a pass without a route clears it, and does not merely leave it
  // alone.
  root.SetText("stale");
  root.Think();
  EXPECT_EQ(root.GetText(), "");
  EXPECT_EQ(brain.GetStateOrder(), nullptr);

  brain.GetRoute().Start(Helper::eRemapableId("north"), aircraft_.Get(), false);
  root.Think();
  EXPECT_EQ(root.GetText(), "waypoint [north]");
  const Order::eComplexOrder* state = brain.GetStateOrder();
  ASSERT_NE(state, nullptr);
  // The state order has two steps, and the second is the notice that tells the root the waypoint
  // is done.
  ASSERT_EQ(state->Count(), 2u);
  EXPECT_STREQ(state->GetChild(1)->GetClassName(), "eNotifyState");

  // The notice: the zone centre to the aircraft; the next pass at once
  // only when the steps before it are done.
  chassis_->position = Vec3(300.0f, 700.0f, 400.0f);
  // Cleared first, so that the request seen below can come from the notice alone.
  brain.SetStatus(Actor::eBrain::StatusUpdateRequested, false);
  // With 0 the zone centre moves to the aircraft but no pass is asked for; with 1 the pass is
  // asked for too.
  root.Send(Actor::eABS_Root::kWaypointDone, 0);
  EXPECT_FLOAT_EQ(brain.GetZoneCentre().x, 300.0f);
  EXPECT_FLOAT_EQ(brain.GetZoneCentre().y, 700.0f);
  EXPECT_FALSE(brain.HasStatus(Actor::eBrain::StatusUpdateRequested));
  root.Send(Actor::eABS_Root::kWaypointDone, 1);
  EXPECT_TRUE(brain.HasStatus(Actor::eBrain::StatusUpdateRequested));
  // The state order is dropped while the aircraft and the waypoints it flies to still exist.
  brain.SetStateOrder({});
}

TEST_F(AirRoutes, AlongARouteTheWeaponsFireNearTheTargetAndTheStopClearsTheRoute) {
  // 8000 units, or 400 m, south of the targets, well outside the range in which the weapons may
  // fire.
  ThreeFoes(Vec3(100.0f, -8000.0f, 400.0f));
  chassis_->moveAnswers = {2};
  const tRef<eAirAttack> order = eAirAttack::Create(&selector_, 1, false, false, false, Helper::eRemapableId("north"));
  order->SetOwner(aircraft_.Get());
  // This test calls Update directly and moves the clock itself, because the step added by Quant
  // would blur the exact 1000 ms between checks.
  const int32_t start = Core::GetQuantControl().GetTime();
  ASSERT_EQ(order->Update(), eOrder::Running);
  EXPECT_EQ(order->GetState(), eAirAttack::StateWaypoint);
  EXPECT_TRUE(order->GetFollower().HasWaypoint());
  EXPECT_EQ(order->GetNextCheck(), start + 1000) << "checked at the start, then once a second";
  EXPECT_FALSE(order->IsAttackRun()) << "far from the targets";
  // Near the midpoint of B and T (within 60 m for the rocket's 120 m).
  const Vec3 b = order->GetApproachPoint();
  const Vec3 t = order->GetTarget();
  // The aircraft is put 400 units, or 20 m, beside the midpoint, inside the 60 m that are half the
  // approach distance of 120.
  chassis_->position = Vec3((b.x + t.x) * 0.5f + 400.0f, (b.y + t.y) * 0.5f, (b.z + t.z) * 0.5f);
  world_.Advance(999);
  ASSERT_EQ(order->Update(), eOrder::Running);
  EXPECT_FALSE(order->IsAttackRun()) << "not yet checked";
  // 999 ms and 1 ms make the full second, so the check falls due in this update and not in the one
  // before.
  world_.Advance(1);
  ASSERT_EQ(order->Update(), eOrder::Running);
  EXPECT_TRUE(order->IsAttackRun());
  EXPECT_NE(aircraft_->GetWeaponry()->GetFlags() & Actor::eWeaponry::FlagManualFire, 0u);
  order->Stop();
  // Stopping also lets go of the waypoint, so the aircraft does not go on along the route for an
  // attack that has ended.
  EXPECT_FALSE(order->GetFollower().HasWaypoint());
}

}  // namespace

}  // namespace AirAttackTests
