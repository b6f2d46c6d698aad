// The airborne chassis on spawned aircraft over a flat field: its block,
// the bank filter, altitude hold against a loop in double, turning and
// banking, idle circling, paths' costs and facing, take-off and landing in
// its chassis manager, falling into physics and the awkward inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "bone/parametric_bone.h"
#include "chassis/air_body_simulator.h"
#include "chassis/chassis_air.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/unit_constants.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/game_entity/game_entity.h"
#include "entity/files/descriptions.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/rigid_body.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "mission/commands/actor_state_commands.h"
#include "mission/commands/command_base.h"
#include "mission/commands/services.h"
#include "math/mat34.h"
#include "pather/path_metrics.h"
#include "script/tagged_flags.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace ChassisAirTests {

using Actor::eChassis;
using Actor::eChassisAirborne;
using ChassisTests::ChassisWorld;

constexpr double kPi = 3.14159265358979323846;

// Support bones: two under the front pivot 40 units ahead, one under the
// back pivot 40 behind, each 10 units below the root.
constexpr const char* kSkeleton =
    R"({Skeleton {Bone "hull" {Bone "basis"})"
    R"( {Bone "pivot_front" {Position 40 0 0} {Bone "support_l" {Position 0 10 -10}} {Bone "support_r" {Position 0 -10 -10}}})"
    R"( {Bone "pivot_back" {Position -40 0 0} {Bone "support_b" {Position 0 0 -10}}})"
    R"( {Bone revolute "flap1"} {Bone revolute "aileron_l"} {Bone revolute "aileron_r"})"
    R"( {Bone revolute "elevator" {Limits -30 30}} {Bone revolute "rudder"}}})";
// The test of falling finds the component wingleft in this list by its tag and destroys it, so the
// names here must match the ones the tests look up.
constexpr const char* kComponents =
    R"({Component "wingleft"} {Component "wingright"} {Component "body_back"} {Component "engine"})";

// Fixture for the tests with a spawned aircraft. It has ground to stand on, a clock moved by hand
// in steps of 20 ms, and a recorder in place of the interaction raise call. Heights in world units
// are 20 to the metre, so a target of 30 metres is a height of 600.
class AirWorld : public ChassisWorld {
 protected:
  // The base world has to stand before the ground and the bindings are made. The handle of the
  // raise call is read before Bind replaces it; read afterwards it would be the recorder's own,
  // and TearDown would put the recorder back.
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<ChassisTests::eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    keptRaise_ = Physics::InteractionCalls().raise.BoundHandle();
    Physics::InteractionCalls().raise.Bind(
        [this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
  }
  // Undoes SetUp in reverse. The recorder captures this fixture, so it must be unbound before the
  // fixture goes, or a later raise would write into a destroyed vector.
  void TearDown() override {
    Physics::InteractionCalls().raise.RestoreHandle(keptRaise_);
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // An aircraft of its own description: the airborne chassis with the
  // items, or a manager of a wheel and an airborne chassis.
  eActor* Spawn(const std::string& items = "", bool manager = false, const Vec3& at = Vec3(200, 200, 0),
                const std::string& skeleton = kSkeleton) {
    // A new name for each aircraft gives it a description of its own, so one test can spawn
    // several with different items. The counter also lets a test find the latest prototype again
    // as "plane" and the number.
    const std::string name = "plane" + std::to_string(++planes_);
    std::string chassis = "{Chassis \"airborne\" {Locomotion {MaxSpeed 200} {TurnRadius 100}} " + items + "}";
    // The last kind named is current at first.
    if (manager) chassis += " {Chassis \"wheel\"}";
    DescribeActor(name, R"({Props "vehicle"} {Tag "airborne"} {SimulatorId "airborne"} )" + chassis + " " + skeleton + " " + kComponents);
    Describe();
    // Warnings and errors of the spawn are captured only to be printed when no actor comes out. In
    // that case null is returned and the caller's ASSERT ends the test.
    CoreTests::eConsoleLines lines({"con_warnings", "con_errors"});
    tRef<eEntity> entity = Entity::eSpawn().SetName(name).SetPosition(at).Spawn();
    auto* actor = dynamic_cast<eActor*>(entity.Get());
    EXPECT_TRUE(actor) << testing::PrintToString(lines.Lines());
    if (!actor) return nullptr;
    actor->SetActorState(eActor::StateOperatable, true);
    return actor;
  }
  // Finds the airborne chassis whether or not it is the current one: first the actor's own
  // chassis, then the one its manager holds. With a manager the wheel is current after spawning,
  // so the second way is taken. The actor must have one or the other.
  static eChassisAirborne& Air(eActor& actor) {
    if (eChassisAirborne* air = eChassisAirborne::From(actor.GetChassis())) return *air;
    eChassisAirborne* held = eChassisAirborne::From(Actor::GetChassisManager(&actor)->Find(eTag("airborne")));
    return *held;
  }
  // A plane flying level at the height (metres), under way at the speed.
  eChassisAirborne& Flying(eActor& actor, float metres, float speed) {
    // Puts the plane at its target height, so altitude hold starts with no error: 30 metres gives
    // z = 600 and a target of 30. Tests that want a climb or a descent overwrite z after this
    // call.
    eChassisAirborne& air = Air(actor);
    air.SetMode(eChassisAirborne::ModeFlying);
    air.TargetAltitude(metres);
    actor.GetTransform().T.z = metres * 20.0f;
    // In the forward gear, as after rolling on its wheels.
    (void)air.SetGearDirection(false);
    air.SetCurrentSpeed(speed);
    return air;
  }
  // Moves the clock on by the 20 ms set as the quant step. Tick does not do this itself, so loops
  // that depend on time call both.
  static void NextQuant() { Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 20); }

  // Makes a chassis without an owner and reads the items into it. The result is null when the name
  // yields another kind of chassis. Having no owner is enough for parsing, but anything that needs
  // the owner's height has to set one first.
  static tRef<eChassisAirborne> ReadAir(const std::string& items) {
    tRef<eChassis> made = Actor::CreateChassisByName("airborne");
    tRef<eChassisAirborne> air(eChassisAirborne::From(made.Get()));
    if (air) ReadInto(*air, items);
    return air;
  }

  std::unique_ptr<ChassisTests::eGround> ground_;
  int planes_ = 0;
  // The interaction events raised.
  std::vector<std::string> raised_;
  // The raise binding found in SetUp, kept so that TearDown can put it back.
  const void* keptRaise_ = nullptr;
};

// --- The block --------------------------------------------------------------------------------------

TEST_F(AirWorld, TheBlockConvertsItsKeys) {
  const tRef<eChassisAirborne> fresh = ReadAir("");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->GetKind(), 6);
  EXPECT_EQ(fresh->GetKindTag(), eTag("airborne"));
  // With no keys a bank limit of 0 means that the plane never leans, and a rate limit of 1e38
  // means that the rate is not limited.
  EXPECT_EQ(fresh->GetBankLimit(), 0.0f);
  EXPECT_EQ(fresh->GetBankRateLimit(), 1e38f);
  EXPECT_TRUE(fresh->IsLanding());
  const double degrees = kPi / 180.0;
  struct eCase {
    const char* items;
    double bankRate, bankRateLimit, maxBank, bankLimit, elevationSpeed, elevationAcceleration;
  };
  // Keys are in degrees, metres and seconds; the fields are in radians, units and milliseconds. A
  // maxElevationSpeed of 10 m/s is 10 x 20 / 1000 = 0.2, and an elevationAcceleration of 2 is 2 x
  // 20 / 1000000 = 0.00004. The defaults 0.1 and 0.00018 are thus 5 m/s and 9 m/s2. The limits are
  // set only by a key that is given, and a maxSideSlope of 0 counts as not given: the maximum bank
  // stays 45 degrees while the limit stays 0.
  const eCase cases[] = {
      {"", 50 * degrees / 1000, 1e38, 45 * degrees, 0, 0.1, 0.00018},
      {"{sideSlopeSpeed 90} {maxSideSlope 30}", 90 * degrees / 1000, 90 * degrees / 1000, 30 * degrees, 30 * degrees,
       0.1, 0.00018},
      {"{maxSideSlope 0}", 50 * degrees / 1000, 1e38, 45 * degrees, 0, 0.1, 0.00018},
      {"{maxElevationSpeed 10} {elevationAcceleration 2}", 50 * degrees / 1000, 1e38, 45 * degrees, 0, 0.2, 0.00004},
      {"{ignitionTime 3} {onAirTurnRadius} {Turn 1}", 50 * degrees / 1000, 1e38, 45 * degrees, 0, 0.1, 0.00018},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.items);
    const tRef<eChassisAirborne> air = ReadAir(c.items);
    const eChassisAirborne::eFlightParams& p = air->GetFlightParams();
    EXPECT_NEAR(p.bankRate, c.bankRate, 1e-9);
    // The tolerance is relative because the same line checks values near 0.0016 and 1e38, where a
    // float's own rounding is far above any fixed tolerance.
    EXPECT_NEAR(air->GetBankRateLimit(), c.bankRateLimit, c.bankRateLimit * 1e-6);
    EXPECT_NEAR(p.maxBank, c.maxBank, 1e-6);
    EXPECT_NEAR(air->GetBankLimit(), c.bankLimit, 1e-6);
    EXPECT_NEAR(p.maxElevationSpeed, c.elevationSpeed, 1e-7);
    EXPECT_NEAR(p.elevationAcceleration, c.elevationAcceleration, 1e-10);
    EXPECT_EQ(ChassisWorld::Written(*air, fresh.Get()), "") << "description data is never written";
  }
}

// Bad description values are fatal, while bad saved values only warn and fall back to 0, so a
// damaged save still loads.
TEST_F(AirWorld, TheBlocksErrorsAndSavedState) {
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ReadAir("{maxElevationSpeed 0}"); }),
            "airborne: maxElevationSpeed must be positive");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ReadAir("{elevationAcceleration -1}"); }),
            "airborne: elevationAcceleration must be positive");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ReadAir("{sideSlopeSpeed -5}"); }),
            "airborne: sideSlopeSpeed must not be negative");

  const tRef<eChassisAirborne> flying = ReadAir("{AirborneMode 1} {ZSpeed 0.05} {Altitude 30} {Slope 0.2}");
  EXPECT_EQ(flying->GetMode(), 1);
  EXPECT_FALSE(flying->IsLanding());
  EXPECT_FLOAT_EQ(flying->GetZSpeed(), 0.05f);
  EXPECT_FLOAT_EQ(flying->GetAltitude(), 30.0f);
  EXPECT_FLOAT_EQ(flying->GetSlope(), 0.2f);

  CoreTests::eWarnings warnings;
  // 1e39 is beyond the largest float, about 3.4e38, so each of the three numbers is refused with
  // its own warning. The mode has a separate range check and a separate message.
  const tRef<eChassisAirborne> odd = ReadAir("{AirborneMode 9} {ZSpeed 1e39} {Altitude 1e39} {Slope 1e39}");
  EXPECT_EQ(odd->GetMode(), 0);
  EXPECT_EQ(odd->GetZSpeed(), 0.0f);
  EXPECT_EQ(odd->GetAltitude(), 0.0f);
  EXPECT_EQ(odd->GetSlope(), 0.0f);
  EXPECT_EQ(warnings.Count("saved AirborneMode 9 out of range"), 1u);
  EXPECT_EQ(warnings.Count("is not a number"), 3u);
}

// Only what differs from the reference chassis is written, so an untouched chassis writes an empty
// text. The same plane is then written flying, flying level, and landing.
TEST_F(AirWorld, WritingGivesWhatDiffersAndLandingGivesTheHeight) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Air(*plane);
  const tRef<eChassisAirborne> reference = ReadAir("");
  EXPECT_EQ(ChassisWorld::Written(air, reference.Get()), "");

  air.SetMode(eChassisAirborne::ModeFlying);
  air.TargetAltitude(30.0f);
  air.SetZSpeed(0.05f);
  air.SetSlope(-0.25f);
  const std::string flying = ChassisWorld::Written(air, reference.Get());
  for (const char* key : {"AirborneMode", "ZSpeed", "Altitude", "Slope"}) {
    EXPECT_NE(flying.find(key), std::string::npos) << key << " in " << flying;
  }
  // A vertical speed this small is left out although it is not exactly 0, so a plane that has
  // settled writes no ZSpeed.
  air.SetZSpeed(0.000001f);
  air.SetSlope(0.0f);
  const std::string level = ChassisWorld::Written(air, reference.Get());
  EXPECT_EQ(level.find("ZSpeed"), std::string::npos) << level;
  EXPECT_EQ(level.find("Slope"), std::string::npos) << level;

  // Landing: the owner's height in metres, whatever the target.
  air.SetMode(eChassisAirborne::ModeLanding);
  air.TargetAltitude(0.0f);
  // 300 units are 15 metres. That is the value read back below, although the target altitude was
  // just set to 0.
  plane->GetTransform().T.z = 300.0f;
  const tRef<eChassisAirborne> back = ReadAir("");
  ReadInto(*back, ChassisWorld::Written(air, reference.Get()));
  EXPECT_EQ(back->GetMode(), 3);
  EXPECT_FLOAT_EQ(back->GetAltitude(), 15.0f);
}

// Saved, read into a fresh chassis of the same owner, saved again: the
// same bytes, flying and landing.
TEST_F(AirWorld, SaveLoadSaveIsTheSame) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 40.0f, 0.5f);
  air.SetZSpeed(0.0375f);
  air.SetSlope(0.125f);
  const tRef<eChassisAirborne> reference = ReadAir("");
  for (int32_t mode : {eChassisAirborne::ModeFlying, eChassisAirborne::ModeLanding}) {
    SCOPED_TRACE(mode);
    air.SetMode(mode);
    // 612.5 / 20 = 30.625 has an exact binary form, so the landing height goes through text and
    // back without a rounding that could change the bytes.
    plane->GetTransform().T.z = 612.5f;
    const std::string first = ChassisWorld::Written(air, reference.Get(), Entity::eSceneCalls::kSaveInstanceState);
    tRef<eChassis> copy = Actor::CreateChassisByName("airborne");
    // The owner must be set before the second writing: in landing mode the altitude comes from the
    // owner's height, and both chassis have to see the same one.
    copy->SetOwner(plane);
    ReadInto(*copy, first);
    EXPECT_EQ(ChassisWorld::Written(*copy, reference.Get(), Entity::eSceneCalls::kSaveInstanceState), first);
  }
}

// --- The bank filter ----------------------------------------------------------------------------------

TEST(AirTimeAverage, AveragesOverTimeAndForgetsOldSamples) {
  // One sample spans no time, so there is nothing to weigh it by and the average is its value.
  Actor::eTimeAverage lone;
  lone.Add(40, 7.0f);
  EXPECT_EQ(lone.GetAverage(), 7.0f);

  Actor::eTimeAverage two;
  two.Add(0, 0.0f);
  two.Add(100, 10.0f);
  EXPECT_FLOAT_EQ(two.GetAverage(), 5.0f);
  ASSERT_EQ(two.GetSamples().size(), 2u);

  // At 200 the sample at 0 is 200 ms old and goes; at 400 both older ones go
  // and the newest stays.
  two.Add(200, 10.0f);
  // The stretch from the sample just dropped still counts once: 0 to 100 averages 5 and 100 to 200
  // averages 10, which gives 7.5. The two samples that are kept would give 10 by themselves.
  EXPECT_FLOAT_EQ(two.GetAverage(), (5.0f * 100 + 10.0f * 100) / 200.0f);
  EXPECT_EQ(two.GetSamples().size(), 2u);
  two.Add(400, 4.0f);
  EXPECT_EQ(two.GetSamples().size(), 1u);
  Actor::eTimeAverage far;
  far.Add(0, 1.0f);
  far.Add(1000, 3.0f);
  ASSERT_EQ(far.GetSamples().size(), 1u);
  EXPECT_EQ(far.GetSamples()[0].time, 1000);

  // Samples less than 2 ms apart divide by 1.
  Actor::eTimeAverage close(150, 0.5f);
  close.Add(10, 2.0f);
  close.Add(11, 4.0f);
  // The samples are 1 ms apart: their mean of 3 over 1 ms, divided by 1, is 3, and the 0.5 given
  // to the constructor comes on top, making 3.5.
  EXPECT_FLOAT_EQ(close.GetAverage(), 0.5f + 3.0f);
}

// --- Altitude hold --------------------------------------------------------------------------------------

// The rule in double: the speed and height of each quant.
struct eHoldStep {
  // Height in world units and vertical speed in units per millisecond, both as they stand at the
  // end of a quant.
  double height, speed;
};
// Starts at rest and works in the chassis' units: a is 9 m/s2 as 0.00018 units per ms2, top is 5
// m/s as 0.1 units per ms, and q is the quant of 20 ms. Every quant first chooses the speed and
// then moves by it, and the order matters for the comparison step by step.
std::vector<eHoldStep> HoldReference(double height, double target, int quanta) {
  const double a = 9.0 * 0.00002, top = 0.1, q = 20.0;
  double v = 0.0;
  std::vector<eHoldStep> steps;
  for (int i = 0; i < quanta; ++i) {
    const double e = target - height;
    const double t = v / a;
    // With t the time needed to stop, the right side is v squared / 2a, the distance covered while
    // braking; it is positive for either sign of v. At the top speed it is 0.01 / 0.00036, about
    // 27.8 units. Farther away than that the plane speeds up towards the target, otherwise it
    // brakes.
    if (std::fabs(e) > (v - t * a * 0.5) * t) {
      v = std::clamp(v + (e > 0 ? 1.0 : -1.0) * a * q, -top, top);
    } else {
      // Braking takes 0.0036 off the speed per quant and ends at exactly 0. Without the last case
      // a speed below 0.0036 would change sign and the plane would swing about.
      v = v > a * q ? v - a * q : (v < -a * q ? v + a * q : 0.0);
    }
    // Lands exactly on the target when this quant's travel would pass it and the speed before this
    // quant could be stopped within one quant. The second condition keeps a fast plane from being
    // halted dead as it crosses the target. Here t is still the value from before the speed
    // changed.
    if (std::fabs(e) < std::fabs(v) * q && std::fabs(t) < q) {
      v = 0.0;
      height = target;
    } else {
      height += v * q;
    }
    steps.push_back({height, v});
  }
  return steps;
}

TEST_F(AirWorld, AltitudeHoldClimbsBrakesAndStopsOnTheTarget) {
  struct eCase {
    const char* name;
    float from, to;  // metres
  };
  // 100 metres are 2000 units, about 1000 quanta at top speed and some 28 more for speeding up and
  // braking. The 1500 quanta compared therefore include a long stretch at rest on the target.
  for (const eCase& c : {eCase{"climb of 100 m", 0.0f, 100.0f}, eCase{"descent of 100 m", 150.0f, 50.0f}}) {
    SCOPED_TRACE(c.name);
    eActor* plane = Spawn();
    ASSERT_TRUE(plane);
    eChassisAirborne& air = Flying(*plane, c.to, 0.0f);
    // Flying has put the plane at its target, so the start height is set again here to create the
    // error to be closed.
    plane->GetTransform().T.z = c.from * 20.0f;
    const std::vector<eHoldStep> reference = HoldReference(c.from * 20.0, c.to * 20.0, 1500);
    const double sign = c.to > c.from ? 1.0 : -1.0;
    float previous = 0.0f;
    bool braking = false;
    for (size_t i = 0; i < reference.size(); ++i) {
      const float before = plane->GetPosition().z;
      // Moving to its own position leaves only the altitude hold at work. The clock stands still
      // in this loop, so the 20 ms come from the quant step and not from the time passed.
      air.MoveTo(plane->GetPosition(), Vec2(1, 0), 0.0f);
      ASSERT_NEAR(plane->GetPosition().z, reference[i].height, 1e-3) << i;
      ASSERT_NEAR(air.GetZSpeed(), reference[i].speed, 1e-6) << i;
      // Full acceleration at first, braking from v^2 / 2A before the end.
      if (i == 0) {
        EXPECT_NEAR(air.GetZSpeed(), sign * 0.0036, 1e-7);
      }
      // The first quant in which the speed falls marks the start of braking. The height from
      // before the move is compared, as that is what the decision was made on, with one quant's
      // travel of 2 units allowed on either side of 27.8.
      if (!braking && std::fabs(air.GetZSpeed()) < std::fabs(previous)) {
        braking = true;
        const double error = std::fabs(c.to * 20.0 - before);
        const double v = std::fabs(previous);
        EXPECT_NEAR(v, 0.1, 1e-6) << "top speed 5 m/s";
        EXPECT_LE(error, v * v / (2 * 0.00018) + v * 20) << "braking starts at the braking distance";
        EXPECT_GE(error, v * v / (2 * 0.00018) - v * 20);
      }
      previous = air.GetZSpeed();
    }
    EXPECT_TRUE(braking);
    // Exact equality holds because the last step sets the height to the target instead of adding
    // to it.
    EXPECT_EQ(plane->GetPosition().z, c.to * 20.0f);
    EXPECT_EQ(air.GetZSpeed(), 0.0f);
  }
}

TEST_F(AirWorld, AltitudeHoldLandsSmallErrorsAndCapsUnderDirectControl) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 30.0f, 0.0f);
  // The error of 0.01 is less than the 0.072 units that the first quant's speed of 0.0036 would
  // cover, and the plane was at rest, so it is put on the target at once with speed 0.
  plane->GetTransform().T.z = 599.99f;
  air.MoveTo(plane->GetPosition(), Vec2(1, 0), 0.0f);
  EXPECT_EQ(plane->GetPosition().z, 600.0f);
  EXPECT_EQ(air.GetZSpeed(), 0.0f);
  // At the target nothing oscillates.
  for (int i = 0; i < 20; ++i) air.MoveTo(plane->GetPosition(), Vec2(1, 0), 0.0f);
  EXPECT_EQ(plane->GetPosition().z, 600.0f);
  EXPECT_EQ(air.GetZSpeed(), 0.0f);

  // Under direct control a target above 50 metres is cut to 50, so the 80 asked for below becomes
  // 50.
  air.SetCommandBits(eChassis::CommandDirect);
  air.TargetAltitude(80.0f);
  EXPECT_EQ(air.GetAltitude(), 50.0f);
  EXPECT_TRUE(air.IsCheckPending());
}

// --- Turning and banking ----------------------------------------------------------------------------------

TEST_F(AirWorld, SteerMaxComesFromTopSpeedAndTurnRadius) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  // 200 km/h is 55.56 m/s; over a radius of 100 metres that is 0.5556 radians a second, or
  // 0.00055556 a millisecond.
  EXPECT_NEAR(Air(*plane).GetSteerMax(), 0.00055556, 1e-8);
  // The second Locomotion block comes after the default one and replaces its values. 720 km/h over
  // 0.05 metres would be 4 radians a millisecond, which is cut to pi.
  eActor* fast = Spawn("{Locomotion {MaxSpeed 720} {TurnRadius 0.05}}");
  ASSERT_TRUE(fast);
  EXPECT_FLOAT_EQ(Air(*fast).GetSteerMax(), static_cast<float>(kPi));
}

TEST_F(AirWorld, AHeldKeyTurnsAndTheSlopeFollowsTheBankWithinItsLimits) {
  eActor* plane = Spawn("{sideSlopeSpeed 20} {maxSideSlope 30}");
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 10.0f, Air(*plane).GetMaxSpeed());
  air.SetCommandBits(eChassis::CommandDirect | eChassis::CommandLeft);
  // The most the slope may change in a quant: 20 degrees a second is 0.4 degrees in 20 ms.
  // Reaching the limit of 30 degrees takes at least 75 quanta, well within the 200 of the loop.
  const float rateLimit = air.GetBankRateLimit() * 20.0f;
  const float limit = air.GetBankLimit();
  for (int i = 0; i < 200; ++i) {
    const Vec2 before = air.GetHeading();
    const float slope = air.GetSlope();
    air.Tick();
    NextQuant();
    // The turn speed is read after the tick, so it is the one this quant used. Turning the old
    // heading by speed x 20 ms must then give the new heading.
    const float alpha = air.GetCurrentTurnSpeed() * 20.0f;
    EXPECT_NEAR(air.GetHeading().x, before.x * std::cos(alpha) - before.y * std::sin(alpha), 1e-5) << i;
    EXPECT_NEAR(air.GetHeading().y, before.x * std::sin(alpha) + before.y * std::cos(alpha), 1e-5) << i;
    EXPECT_LE(std::fabs(air.GetSlope() - slope), rateLimit * 1.0001f) << i;
    EXPECT_LE(std::fabs(air.GetSlope()), limit) << i;
    EXPECT_LE(air.GetCurrentTurnSpeed(), 0.0f) << "the left key turns negative";
  }
  EXPECT_NEAR(air.GetCurrentTurnSpeed(), -air.GetSteerMax(), 1e-9);
  EXPECT_NEAR(air.GetSlope(), -limit, 1e-6) << "a full turn banks to the limit";
  EXPECT_TRUE(std::isfinite(plane->GetWorldMatrix().R2.z));
  // At a roll of 30 degrees the up axis has z = cos 30 = 0.866, so a result under 0.95 shows that
  // the slope reaches the world matrix.
  EXPECT_LT(plane->GetWorldMatrix().R2.z, 0.95f) << "the aircraft rolls";
}

TEST_F(AirWorld, WithoutABankLimitItFliesLevelWithTheDefaultTurn) {
  for (const char* items : {"", "{maxSideSlope 0}"}) {
    SCOPED_TRACE(items);
    eActor* plane = Spawn(items);
    ASSERT_TRUE(plane);
    eChassisAirborne& air = Flying(*plane, 10.0f, Air(*plane).GetMaxSpeed());
    air.SetCommandBits(eChassis::CommandDirect | eChassis::CommandRight);
    air.Tick();
    NextQuant();
    // a = steer max x bank rate / max bank, with 50 deg/s and 45 degrees.
    const double a = air.GetSteerMax() * (50.0 / 45.0) / 1000.0;
    // One quant of turning adds a x 20, about 0.0000123. The full turn rate needs 45 / 50 s, or 45
    // quanta, so the 50 that follow bring the plane to a steady turn while its slope still stays
    // at 0.
    EXPECT_NEAR(air.GetCurrentTurnSpeed(), a * 20.0, 1e-10);
    for (int i = 0; i < 50; ++i) {
      air.Tick();
      NextQuant();
    }
    EXPECT_EQ(air.GetSlope(), 0.0f);
    EXPECT_GT(air.GetBankFilter().GetAverage(), 0.0f) << "the bank target uses the 45 degrees";
  }
}

TEST_F(AirWorld, WithoutOrdersItCirclesOneWayChosenByOneDraw) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 10.0f, 0.2f);
  eRandom& random = *Core::g_CurrentRandom;
  // Seeding the shared generator and copying it lets the test foresee the draw: the copy's next
  // number, scaled to 0 to 1, means left above one half. The count of 1 after 100 ticks shows that
  // the side is drawn once and then kept.
  random = eRandom(4242u, 0u);
  eRandom copy = random;
  const bool left = static_cast<float>(copy.Next()) / 16777216.0f > 0.5f;
  for (int i = 0; i < 100; ++i) {
    air.Tick();
    NextQuant();
  }
  EXPECT_EQ(random.GetCount(), 1u);
  EXPECT_EQ(air.GetIdleTurn(), left ? eChassisAirborne::IdleTurnLeft : eChassisAirborne::IdleTurnRight);
  EXPECT_EQ(air.GetCommandBits(), 0) << "the idle turn's key is set again each quant";
  EXPECT_FLOAT_EQ(air.GetCurrentSpeed(), air.GetMaxSpeed());
  EXPECT_NEAR(std::fabs(air.GetCurrentTurnSpeed()), air.GetSteerMax(), 1e-9);
  EXPECT_EQ(air.GetCurrentTurnSpeed() < 0.0f, left);
}

// --- Orders and paths ---------------------------------------------------------------------------------------

TEST_F(AirWorld, PathsCostsFacingAndTracks) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 10.0f, 0.2f);
  struct eCost {
    float forward, reverse, turning;
    int32_t changes;
    float cost;
  };
  // A forward path of 200 costs 1.5 and each change of direction adds 1. Any reverse length or
  // turning on the spot gives -1, as a flying plane can do neither.
  for (const eCost& c : {eCost{200, 0, 0, 0, 1.5f}, eCost{200, 0, 0, 2, 3.5f}, eCost{200, 10, 0, 0, -1},
                         eCost{200, 0, 0.5f, 0, -1}}) {
    Locomotion::ePathMetrics metrics;
    metrics.forwardLength = c.forward;
    metrics.reverseLength = c.reverse;
    metrics.turning = c.turning;
    metrics.directionChanges = c.changes;
    EXPECT_FLOAT_EQ(air.PathCost(metrics), c.cost);
  }
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  EXPECT_EQ(air.OrderMove(*order, eChassis::RequestStop), eChassis::ResultDone);

  // Facing: true at once, turned by at most the turn rate a quant.
  const float step = air.GetTurnRate() * 20.0f;
  // The answer is true although the plane has turned by only one quant's step towards a heading 90
  // degrees away, so a caller does not wait for a plane to finish facing.
  EXPECT_TRUE(air.TurnTowards(Vec2(0, 1)));
  EXPECT_NEAR(std::atan2(air.GetHeading().y, air.GetHeading().x), step, 1e-5);
  EXPECT_TRUE(air.TurnTowards(air.GetHeading()));

  // No collision track while flying; on the ground the vehicle's.
  Locomotion::ePath path;
  path.AddLine(0, Vec2(200, 200), Vec2(400, 200));
  path.Prepare();
  Locomotion::eCursor cursor;
  cursor.Init(&path);
  air.SetMovementSpeed(0.1f);
  air.InsertCollisionTrack(cursor);
  EXPECT_FALSE(air.HasFlag(eChassis::FlagTrackInserted));
  // Take-off counts as being on the ground for collisions, so the same cursor that was ignored in
  // flight now gets a track.
  air.SetMode(eChassisAirborne::ModeTakeoff);
  air.InsertCollisionTrack(cursor);
  EXPECT_TRUE(air.HasFlag(eChassis::FlagTrackInserted));
  air.RemoveCollisionTrack();
}

// --- Take-off and landing -------------------------------------------------------------------------------------

TEST_F(AirWorld, TakesOffFliesAndLandsThroughItsManager) {
  // A height of 10 puts the support bones, 10 units below the root, on the ground. The test ends
  // with the same height after landing.
  eActor* plane = Spawn("", true, Vec3(200, 200, 10));
  ASSERT_TRUE(plane);
  Actor::eChassisManager* manager = Actor::GetChassisManager(plane);
  ASSERT_TRUE(manager);
  EXPECT_EQ(eChassis::From(plane->GetChassis())->GetKindTag(), eTag("wheel"));
  // The wish alone changes nothing; SwitchAirGround acts on it and puts the airborne chassis in
  // place of the wheel, in take-off mode.
  manager->SetAirborneWanted(true);
  manager->SwitchAirGround();
  eChassisAirborne* air = eChassisAirborne::From(plane->GetChassis());
  ASSERT_TRUE(air);
  EXPECT_EQ(air->GetMode(), eChassisAirborne::ModeTakeoff);
  EXPECT_TRUE(air->IsCheckPending());
  ASSERT_EQ(air->GetFlaps().size(), 1u);
  air->UpdateControls();
  // The flaps show the phase: a quarter turn down in value at take-off, 0 in flight and a quarter
  // turn up in value when landing.
  EXPECT_FLOAT_EQ(air->GetFlaps()[0]->GetValue(), static_cast<float>(-kPi / 2));

  // The flag call is replaced for one tick only and put back before the climb, so just the flag
  // raised on leaving the ground is recorded, and the lambda never outlives its vector.
  auto& setFlag = Entity::InteractionCalls().setTaggedFlag;
  const void* keptSetFlag = setFlag.BoundHandle();
  std::vector<std::pair<int32_t, bool>> flags;
  setFlag.Bind([&](Interaction::eEntityHandler*, int32_t flag, bool on) { flags.emplace_back(flag, on); });
  air->TargetAltitude(30.0f);
  air->Tick();
  NextQuant();
  setFlag.RestoreHandle(keptSetFlag);
  EXPECT_EQ(air->GetMode(), eChassisAirborne::ModeFlying);
  ASSERT_TRUE(plane->GetInteractionHandler());
  EXPECT_EQ(flags, (std::vector<std::pair<int32_t, bool>>{{eTaggedFlags::Find(eTag("takeoff")), true}}));
  EXPECT_TRUE(plane->HasFlag(eGameEntity::FlagObstaclesDisabled));

  // The climb, under way.
  air->SetCurrentSpeed(0.3f);
  for (int i = 0; i < 600; ++i) {
    air->Tick();
    NextQuant();
  }
  EXPECT_NEAR(plane->GetPosition().z, 600.0f, 1e-3);
  air->UpdateControls();
  EXPECT_EQ(air->GetFlaps()[0]->GetValue(), 0.0f);

  air->TargetAltitude(0.0f);
  air->Tick();
  NextQuant();
  EXPECT_EQ(air->GetMode(), eChassisAirborne::ModeLanding);
  EXPECT_EQ(raised_, std::vector<std::string>{eTag("landing").GetText()});
  EXPECT_FALSE(plane->HasFlag(eGameEntity::FlagObstaclesDisabled));
  air->UpdateControls();
  EXPECT_FLOAT_EQ(air->GetFlaps()[0]->GetValue(), static_cast<float>(kPi / 2));
  int quanta = 0;
  // Touching down makes the manager change back to the wheel, which ends the loop; the bound of
  // 2000 quanta turns a plane that never lands into a failed test instead of an endless one. The
  // manager still holds the airborne chassis, so it can be read after the change.
  while (plane->GetChassis() == air && quanta < 2000) {
    air->Tick();
    NextQuant();
    ++quanta;
  }
  EXPECT_LT(quanta, 2000) << "it landed";
  EXPECT_EQ(air->GetMode(), eChassisAirborne::ModeGround);
  EXPECT_FALSE(manager->IsAirborneWanted());
  EXPECT_EQ(eChassis::From(plane->GetChassis())->GetKindTag(), eTag("wheel"));
  EXPECT_NEAR(plane->GetPosition().z, 10.0f + 0.0f, 1.0f) << "standing on its supports";
}

TEST_F(AirWorld, TheAltitudePropertyPlacesTheAircraftAtOnce) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  // Pitches the plane steeply before the property is set, so the checks below can tell that
  // setting the altitude also levels it: the flat part (0.6, 0) of its nose becomes the unit axis
  // (1, 0).
  Mat34& m = plane->GetTransform();
  m.R0 = Vec3(0.6f, 0.0f, 0.8f);
  m.R1 = Vec3(0.0f, 1.0f, 0.0f);
  m.R2 = Vec3(-0.8f, 0.0f, 0.6f);
  DDA::eValue value;
  value.Set<float>(30.0f);
  ASSERT_TRUE(DDA::Set(*plane, DDA::ePath("chassis/altitude"), value, &typeid(float)));
  eChassisAirborne& air = Air(*plane);
  EXPECT_EQ(air.GetAltitude(), 30.0f);
  EXPECT_FALSE(air.IsLanding());
  EXPECT_TRUE(air.IsCheckPending());
  // No tick has run: the property moves the plane itself, unlike TargetAltitude, which only sets
  // the height to climb to.
  EXPECT_EQ(plane->GetPosition().z, 600.0f);
  EXPECT_EQ(plane->GetWorldMatrix().R2.z, 1.0f);
  EXPECT_FLOAT_EQ(plane->GetWorldMatrix().R0.x, 1.0f);

  CoreTests::eWarnings warnings;
  value.Set<float>(std::numeric_limits<float>::quiet_NaN());
  (void)DDA::Set(*plane, DDA::ePath("chassis/altitude"), value, &typeid(float));
  EXPECT_EQ(air.GetAltitude(), 30.0f);
  EXPECT_EQ(warnings.Count("altitude is not a number"), 1u);
  air.TargetAltitude(std::numeric_limits<float>::infinity());
  EXPECT_EQ(air.GetAltitude(), 30.0f);
  EXPECT_EQ(warnings.Count("TargetAltitude is not a number"), 1u);
}

TEST_F(AirWorld, SupportsComeFromThePivots) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Air(*plane);
  EXPECT_EQ(air.GetFrontSupports().size(), 2u);
  ASSERT_EQ(air.GetBackSupports().size(), 1u);
  // The supports are kept relative to the root: the pivot at -40 and the bone 10 below it add up
  // to (-40, 0, -10).
  EXPECT_NEAR(air.GetBackSupports()[0].x, -40.0f, 1e-4);
  EXPECT_NEAR(air.GetBackSupports()[0].z, -10.0f, 1e-4);
  EXPECT_EQ(air.GetAilerons().size(), 2u);
  EXPECT_EQ(air.GetElevators().size(), 1u);
  EXPECT_EQ(air.GetRudders().size(), 1u);

  CoreTests::eWarnings warnings;
  // This skeleton's back pivot has no children and its only other support hangs directly from the
  // hull, so the back supports must come from the search over the whole skeleton.
  eActor* tail = Spawn("", false, Vec3(200, 200, 0),
                       R"({Skeleton {Bone "hull" {Bone "basis"} {Bone "pivot_front" {Position 40 0 0} {Bone "support_l"})"
                       R"( {Bone "support_r" {Position 0 -10 0}}} {Bone "pivot_back" {Position -40 0 0}})"
                       R"( {Bone "support_tail" {Position -60 0 -5}}}})");
  ASSERT_TRUE(tail);
  // Every binding of the bones warns (activation and the tracks' update).
  EXPECT_GE(warnings.Count("Chassis airborne : no back support bones for "), 1u);
  ASSERT_EQ(Air(*tail).GetBackSupports().size(), 1u) << "the whole skeleton less the front supports";
  EXPECT_NEAR(Air(*tail).GetBackSupports()[0].x, -60.0f, 1e-4);
}

// --- Falling ------------------------------------------------------------------------------------------------------

TEST_F(AirWorld, FallingBreaksTheChassisAndLiftsWithWhatIsLeft) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 40.0f, 0.0f);
  // Flying was given a speed of 0, so the velocity that the fall starts with is set here.
  air.SetVelocity(Vec3(air.GetMaxSpeed(), 0.0f, 0.0f));
  plane->SetFlag(eGameEntity::FlagSimulationAble, true);
  ASSERT_TRUE(plane->StartSimulation(0, "test"));
  auto* simulator = dynamic_cast<Actor::eAirborneSimulator*>(plane->GetSimulator());
  ASSERT_TRUE(simulator);
  EXPECT_TRUE(air.IsBroken());
  EXPECT_EQ(air.GetAltitude(), 0.0f);
  EXPECT_TRUE(air.IsLanding());
  EXPECT_EQ(simulator->GetBody().GetLinearDampingTime(), 20000.0f);

  // Level, at full speed, with both wings: three quarters of the weight.
  eRigidBody& body = simulator->GetBody();
  plane->GetTransform() = Mat34{Mat3::Identity, plane->GetPosition()};
  // Only the two wing bits are set, so the lift is three quarters of the weight and nothing pushes
  // the plane forward.
  air.SetIntactComponents(Actor::IntactWingLeft | Actor::IntactWingRight);
  air.StepFlight();
  EXPECT_NEAR(body.GetTotalForce().z, 0.75 * body.GetMass() * Core::Gravity, 1e-9);
  EXPECT_EQ(body.GetTotalForce().x, 0.0f);

  // The components are looked at every 400 ms from a random first check:
  // a wing lost while falling takes the lift within 0.4 s.
  air.SetIntactComponents(0);
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  for (int i = 0; i < 20; ++i) {
    air.Tick();
    NextQuant();
  }
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 1);
  EXPECT_EQ(air.GetIntactComponents(), Actor::IntactAll);
  // Another 20 ticks cover the next check, which clears this wing's bit alone.
  plane->GetComponents().Find(eTag("wingleft"))->state = Actor::ComponentDestroyed;
  for (int i = 0; i < 20; ++i) {
    air.Tick();
    NextQuant();
  }
  EXPECT_EQ(air.GetIntactComponents(), Actor::IntactAll & ~Actor::IntactWingLeft);
}

// A plane with no fuel bag needs no fuel and flies on. One whose bag has nothing left goes over to
// simulation, and its mode becomes the ground one.
TEST_F(AirWorld, OnlyAnAircraftOutOfFuelFallsWhenItMoves) {
  for (const bool fuel : {false, true}) {
    SCOPED_TRACE(fuel);
    eActor* plane = Spawn(fuel ? R"({FuelBag {Fuel "avgas"} {Remain 0}})" : "");
    ASSERT_TRUE(plane);
    plane->SetFlag(eGameEntity::FlagSimulationAble, true);
    eChassisAirborne& air = Flying(*plane, 20.0f, 0.2f);
    air.Tick();
    NextQuant();
    air.Tick();
    EXPECT_EQ(plane->HasFlag(eGameEntity::FlagSimulated), fuel);
    EXPECT_EQ(air.GetMode(), fuel ? eChassisAirborne::ModeGround : eChassisAirborne::ModeFlying);
  }
}

// --- Awkward inputs -------------------------------------------------------------------------------------------------

TEST_F(AirWorld, AwkwardInputsChangeNothingAndMakeNoNaN) {
  eActor* plane = Spawn();
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Air(*plane);
  // A copy, not a reference, so it keeps the matrix from before DriveTick for comparison.
  const Mat34 before = plane->GetWorldMatrix();
  air.DriveTick();
  EXPECT_EQ(plane->GetWorldMatrix().T.x, before.T.x) << "on the ground at speed 0 nothing happens";
  EXPECT_EQ(plane->GetWorldMatrix().T.z, before.T.z);

  Flying(*plane, 25.0f, 0.3f);
  for (int i = 0; i < 100; ++i) {
    air.Tick();
    NextQuant();
  }
  const Mat34& m = plane->GetWorldMatrix();
  for (const float v : {m.R0.x, m.R0.y, m.R0.z, m.R1.x, m.R1.y, m.R1.z, m.R2.x, m.R2.y, m.R2.z, m.T.x, m.T.y, m.T.z}) {
    EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_EQ(m.T.z, 500.0f);
  EXPECT_EQ(air.GetZSpeed(), 0.0f);
}

}  // namespace ChassisAirTests

namespace ChassisAirTests {

// --- Through the built command ------------------------------------------------------------------------------------

TEST_F(AirWorld, TheAirStateCommandStartsTheManagerOnceAndSetsTheAltitude) {
  eActor* lone = Spawn();
  ASSERT_TRUE(lone);
  EXPECT_FALSE(Helper::ChassisControlCalls().isManagerRunning(lone)) << "no manager";
  // Starting is harmless for an actor without a manager: the call does nothing.
  Helper::ChassisControlCalls().startManager(lone);

  eActor* plane = Spawn("", true);
  ASSERT_TRUE(plane);
  Actor::eChassisManager* manager = Actor::GetChassisManager(plane);
  ASSERT_TRUE(manager);
  // Spawning sets a manager up; a description's prototype never was.
  EXPECT_TRUE(manager->IsRunning());
  auto* prototype = dynamic_cast<eActor*>(Entity::Raw::GetPrototype("plane" + std::to_string(planes_)));
  ASSERT_TRUE(prototype);
  ASSERT_TRUE(Actor::GetChassisManager(prototype));
  EXPECT_FALSE(Helper::ChassisControlCalls().isManagerRunning(prototype));
  Helper::ChassisControlCalls().startManager(prototype);
  EXPECT_TRUE(Helper::ChassisControlCalls().isManagerRunning(prototype));
  Helper::eCmd_air_state command;
  command.altitude = 30.0f;
  const Helper::eCommandTarget target{plane, plane};
  // The wheel is still the current chassis, so the altitude has to reach the airborne one through
  // the manager, where it waits until that chassis is made current.
  command.ExecuteOnActor(target);
  EXPECT_TRUE(Helper::ChassisControlCalls().isManagerRunning(plane));
  eChassisAirborne& air = Air(*plane);
  EXPECT_EQ(air.GetAltitude(), 30.0f);
  EXPECT_TRUE(air.IsCheckPending());

  // A second command does not set the manager up again: a current kind
  // read since stays unapplied.
  IoTests::eTextReader reader(R"({Current "airborne"})");
  // Loading only notes the kind to make current; setting the manager up would apply it. The plane
  // still being on its wheel after the second command therefore shows that a running manager was
  // left alone.
  manager->Load(*reader);
  reader->Close();
  command.altitude = 40.0f;
  command.ExecuteOnActor(target);
  EXPECT_EQ(eChassis::From(plane->GetChassis())->GetKindTag(), eTag("wheel"));
  EXPECT_EQ(air.GetAltitude(), 40.0f);

  // Made current, it climbs to the altitude.
  manager->SetAirborneWanted(true);
  manager->SwitchAirGround();
  ASSERT_EQ(plane->GetChassis(), &air);
  air.SetCurrentSpeed(0.3f);
  // 40 metres are 800 units, about 430 quanta at 5 m/s with speeding up and braking, so 800 quanta
  // leave time to settle on the exact height.
  for (int i = 0; i < 800; ++i) {
    air.Tick();
    NextQuant();
  }
  EXPECT_EQ(air.GetMode(), eChassisAirborne::ModeFlying);
  EXPECT_EQ(plane->GetPosition().z, 800.0f);
}

}  // namespace ChassisAirTests

namespace ChassisAirTests {

// A move order's path: a line that ends within the second quant's step
// carries the aircraft past its end by the rest; an arc banks by the turn
// radius over the arc's radius.
TEST_F(AirWorld, FollowingAPathFliesPastItsEndAndBanksOnArcs) {
  eActor* plane = Spawn("{maxSideSlope 30}", false, Vec3(100, 200, 0));
  ASSERT_TRUE(plane);
  eChassisAirborne& air = Flying(*plane, 10.0f, 0.0f);
  air.SetCurrentSpeed(air.GetMaxSpeed());
  const float step = air.GetMaxSpeed() * 20.0f;  // 22.2 units a quant
  tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
  moving->path.AddLine(0, Vec2(100, 200), Vec2(130, 200));
  moving->path.Prepare();
  // The order has an empty route, so the path is handed to the chassis directly. Both the path and
  // the moving state must be set before OrderMove, which then follows them.
  air.SetMovePath(moving);
  air.SetDriveState(eChassis::DriveMoving);
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  EXPECT_EQ(air.OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  EXPECT_NEAR(plane->GetPosition().x, 100.0f + step, 1e-3);
  // The line is 30 units long: the first quant reaches 122.2, and the second uses up the last 7.8
  // and flies the other 14.4 straight on to 144.4. The order is done in that same quant.
  EXPECT_EQ(air.OrderMove(*order, eChassis::RequestContinue), eChassis::ResultDone);
  EXPECT_NEAR(plane->GetPosition().x, 100.0f + 2.0f * step, 1e-3) << "past the end by the rest of the step";
  EXPECT_NEAR(plane->GetPosition().y, 200.0f, 1e-4);
  EXPECT_EQ(air.GetBankFilter().GetAverage(), 0.0f) << "no bank on a straight line";

  // An arc of radius 4000 (twice the turn radius of 100 m): the bank
  // target is half the max bank, to the arc's side.
  eActor* turning = Spawn("{maxSideSlope 30}", false, Vec3(0, 0, 0));
  ASSERT_TRUE(turning);
  eChassisAirborne& arc = Flying(*turning, 10.0f, 0.0f);
  arc.SetCurrentSpeed(arc.GetMaxSpeed());
  tRef<eChassis::eMovePath> curve(new eChassis::eMovePath(), kAdoptRef);
  const float r = 4000.0f;
  curve->path.AddArc(0, Vec2(0, 0), Vec2(r, r), Vec2(0, r), r, true);
  curve->path.Prepare();
  arc.SetMovePath(curve);
  arc.SetDriveState(eChassis::DriveMoving);
  EXPECT_EQ(arc.OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  const float bank = arc.GetFlightParams().maxBank;
  ASSERT_EQ(arc.GetBankFilter().GetSamples().size(), 1u);
  // The turn radius of 100 metres is 2000 units, so the target is 2000 / 4000 x 30 = 15 degrees.
  // The raw sample is checked because the slope itself follows more slowly.
  EXPECT_NEAR(arc.GetBankFilter().GetSamples()[0].value, 2000.0f / r * bank, 2e-3f * bank);
  EXPECT_GT(arc.GetCurrentTurnSpeed(), 0.0f) << "counter-clockwise";
}

}  // namespace ChassisAirTests
