// The vehicle's flags, entered at start-up and found by name; the root
// state's steps on the tank of the vehicle tests, scene by scene with
// seeded draws: bailing out when burning, sinking, overturned, attacked,
// injured or about to be crushed, the wrong crew let out, the repairer, the
// approach, the detour, the search and the turret looking around.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/crew_emission.h"
#include "actor/emit_order.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/tests/vehicle_root_fixture.h"
#include "actor/vehicle_brain.h"
#include "actor/vehicle_flags.h"
#include "actor/vehicle_root.h"
#include "actor/wait_order.h"
#include "bone/bone.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/tags.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_area.h"
#include "geometry/c_rigid_body.h"
#include "io/repository.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "math/mat34.h"
#include "order/order_flags.h"
#include "script/ables.h"
#include "testsupport/core/log_capture.h"

namespace VehicleRootTests {

namespace {

// Registration comes before any world exists here: the first loop works on the name table alone,
// and the second half checks that text and actor reach the same flags. The counts at the end tie
// both halves together.
TEST(VehicleFlags, TheSixNamesAreActorFlagsFromStartUpAndAreFoundByName) {
  std::set<int> numbers;
  for (const eTag* name : {&Actor::EmitOnAttackFlag(), &Actor::EmitPassengersOnEnemyFlag(),
                           &Actor::EmitCrewOnInjureFlag(), &Actor::EmitOnManDieFlag(), &Actor::BurningFlag(),
                           &Actor::SinkingFlag()}) {
    // ASSERT_GE stops the test on a negative number, because the checks below would mean nothing
    // for a name that has no entry.
    const int number = Actor::eAbles::Find(*name);
    ASSERT_GE(number, 0) << name->GetText();
    // The start-up names keep the first ten numbers.
    EXPECT_GE(number, 10) << name->GetText();
    EXPECT_LT(number, Actor::eAbles::kMaxFlags);
    // A name entered again keeps its number.
    EXPECT_EQ(Actor::eAbles::Register(*name), number);
    numbers.insert(number);
  }
  // A set keeps one copy of equal numbers, so a size of 6 shows that no two of the names share a
  // flag. With a shared number, setting one flag would set the other too.
  EXPECT_EQ(numbers.size(), 6u);
  EXPECT_EQ(Actor::EmitPassengersOnEnemyFlag().GetText(), "emit_passangers_on_enemy");
  EXPECT_EQ(Actor::EmitOnManDieFlag().GetText(), "emit_on_mandie");

  // A description's text sets them by name; the actor answers by name.
  ActorTests::eFakeWorld world;
  const tRef<eActor> tank = world.NewActor();
  Actor::eAbles ables;
  // The first flag is written in mixed case and still has to be found through EmitOnAttackFlag, so
  // text from a description is matched without regard to case.
  ables.FromText("crew Emit_On_Attack sinking");
  tank->SetAbles(ables);
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::EmitOnAttackFlag()));
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::SinkingFlag()));
  EXPECT_FALSE(tank->HasTaggedFlag(Actor::BurningFlag()));
  tank->SetTaggedFlag(Actor::BurningFlag(), true);
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::BurningFlag()));
  int set = 0;
  // NextSet takes the flag to start behind, so -1 begins before flag 0, and a negative result ends
  // the walk. The count of 4 is crew, emit_on_attack and sinking from the text plus burning, set
  // afterwards by name.
  for (int flag = tank->GetAbles().NextSet(-1); flag >= 0; flag = tank->GetAbles().NextSet(flag)) ++set;
  EXPECT_EQ(set, 4) << tank->GetAbles().ToText(' ');
}

// Adds two helpers to the shared vehicle fixture: one overturns the tank by writing its matrix
// directly, the other reads who sits where. Tests that run several scenes call TearDown and SetUp
// by hand at the end of each one.
class VehicleRoot : public ActorTests::VehicleRootFixture {
 protected:
  // The tank tilted about its x axis by the degrees.
  void Tilt(float degrees) {
    // Degrees become radians, then the second and third rows are turned together so they stay unit
    // length and at right angles. At 90 degrees R1 is (0, 0, 1) and R2 is (0, -1, 0), so the
    // tank's own up axis lies level. The first row is left alone, which makes x the axis of the
    // tilt.
    const float a = degrees * 0.017453292519943295f;
    Mat34& world = Tank().WorldMatrix();
    world.R1 = Vec3(0.0f, std::cos(a), std::sin(a));
    world.R2 = Vec3(0.0f, -std::sin(a), std::cos(a));
  }
  // Null comes back for a place the tank does not have as well as for one without an occupant, so
  // a misspelt place name looks like an empty seat. The cast is unchecked: whoever sits in these
  // places has to be an eActor.
  eActor* Occupant(const char* place) const {
    const Entity::ePlacer& placer = Tank().GetPlacer();
    const Entity::ePlacer::ePlace* seat = placer.GetPlace(placer.FindPlaceIndexByTag(eTag(place)));
    return seat ? static_cast<eActor*>(seat->GetOccupant()) : nullptr;
  }
};

TEST_F(VehicleRoot, TheRootIsFoundByNameAndAttachesWithTheCrushConstants) {
  const Actor::eBrainStateRegistration* record = Actor::eBrainStateRegistration::Find("VEHICLE");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, Actor::eBrainStateRegistration::KindRoot);
  MakeRootTank();
  EXPECT_EQ(Root().GetName(), "vehicle");
  EXPECT_FLOAT_EQ(Root().GetCrushTime(), 10000.0f);
  EXPECT_FLOAT_EQ(Root().GetCrushLength(), 60.0f);
  // Both repair times lie one second after the start. The repairer tests count on this when they
  // advance the clock by 1000 to reach the first call.
  EXPECT_EQ(Root().GetRepairCallTime(), kStart + 1000);
  EXPECT_EQ(Root().GetRepairCheckTime(), kStart + 1000);
}

// Scenes of one pass each: what the vehicle says, raises and installs.
TEST_F(VehicleRoot, BurningSinkingAndOverturnedVehiclesLetTheirCrewOut) {
  struct eScene {
    const char* what;
    bool burning;
    bool sinking;
    bool user;
    float tilt;
    const char* text;
    const char* policy;  // "" nothing installed
    // The wait before the crew leaves is drawn at random, so a scene gives a half-open range
    // instead of a value: for burning, 1000 passes and 3000 does not.
    int32_t waitLow;
    int32_t waitHigh;
    std::vector<int32_t> talk;
    std::vector<std::string> raised;
  };
  const eScene scenes[] = {
      {"burning", true, false, false, 0.0f, "burning", "eEmitAndBurn", 1000, 3000, {9}, {}},
      {"burning under the player", true, false, true, 0.0f, "", "", 0, 0, {}, {}},
      {"sinking", false, true, false, 0.0f, "sinking", "eEmitOnSink", 300, 800, {}, {}},
      {"sinking under the player", false, true, true, 0.0f, "sinking", "eEmitOnSink", 300, 800, {}, {}},
      {"tilted 71 degrees", false, false, false, 71.0f, "upsidedown", "eEmitOnSink", 300, 800, {}, {"upside_down"}},
      {"tilted 70 degrees", false, false, false, 70.0f, "", "", 0, 0, {}, {}},
      {"tilted 69 degrees", false, false, false, 69.0f, "", "", 0, 0, {}, {}},
  };
  for (const eScene& scene : scenes) {
    MakeRootTank();
    Board();
    // Cleared after boarding, so that the comparisons below see just what this one pass said and
    // raised.
    world_.ClearJournal();
    raised.clear();
    SetFlag(Actor::BurningFlag(), scene.burning);
    SetFlag(Actor::SinkingFlag(), scene.sinking);
    Brain().SetControl(scene.user ? Actor::ControlUser : Actor::ControlAI);
    Tilt(scene.tilt);
    Pass();
    EXPECT_EQ(Root().GetText(), scene.text) << scene.what;
    EXPECT_EQ(EmitPolicy(), scene.policy) << scene.what;
    EXPECT_EQ(TalkEvents(), scene.talk) << scene.what;
    EXPECT_EQ(raised, scene.raised) << scene.what;
    if (*scene.policy) {
      // The order of the steps matters: the wait stands before the emission, so the crew is still
      // in its seats when the pass ends.
      EXPECT_EQ(StateSteps(), (std::vector<std::string>{"eWait", "eEmit"})) << scene.what;
      EXPECT_EQ(StateEmit()->GetMode(), Order::eEmit::ModeAll) << scene.what;
      EXPECT_GE(StateWait(), scene.waitLow) << scene.what;
      EXPECT_LT(StateWait(), scene.waitHigh) << scene.what;
      // The cast gives null if the installed policy is not one that carries a body, and the
      // assertion then ends the test before the pointer is used.
      const auto* policy = dynamic_cast<const eEmitWithBody*>(StateEmit()->GetDestination()->GetPolicy().get());
      ASSERT_NE(policy, nullptr);
      EXPECT_EQ(policy->GetVehicle(), &Tank());
    } else {
      EXPECT_EQ(StateEmit(), nullptr) << scene.what;
      // With no emission installed the driver must still be seated; this separates a vehicle that
      // did nothing from one that threw its crew out directly without an order.
      EXPECT_EQ(Occupant("driver"), &Crew(0)) << scene.what;
    }
    // The framework calls SetUp before the test and TearDown after it, so the manual pair keeps
    // them balanced: each scene closes its own world and opens the next, and the framework closes
    // the last one. Swapping the two calls would set up twice in a row.
    TearDown();
    SetUp();
  }
}

// Scenes of one pass each on a crewed AI tank with an enemy in sight.
TEST_F(VehicleRoot, PassengersLeaveAtAnEnemyAndTheCrewWhenAttackedOrAnAllyDied) {
  struct eScene {
    const char* what;
    // Held as a pointer because the check of the ally-died mark further down compares addresses.
    // That works as long as the flag functions hand out the same object on each call.
    const eTag* flag;
    bool attacked;
    bool allyDied;
    const char* text;
    // The mode tells the cases apart: passengers leaving at an enemy and a crew reacting to a dead
    // ally use ModeNoVisor, while an attacked crew leaves with ModeAll.
    int32_t mode;  // 0: no emit order
    std::vector<int32_t> talk;
  };
  const eScene scenes[] = {
      {"an enemy, passengers let out", &Actor::EmitPassengersOnEnemyFlag(), false, false, "emit_passengers",
       Order::eEmit::ModeNoVisor, {10}},
      {"attacked, crew let out", &Actor::EmitOnAttackFlag(), true, false, "emit_on_attack", Order::eEmit::ModeAll,
       {10}},
      {"attacked without the flag", &Actor::EmitOnManDieFlag(), true, false, "", 0, {}},
      {"an ally died", &Actor::EmitOnManDieFlag(), false, true, "emit_on_mandie", Order::eEmit::ModeNoVisor, {}},
      {"an ally died without the flag", &Actor::EmitOnAttackFlag(), false, true, "", 0, {}},
  };
  for (const eScene& scene : scenes) {
    MakeRootTank();
    Board();
    SetFlag(*scene.flag);
    Actor::Sensor::eEntry seen = Seen(Enemy("tank", Vec3(3000.0f, 0.0f, 0.0f)), Vec3(3000.0f, 0.0f, 0.0f));
    // The attack bit is added to the entry before it goes into the memory. Without it the entry is
    // just an enemy in sight, as in the first scene.
    if (scene.attacked) seen.relation |= 0x100;
    Memory().push_back(seen);
    Brain().SetAllyDied(scene.allyDied);
    world_.ClearJournal();
    Pass();
    if (scene.mode != 0) {
      EXPECT_EQ(Root().GetText(), scene.text) << scene.what;
      ASSERT_NE(StateEmit(), nullptr) << scene.what;
      EXPECT_EQ(StateEmit()->GetMode(), scene.mode) << scene.what;
      EXPECT_EQ(EmitPolicy(), "eEmitOnAttack") << scene.what;
      // Unlike the burning and sinking scenes there is no eWait in front, so the emission is the
      // whole state order.
      EXPECT_EQ(StateSteps(), std::vector<std::string>{"eEmit"}) << scene.what;
    } else {
      EXPECT_EQ(StateEmit(), nullptr) << scene.what;
    }
    EXPECT_EQ(TalkEvents(), scene.talk) << scene.what;
    // The ally-died mark is used up only by a vehicle that reacts to it.
    EXPECT_EQ(Brain().HasAllyDied(), scene.allyDied && scene.flag != &Actor::EmitOnManDieFlag()) << scene.what;
    TearDown();
    SetUp();
  }
}

// The second half hands the root state its notify events directly, without running the orders that
// would send them, so each kind's effect can be checked on its own.
TEST_F(VehicleRoot, GivenOrdersRunAndTheStatesNotifyKindsDoTheirPart) {
  MakeRootTank();
  Board();
  Chassis().position = Vec3(123.0f, 45.0f, 0.0f);
  (void)Tank().AddOrder(Order::eWait::Create(5.0f), Order::eOrderFlags(Order::eOrderFlags::Queue, 0));
  Pass();
  EXPECT_EQ(Root().GetText(), "interface");
  // An order given from outside goes first: the state names itself "interface" and installs
  // nothing of its own that could compete with it.
  EXPECT_EQ(Brain().GetStateOrder(), nullptr);

  // Behind a waypoint order: the zone centre comes along, and the next
  // pass is asked for only when the order ran.
  for (const int32_t ran : {0, 1}) {
    // Status and zone centre are reset on each round, otherwise the second round would pass on
    // what the first one left behind. The centre follows the chassis to x = 123 for both values of
    // ran; the request for a pass appears for 1 alone.
    Brain().SetStatus(Actor::eBrain::StatusUpdateRequested, false);
    Brain().SetZoneCentre(Vec2(0.0f, 0.0f));
    Root().HandleEvent({Actor::eVS_Root::kWaypointDone, ran, 0});
    EXPECT_EQ(Brain().GetZoneCentre().x, 123.0f);
    EXPECT_EQ(Brain().HasStatus(Actor::eBrain::StatusUpdateRequested), ran == 1);
  }
  // Behind a move: the marks go, a pass is asked for.
  Brain().SetStatus(Actor::eBrain::StatusUpdateRequested, false);
  Root().HandleEvent({Actor::eVS_Root::kMoveDone, 0, 0});
  EXPECT_TRUE(Brain().HasStatus(Actor::eBrain::StatusUpdateRequested));
  EXPECT_FALSE(Root().IsMoveIssued());
  // The hull's turn is over: the driver places and the traverse weapon go.
  world_.ClearJournal();
  Root().HandleEvent({Actor::eVS_Root::kTraverseDone, 1, 0});
  // The journal is filtered by the two call names, so other chassis calls do not disturb the
  // comparison. The result also fixes their order: the driver places are released before the
  // aiming weapon is set.
  EXPECT_EQ(world_.Journal({"Actor::eChassis::ReleaseDriverPlaces", "Actor::eChassis::SetAimingWeapon"}),
            (std::vector<std::string>{"Actor::eChassis::ReleaseDriverPlaces", "Actor::eChassis::SetAimingWeapon"}));
}

TEST_F(VehicleRoot, AMoveTaskIsIssuedOnceFromWhereTheVehicleStands) {
  MakeRootTank();
  Board();
  Chassis().position = Vec3(100.0f, 100.0f, 0.0f);
  // The order to move reaches the root state through StatusMoveTask, which the next line checks.
  // If the status were missing, the pass would have nothing to issue.
  Brain().MoveInFormation(Vec2(600.0f, 100.0f));
  ASSERT_TRUE(Brain().HasStatus(Actor::eBrain::StatusMoveTask));
  Pass();
  EXPECT_TRUE(Root().IsMoveIssued());
  const std::vector<std::string> steps = StateSteps();
  ASSERT_FALSE(steps.empty());
  // The notify step stands behind the move task, so it is reached when the move is over. Its event
  // is what clears the issued mark; the test sends that event by hand below.
  EXPECT_EQ(steps.back(), "eNotifyState");
  EXPECT_EQ(steps[steps.size() - 2], "eMoveTask");
  // Done without moving: the squad's movement is dropped, nothing new.
  Root().HandleEvent({Actor::eVS_Root::kMoveDone, 1, 0});
  // The installed order is removed and the status raised again, so the pass meets a pending move
  // task with no order running. The chassis still stands at (100, 100), where the first move was
  // issued, and that is the case in which the task is dropped and not issued again.
  Brain().SetStateOrder({});
  Brain().SetStatus(Actor::eBrain::StatusMoveTask, true);
  Pass();
  EXPECT_FALSE(Root().IsMoveIssued());
  EXPECT_FALSE(Brain().HasStatus(Actor::eBrain::StatusMoveTask));
}

TEST_F(VehicleRoot, ExactlySeventyDegreesIsNotUpsideDownAndSeventyOneIs) {
  MakeRootTank();
  for (const float degrees : {0.0f, 69.99f, 70.0f, 70.5f, 71.0f, 110.0f, 180.0f}) {
    Tilt(degrees);
    // 70.25 is not the limit of the code. It merely parts the listed angles between 70.0, which
    // must give false, and 70.5, which must give true, without depending on rounding at exactly
    // 70.
    EXPECT_EQ(Actor::eVS_Root::IsUpsideDown(Tank()), degrees > 70.25f) << degrees;
  }
}

// Two reactions have to come from one pass: the emission for the whole crew is installed, and the
// check for a foreign crew still runs after it. A return right after installing the emission would
// leave the enemy driver in his seat.
TEST_F(VehicleRoot, SinkingAndOverturningGoOnToTheWrongCrewInTheSameQuant) {
  for (const bool sinking : {true, false}) {
    MakeRootTank();
    Board();
    Tank().SetActorState(eActor::StateOperatable, true);
    Crew(0).ChangePlayer(1);
    SetFlag(Actor::SinkingFlag(), sinking);
    // Each round has one cause alone: first a sinking tank standing level, then an overturned one
    // with the sinking flag off.
    Tilt(sinking ? 0.0f : 90.0f);
    Pass();
    EXPECT_EQ(EmitPolicy(), "eEmitOnSink") << sinking;
    EXPECT_EQ(Occupant("driver"), nullptr) << "the enemy in the driver's place is let out at once";
    // The emission begins with a wait of at least 300 ms, so the gunner is still seated after this
    // pass. The driver's empty seat therefore comes from the wrong-crew check and not from the
    // emission.
    EXPECT_EQ(Occupant("gunner"), &Crew(1));
    EXPECT_TRUE(Root().IsWrongCrewPending());
    TearDown();
    SetUp();
  }
}

TEST_F(VehicleRoot, AnEnemyInTheDriversPlaceIsLetOutWithinTwoAndAHalfSeconds) {
  MakeRootTank();
  Board();
  Tank().SetActorState(eActor::StateOperatable, true);
  // The first check's phase lies somewhere in the first period.
  Pass();
  Crew(0).ChangePlayer(1);
  int32_t passes = 0;
  // The limit of 40 passes keeps the loop from running forever if the driver is never let out; the
  // check behind the loop then fails on the occupied seat.
  while (Occupant("driver") && passes < 40) {
    Pass();
    ++passes;
  }
  EXPECT_EQ(Occupant("driver"), nullptr);
  // The passes are turned into game time with kStep, so the bound is 2500 ms however long a single
  // pass is.
  EXPECT_LE(passes * kStep, 2500);
  // Gunner and commander kept their player, so the check has to pick out the one wrong occupant
  // and leave the others seated.
  EXPECT_EQ(Occupant("gunner"), &Crew(1));
  EXPECT_EQ(Occupant("commander"), &Crew(2));
  // The next pass looks again at once and finds nobody else.
  Pass();
  EXPECT_FALSE(Root().IsWrongCrewPending());
  EXPECT_EQ(Occupant("gunner"), &Crew(1));
}

// The gunner (at the visor) attacked from the distance east of the tank.
class VehicleInjured : public VehicleRoot, public testing::WithParamInterface<float> {};

TEST_P(VehicleInjured, AnInjuredCrewBailsOutOnlyForAnAttackerCloserThanThreeMetres) {
  const float distance = GetParam();
  const bool emits = distance < 60.0f;
  MakeRootTank();
  Board();
  SetFlag(Actor::EmitCrewOnInjureFlag());
  Attack(1, Vec3(distance, 0.0f, 0.0f));
  // The crew threats are gathered in the quant's order step.
  Brain().UpdateStateOrder();
  Pass();
  // The alarm and the recorded threat are expected at each distance, even 500 units. Distance
  // decides about leaving the vehicle, not about noticing the attack.
  EXPECT_TRUE(Brain().HasCrewAlarm());
  ASSERT_EQ(Brain().GetCrewThreats().size(), 1u);
  EXPECT_EQ(EmitPolicy(), emits ? "eEmitOnAttack" : "");
  EXPECT_EQ(Root().GetText(), emits ? "emit_crew_on_injure" : "");
  EXPECT_EQ(TalkEvents(), emits ? std::vector<int32_t>{10} : std::vector<int32_t>{});
  if (emits) {
    EXPECT_EQ(StateSteps(), std::vector<std::string>{"eEmit"});
    EXPECT_EQ(StateEmit()->GetMode(), Order::eEmit::ModeAll);
  }
}

// The values crowd round 60 to catch a wrong comparison there; 0 covers an attacker at the tank's
// own position, where no direction can be worked out from the distance.
INSTANTIATE_TEST_SUITE_P(Distances, VehicleInjured, testing::Values(0.0f, 59.0f, 59.99f, 60.0f, 61.0f, 500.0f));

TEST_F(VehicleRoot, ALastEnemyAtTheOriginWarnsAndIsSearchedAllTheSame) {
  MakeRootTank();
  Board();
  Chassis().position = Vec3(400.0f, 400.0f, 0.0f);
  eActor* enemy = Enemy("tank", Vec3(0.0f, 0.0f, 0.0f));
  Memory().push_back(Seen(enemy, Vec3(0.0f, 0.0f, 0.0f)));
  // The capture has to exist before the pass, since it is asked afterwards how often the warning
  // was written.
  CoreTests::eWarnings warnings;
  Pass();
  ASSERT_FALSE(Brain().GetTargets().empty());
  EXPECT_EQ(warnings.Count("last enemy in zero bug!"), 1u);
  // Whether a last enemy is known is kept apart from his position, so (0, 0, 0) stays a valid
  // place to search. The warning reports it but does not discard it.
  EXPECT_TRUE(Brain().IsLastEnemyKnown());
  EXPECT_EQ(Brain().GetLastEnemyPosition().x, 0.0f);
}

// A moving enemy tank 100 units off, heading at the vehicle or away.
TEST_F(VehicleRoot, AMovingEnemyTanksDangerZoneLetsTheCrewOutButNeverATanks) {
  struct eScene {
    const char* what;
    const char* tags;
    float velocity;
    bool hostile;
    bool emits;
  };
  const eScene scenes[] = {{"an armoured car, the tank coming", "vehicle", 0.02f, true, true},
                           {"an armoured car, the tank going away", "vehicle", -0.02f, true, false},
                           {"an armoured car, the tank standing", "vehicle", 0.0f, true, false},
                           {"an armoured car, a friendly tank coming", "vehicle", 0.02f, false, false},
                           {"a tank, the tank coming", "tank vehicle", 0.02f, true, false}};
  for (const eScene& scene : scenes) {
    MakeRootTank("", scene.tags);
    Board();
    Brain().SetFireMode(1);
    // The enemy needs a real simulated body to have a velocity, so it is built from a description
    // with a hull bone and a box volume.
    const tRef<eGameEntity> prototype =
        EntityTests::ParseGameEntity(R"({actor {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20}}})");
    tRef<eGameEntity> enemy = EntityTests::GameCopyOf(*prototype);
    const Vec3 at(-100.0f, 0.0f, 0.0f);
    enemy->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    enemy->NotifyTransform();
    enemy->Refresh();
    eTags tags;
    tags.FromString("tank vehicle", ' ');
    enemy->SetTags(tags);
    // The flag has to be set before the simulation is started. The body reached through
    // GetSimulator is used right after that, which is why a failed start ends the test.
    enemy->SetFlag(eGameEntity::FlagSimulationAble, true);
    ASSERT_TRUE(enemy->StartSimulation(1, "test"));
    enemy->GetSimulator()->GetBody().SetVelocity(Vec3(scene.velocity, 0.0f, 0.0f));
    enemy->SetFlag(eGameEntity::FlagResting, false);
    Actor::Sensor::eEntry entry;
    entry.entity = enemy.Get();
    entry.point = at;
    // Without kHostile the entry is known but no enemy, so a friendly tank with the same course
    // and speed must not drive the crew out.
    entry.relation = scene.hostile ? kRecognised | kHostile : kRecognised;
    Memory().push_back(entry);
    Pass();
    EXPECT_EQ(EmitPolicy(), scene.emits ? "eEmitOnAttack" : "") << scene.what;
    if (scene.emits) {
      ASSERT_NE(StateEmit(), nullptr) << scene.what;
      EXPECT_EQ(StateEmit()->GetMode(), Order::eEmit::ModeAll);
    }
    // The entry was given a plain pointer to the enemy, so the memory is emptied while the local
    // reference still holds it. The simulation is stopped before the world goes as well.
    Memory().clear();
    enemy->StopSimulation();
    TearDown();
    SetUp();
  }
}

// The gunner's seat holds a soldier with a repair kit in his box.
class VehicleRepairer : public VehicleRoot {
 protected:
  // The kit's file must be written before the stuff library starts. The library is shut down, the
  // repository emptied and mounted again, and then Init reads the items anew, now with the kit
  // among them. In another order the mechanic's inventory would name an unknown item.
  void SetUp() override {
    VehicleRoot::SetUp();
    Write("set/stuff/repair.kit", R"({item {Tag "repair_kit"} {Inventory {Size 1 1} {Weight 1}}})");
    Stuff::Deinit();
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Stuff::Init();
  }
  void TearDown() override {
    // The mechanic gives up his place while the tank still exists, then he is shut down, and last
    // the base fixture takes the tank and the world away. The checks for null cover a test that
    // ends before he was made.
    if (mechanic_) Tank().GetPlacer().FreePlaceOf(mechanic_.Get());
    if (mechanic_) mechanic_->Shutdown();
    mechanic_ = tRef<eActor>();
    mechanicPrototype_ = tRef<eActor>();
    VehicleRoot::TearDown();
  }
  // The tank with a broken engine at rest, the driver and the mechanic.
  void MakeBrokenTank(bool kit = true, bool broken = true) {
    MakeRootTank(R"({Component "engine" {RepairTime 40}})");
    Tank().SetFlag(eGameEntity::FlagResting, true);
    // The engine is the single component in the description above, so index 0 is the one to break.
    if (broken) Tank().GetComponents()[0].state = Actor::ComponentBroken;
    // The kit is one line inside the inventory box. Without it the box stays but is empty, so the
    // two mechanics differ in the kit and nothing else.
    mechanicPrototype_ = ActorTests::ReadDescription(std::string(R"({actor {Brain "actor"} {Extender "inventory" {box {size 2 2}
        {weight 10})") + (kit ? R"({item "repair kit" {cell 0 0}})" : "") + "}}}");
    ASSERT_NE(mechanicPrototype_, nullptr);
    mechanic_ = ActorTests::Spawn(*mechanicPrototype_);
    mechanic_->ChangePlayer(0);
    mechanicChassis_ = world_.GiveChassis(*mechanic_);
    Entity::ePlacer& placer = Tank().GetPlacer();
    ASSERT_TRUE(placer.TakePlace(mechanic_.Get(), placer.FindPlaceIndexByTag(eTag("gunner"))));
  }
  tRef<eActor> mechanicPrototype_;
  tRef<eActor> mechanic_;
  tRef<ActorTests::eScriptedChassis> mechanicChassis_;
};

// The first scene meets all conditions, and each of the others takes away just one. A failing
// scene therefore points at the condition that is no longer tested.
TEST_F(VehicleRepairer, AMechanicIsSentOutOnlyFromAnIdleVehicleWithBrokenComponents) {
  struct eScene {
    const char* what;
    bool kit;
    bool broken;
    bool resting;
    bool target;
    bool sent;
  };
  const eScene scenes[] = {{"all there", true, true, true, false, true},
                           {"no kit", false, true, true, false, false},
                           {"nothing broken", true, false, true, false, false},
                           {"moving", true, true, false, false, false},
                           {"a target in sight", true, true, true, true, false}};
  for (const eScene& scene : scenes) {
    MakeBrokenTank(scene.kit, scene.broken);
    Tank().SetFlag(eGameEntity::FlagResting, scene.resting);
    if (scene.target) Memory().push_back(Seen(Enemy("tank", Vec3(2000.0f, 0.0f, 0.0f)), Vec3(2000.0f, 0.0f, 0.0f)));
    // Before the first call time nothing is sent; from it on, once.
    Pass();
    EXPECT_EQ(Root().GetRepairer(), nullptr) << scene.what;
    // The clock moves to the first call time, one second after the start. The pass before it has
    // shown that a fit mechanic is not sent early.
    world_.Advance(1000);
    Pass();
    EXPECT_EQ(Root().GetRepairer(), scene.sent ? mechanic_.Get() : nullptr) << scene.what;
    if (scene.sent) {
      EXPECT_EQ(Occupant("gunner"), nullptr) << scene.what;
      EXPECT_EQ(Root().GetRepairAttempts(), 0);
      // Sending him also draws the next call time, 5 to 20 seconds ahead. The lower bound gives
      // way by one kStep, because the clock may have moved within the pass.
      EXPECT_GE(Root().GetRepairCallTime(), Core::GetTime() + 5000 - kStep);
      EXPECT_LT(Root().GetRepairCallTime(), Core::GetTime() + 20000);
      EXPECT_EQ(Root().GetText(), "waiting_for_repair");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(VehicleRepairer, AMechanicWhoDoesNotGetOnWithItIsReleasedAfterHisFourthCheck) {
  MakeBrokenTank();
  // The player's request sends him at once.
  Root().HandleEvent({Actor::eVS_Root::kRepairRequest, 0, 0});
  ASSERT_EQ(Root().GetRepairer(), mechanic_.Get());
  // Cuts his link, so he is not attached to the vehicle when the checks look at him.
  mechanic_->GetLinker().Unlink();
  int32_t checks = 0;
  std::vector<int32_t> attempts;
  // Each round is at least a second of game time. The bound of 2000 rounds ends the loop if he is
  // never released, and the assertion behind it reports that.
  for (int i = 0; i < 2000 && Root().GetRepairer(); ++i) {
    const int32_t before = Root().GetRepairAttempts();
    world_.Advance(1000);
    Pass();
    // A check shows in two ways: the first three raise the attempt count, and the fourth releases
    // him, which may leave no raised count to see. With before = 3 at the release, the entry
    // pushed is 4, which gives 1, 2, 3, 4.
    if (Root().GetRepairAttempts() != before || !Root().GetRepairer()) {
      ++checks;
      attempts.push_back(before + 1);
      // Orders he got at this check are thrown away, so he is idle again at the next one and
      // counts as not getting on with the repair.
      mechanic_->GetBrain()->GetQueue().ClearFromLayer(0);
    }
  }
  EXPECT_EQ(Root().GetRepairer(), nullptr);
  EXPECT_EQ(attempts, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(checks, 4);
}

TEST_F(VehicleRoot, TheApproachGoesIntoNinetyFivePercentOfTheEngageDistance) {
  MakeRootTank();
  Board();
  Chassis().position = Vec3(200.0f, 200.0f, 0.0f);
  Memory().push_back(Seen(Enemy("tank", Vec3(900.0f, 200.0f, 0.0f)), Vec3(900.0f, 200.0f, 0.0f)));
  // The enemy is 900 - 200 = 700 units away, well beyond the engage distance of 300, so the
  // vehicle has to close in.
  Brain().SetEngageDistance(300.0f);
  Pass();
  EXPECT_EQ(Root().GetText(), "approach");
  ASSERT_EQ(StateSteps(), std::vector<std::string>{"eMoveTask"});
  const auto* move = dynamic_cast<const Order::eMoveTask*>(Brain().GetStateOrder()->GetChild(0));
  ASSERT_NE(move, nullptr);
  const auto* circle = dynamic_cast<const eBoundingCircle2*>(move->GetTask().area.get());
  ASSERT_NE(circle, nullptr);
  // 300 * 0.95 = 285: the goal area is a little smaller than the engage distance, so a vehicle
  // that just reaches its edge is already within range. The circle is centred on the enemy, not on
  // the vehicle.
  EXPECT_FLOAT_EQ(circle->radius, 285.0f);
  EXPECT_FLOAT_EQ(circle->centre.x, 900.0f);
  EXPECT_FLOAT_EQ(circle->centre.y, 200.0f);
}

// The vehicle 300 units east of its primary target: candidates 20 degrees
// off the line at 0.7, 0.84, 1.008 and 1.2096 times the 15 m.
TEST_F(VehicleRoot, ADetourTriesFourRadiiTwentyDegreesOffTheLineSkippingBlockedAndOutOfZonePoints) {
  const Vec2 target(200.0f, 200.0f);
  const float a = 20.0f * 0.017453292519943295f;
  // The vehicle lies due east of the target, so the line between them has angle 0 and the 20
  // degrees can be used as they are. For 0.7 the radius is 210 and the point is about (397.3,
  // 271.8).
  auto candidate = [&](float factor) {
    return Vec2(target.x + std::cos(a) * 300.0f * factor, target.y + std::sin(a) * 300.0f * factor);
  };
  struct eScene {
    const char* what;
    int blocked;    // the first candidates blocked
    bool zone;      // in move mode "zone" round the fourth candidate
    int expected;   // the candidate taken (-1 none)
  };
  const float factors[] = {0.7f, 0.84f, 1.008f, 1.2096f};
  const eScene scenes[] = {{"the first free", 0, false, 0},
                           {"two blocked", 2, false, 2},
                           {"all blocked", 4, false, -1},
                           {"only the fourth in the zone", 0, true, 3}};
  for (const eScene& scene : scenes) {
    MakeRootTank();
    Board();
    Chassis().position = Vec3(500.0f, 200.0f, 0.0f);
    for (int i = 0; i < scene.blocked; ++i) {
      const Vec2 cell = candidate(factors[i]);
      // Cells are 16 units wide. The first candidate falls into cell (24, 16), the second into
      // (27, 17) and the third into (30, 18), so blocking the first two leaves the third free.
      world_.SetCellBlocked(static_cast<int>(cell.x / 16.0f), static_cast<int>(cell.y / 16.0f), true);
    }
    if (scene.zone) {
      Brain().SetMoveMode(2);
      Brain().SetZoneCentre(candidate(factors[3]));
      // The third and fourth candidates lie on one ray at 302.4 and 362.88 units, about 60 apart.
      // A zone of radius 20 round the fourth therefore shuts out the other three.
      Brain().SetZoneRadius(20.0f);
    }
    Memory().push_back(Seen(Enemy("tank", Vec3(target.x, target.y, 0.0f)), Vec3(target.x, target.y, 0.0f)));
    Brain().SetEngageDistance(-1.0f);
    Brain().SetDetourTime(Core::GetTime());
    Pass();
    // The detour time is used up in each scene, also when all four points were blocked. A detour
    // that cannot be found is thus not tried again on the next pass.
    EXPECT_EQ(Brain().GetDetourTime(), 0) << scene.what;
    if (scene.expected < 0) {
      EXPECT_TRUE(StateSteps().empty()) << scene.what;
    } else {
      ASSERT_EQ(StateSteps(), std::vector<std::string>{"eMove"}) << scene.what;
      const auto* move = dynamic_cast<const Order::eMove*>(Brain().GetStateOrder()->GetChild(0));
      const Vec3& goal = move->GetRoute().Goal();
      const Vec2 expected = candidate(factors[scene.expected]);
      EXPECT_NEAR(goal.x, expected.x, 0.01f) << scene.what;
      EXPECT_NEAR(goal.y, expected.y, 0.01f) << scene.what;
    }
    // Frees the same cells it blocked, worked out in the same way, so that blocked ground cannot
    // carry over into the next scene.
    for (int i = 0; i < scene.blocked; ++i) {
      const Vec2 cell = candidate(factors[i]);
      world_.SetCellBlocked(static_cast<int>(cell.x / 16.0f), static_cast<int>(cell.y / 16.0f), false);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(VehicleRoot, TheSearchForTheLastEnemyNeverGoesOutsideTheZone) {
  for (const bool inside : {true, false}) {
    MakeRootTank();
    Board();
    Chassis().position = Vec3(200.0f, 200.0f, 0.0f);
    Brain().SetMoveMode(2);
    // The vehicle stays in its zone; the search circle lies in it or not.
    Brain().SetZoneCentre(Vec2(inside ? 400.0f : 200.0f, 200.0f));
    // Inside, the zone reaches from x = -100 to 900 and holds both the vehicle at 200 and the
    // enemy's place at 600. Outside, it reaches from 150 to 250, so the vehicle is in it and the
    // enemy's place is not.
    Brain().SetZoneRadius(inside ? 500.0f : 50.0f);
    Brain().SetLastEnemy(true, Vec3(600.0f, 200.0f, 0.0f), 100.0f);
    Pass();
    EXPECT_EQ(Root().GetText(), "find_enemy") << inside;
    // The last enemy is forgotten in both cases. A place outside the zone is given up for good and
    // does not come back on each pass.
    EXPECT_FALSE(Brain().IsLastEnemyKnown());
    EXPECT_EQ(Root().IsFindingEnemy(), inside);
    EXPECT_EQ(StateSteps(), inside ? (std::vector<std::string>{"eWait", "eMoveTask"}) : std::vector<std::string>{})
        << inside;
    TearDown();
    SetUp();
  }
}

// The look is asked of the root state itself: in a whole pass the brain's
// fire control, which runs after the states, stops an aim of its own fire
// source whose aimer holds no lock.
TEST_F(VehicleRoot, TheTurretLooksAroundAfterFiveToTenSecondsAndThenBySideOrAtRandom) {
  MakeRootTank();
  Board();
  // The count is reached through the class and not through this vehicle's brain, and it decides
  // between the random look and the look to a side. Without the reset, earlier vehicles could
  // shift which of the two comes first.
  Actor::eVehicleBrain::ResetLookAroundCount();
  Brain().SetLookAround(true);
  Pass();
  const int32_t first = Root().GetLookTime();
  EXPECT_GE(first, kStart + 5000);
  EXPECT_LT(first, kStart + 10000);
  // One millisecond early must change nothing: no aim, and no new look time drawn.
  world_.SetTime(first - 1);
  Root().Think();
  EXPECT_FALSE(Cannon().IsAiming()) << "not before the look time";
  EXPECT_EQ(Root().GetLookTime(), first);

  // Standing, count 1: anywhere round the aim bone, 20 m out.
  world_.SetTime(first);
  Root().Think();
  ASSERT_TRUE(Cannon().IsAiming());
  EXPECT_EQ(Cannon().GetSource(), 2);
  const Vec3 bone = Cannon().GetAimer()->GetAimBone()->GetWorldMatrix().T;
  const Vec3 anywhere = Cannon().GetTarget().GetPosition();
  // The point lies 400 units from the bone on the level and at the bone's own height, so the
  // turret turns without raising or lowering the gun.
  EXPECT_NEAR(std::hypot(anywhere.x - bone.x, anywhere.y - bone.y), 400.0f, 0.01f);
  EXPECT_FLOAT_EQ(anywhere.z, bone.z);
  int32_t next = Root().GetLookTime();
  EXPECT_GE(next, first + 2500);
  EXPECT_LT(next, first + 8500);

  // Standing, count 2: 90 to 180 degrees to a side of the current target.
  world_.SetTime(next);
  Root().Think();
  const Vec3 side = Cannon().GetTarget().GetPosition();
  const float before = std::atan2(anywhere.y - bone.y, anywhere.x - bone.x);
  // The difference of two angles can leave the range of a half turn, so the loops bring it back.
  // From 170 to -80 degrees the raw difference is -250, and adding 360 gives the true turn of 110.
  // The upper limit of 180 then holds by itself.
  float turn = std::atan2(side.y - bone.y, side.x - bone.x) - before;
  while (turn > 3.14159265f) turn -= 6.28318531f;
  while (turn <= -3.14159265f) turn += 6.28318531f;
  EXPECT_GE(std::fabs(turn), 90.0f * 0.017453292519943295f - 0.001f);

  // Moving: within 30 degrees of the heading, the next look 1.5 to 3.5 s on.
  Chassis().motion |= 0x10u;
  // The directions are drawn at random, so fifty looks are taken to give a wrong range a good
  // chance to show. Each round jumps straight to the next look time.
  for (int i = 0; i < 50; ++i) {
    const int32_t now = Root().GetLookTime();
    world_.SetTime(now);
    Root().Think();
    const Vec3 moving = Cannon().GetTarget().GetPosition();
    // The tank is not turned and heads along x, so the angle of the point as seen from the bone is
    // already the angle off the heading.
    const float degrees = std::atan2(moving.y - bone.y, moving.x - bone.x) / 0.017453292519943295f;
    EXPECT_GE(degrees, -30.001f);
    EXPECT_LT(degrees, 30.0f);
    EXPECT_GE(Root().GetLookTime(), now + 1500);
    EXPECT_LT(Root().GetLookTime(), now + 3500);
  }
}

}  // namespace

}  // namespace VehicleRootTests
