// The vehicle chassis through a small kind of the test's own that drives
// straight along its heading: the description block and its checks, saved
// running state, the modes, the speed model against reference loops,
// slopes, the push ratio, crushing, slope physics, the fuel tank and its
// entries, crash driving, the ground fit and the collision tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actor/brain.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "actor/services.h"
#include "chassis/chassis_vehicle.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tags.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "rules/services.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using Actor::eChassisVehicle;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;

constexpr float kKmh = 1.0f / 180.0f;
constexpr double kPiD = 3.14159265358979323846;
// Passed to Written to ask for the running state (speeds, gear, direction) as well. With 0 in its
// place a save holds just what differs in the description, such as the fuel left.
constexpr uint32_t kVehicleInPlay = Entity::eSceneCalls::kSaveInstanceState;

// Drives straight along its heading under direct control or crash keys.
class eTestVehicle : public eChassisVehicle {
 public:
  // Truck casts the result of Instantiate back to eTestVehicle with a reference dynamic_cast,
  // which throws if the copy is of another type. A kind derived from this one must override this
  // again.
  tRef<eChassis> CreateNew() const override { return tRef<eChassis>(new eTestVehicle(), kAdoptRef); }
  // The speed is advanced first and the move then uses the new speed, so a quant's travel matches
  // the speed a test reads after Tick. The reference loops below integrate in the same order, and
  // swapping the two would shift them apart by one quant.
  void DriveTick() override {
    ++drives;
    const bool throttle = (commands_ & (CommandForward | CommandBackward)) != 0;
    // A released throttle does not end the step while the vehicle still rolls, otherwise coasting
    // down to zero could not happen.
    if (!throttle && !IsMoving()) return;
    DriveSpeedStep(throttle);
    // Vehicles made by MakeVehicle have no actor, so their speed can change but there is no
    // position to move.
    if (!owner_) return;
    // The speed is measured along the gear direction, so the sign turns it into a signed distance
    // along the heading. With no direction chosen the sign is 0 and the vehicle stays where it is,
    // whatever its speed.
    const float d = currentSpeed_ * static_cast<float>(gearSign_) * QuantLength();
    const Vec3 at = owner_->GetPosition();
    if (stayPut) {
      // The old position goes in together with the full distance, so whatever MoveTo derives from
      // the distance still happens.
      MoveTo(at, heading_, std::fabs(d));
    } else {
      MoveTo(Vec3(at.x + heading_.x * d, at.y + heading_.y * d, at.z), heading_, std::fabs(d));
    }
  }
  void CrashDriveStep() override {
    ++crashSteps;
    // Stands in for a held forward key: DriveTick looks at this bit to decide about the throttle.
    // The crash driving test checks that the bit is gone again after the tick.
    commands_ |= CommandForward;
  }
  void SetContact(float rear, float front, float half) {
    // Offsets are along the vehicle's forward axis from its origin, so the rear one is negative
    // for a normal hull, as in -30, 30. A half width of 0 puts the contact points on one line,
    // which the ground fit test relies on.
    rearOffset_ = rear;
    frontOffset_ = front;
    halfWidth_ = half;
  }
  void SetSupports(const std::vector<Vec3>& points) { supports_ = points; }
  void SetGearSign(int32_t sign) { gearSign_ = sign; }
  void Fit(Mat34& out, const Vec3& at, const Vec2& heading) const { FitGround(out, at, heading); }

  int32_t drives = 0;
  int32_t crashSteps = 0;
  // Long drives keep the owner where it is (the speeds and the rolling
  // still run): the test ground is not endless.
  bool stayPut = false;
};

tRef<eTestVehicle> MakeVehicle() { return tRef<eTestVehicle>(new eTestVehicle(), kAdoptRef); }


// A transform whose up axis tilts by the angle about the y axis, the ground
// rising toward +x; forward along +x (up the slope) or along -x.
Mat34 Tilted(float angle, bool facingUphill) {
  // Up is (-s, 0, c) and forward uphill is (c, 0, s); they are perpendicular since -sc + cs = 0.
  // Their cross product gives a side axis of (0, 1, 0), or (0, -1, 0) when facing downhill, so the
  // frame keeps its handedness both ways.
  Mat34 m = Mat34::Identity;
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  m.R2 = Vec3(-s, 0.0f, c);
  m.R0 = facingUphill ? Vec3(c, 0.0f, s) : Vec3(-c, 0.0f, -s);
  m.R1.SetCross(m.R2, m.R0);
  return m;
}

class VehicleWorld : public ChassisWorld {
 protected:
  static tRef<eTestVehicle> ReadVehicle(const std::string& items) {
    // Each call reads into a new vehicle, so no value from an earlier description can leak into
    // the next case. The result has no owner.
    tRef<eTestVehicle> vehicle = MakeVehicle();
    ReadInto(*vehicle, items);
    return vehicle;
  }

  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<eGround>();
    // The tests write the quant out as 20 or 20.0f in their expected values and loop counts.
    // Changing this step means changing those numbers too.
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("truck", "{Props \"vehicle\"}");
    // Unlike the truck, the jeep declares a crew place for its driver. The crash driving test
    // needs that place to stand empty, so Truck leaves the driver group of this kind alone.
    DescribeActor("jeep", R"({Props "vehicle"} {Placer {Crew 1} {Place "driver" {Group "crew"}}})");
    Describe();
    // Level ground everywhere, of one terrain type.
    Terrain([](int, int) { return 0; });
  }

  // The current territory's heights from the function of the cell's
  // corner (10 units a cell).
  static void Terrain(const std::function<int(int, int)>& height) {
    // The net has 40 by 40 entries of 10 units, so it ends near 400 units in each direction. A
    // truck at 50 km/h covers 5.56 units a quant and would leave it from x 200 in under 40 quanta
    // at full speed.
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40,
                                            [&](int x, int y) {
                                              return SceneTests::eNetCell{height(x, y), 1, 1};
                                            },
                                            {{1, "ground"}}, {{1, "ground"}}));
  }
  void TearDown() override {
    // The tracks are reached through static calls and so outlive a fixture; left in place, a later
    // test could find one under a reused id.
    Pather::eCollisionTracks::Clear();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // A truck from the description items, its driver group empty (so that it
  // can move without crew), under direct control when asked.
  eTestVehicle& Truck(const std::string& items = "", bool direct = true, const Vec3& at = Vec3(200, 200, 0),
                      const char* kind = "truck") {
    // The description is read into a prototype and the actor gets an instance of it, the same
    // route the saving tests take. The local references end with this function, so the returned
    // reference is good for as long as the actor keeps this chassis.
    eActor* actor = SpawnActor(kind, at);
    const tRef<eTestVehicle> prototype = ReadVehicle(items);
    tRef<eChassis> chassis = prototype->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    auto& vehicle = dynamic_cast<eTestVehicle&>(*chassis);
    // The edit is made on a copy of the request and has to be set back. Other kinds keep their
    // driver places as described.
    if (std::string(kind) == "truck") {
      Entity::ePlacer::eCrewRequest none = vehicle.GetDriverPlaces();
      none.places.clear();
      vehicle.SetDriverGroup(none);
    }
    if (direct) vehicle.SetCommandBits(eChassis::CommandDirect);
    // A test that calls Truck again gets a new actor here, and the matrices it sets afterwards go
    // to that one. Keep a pointer of your own to reach the earlier actor.
    actor_ = actor;
    return vehicle;
  }

  static void Step(int32_t ms = 20) {
    auto& quant = Core::GetQuantControl();
    // Moves the clock and nothing else. Tests call Tick themselves and mostly step after it, so
    // the tick still sees the time of the quant it belongs to.
    quant.SetTime(quant.GetTime() + ms);
  }

  std::unique_ptr<eGround> ground_;
  eActor* actor_ = nullptr;
};

// --- The description block ---------------------------------------------------------------------

TEST_F(VehicleWorld, DescriptionBlocksSetTheDriveTrainAndTheModeSpeeds) {
  // The rows show how the blocks depend on each other. Reading Locomotion sets the mode speeds to
  // 45, 67 and 92 percent of the maximum: 50 gives 22.5, 33.5 and 46, and 36 gives 16.2, 24.12 and
  // 33.12. A Speed block therefore counts when it follows Locomotion and is overwritten when it
  // precedes it, as rows three and four show.
  struct eCase {
    const char* items;
    float maxKmh;
    float turnDegreesPerSecond;
    float slow, normal, fast;   // km/h
    float netStartPerSecond;    // km/h gained per second from rest in a ratio-1 gear
  } cases[] = {
      {"", 25, 30, 5, 10, 20, 25.0f / 2.0f},
      {"{Locomotion {MaxSpeed 50}}", 50, 360, 22.5f, 33.5f, 46, 50},
      {"{Locomotion {MaxSpeed 50}} {Speed {Slow 1} {Normal 2} {Fast 3}}", 50, 360, 1, 2, 3, 50},
      {"{Speed {Slow 1} {Normal 2} {Fast 3}} {Locomotion {MaxSpeed 50}}", 50, 360, 22.5f, 33.5f, 46, 50},
      {"{Locomotion {MaxSpeed 36} {StartTime 2} {TurnTime 4}}", 36, 90, 16.2f, 24.12f, 33.12f, 18},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.items);
    const tRef<eTestVehicle> vehicle = ReadVehicle(test.items);
    EXPECT_NEAR(vehicle->GetMaxSpeed(), test.maxKmh * kKmh, 1e-7f);
    // The turn rate is in radians per millisecond, and 180000 / pi makes it degrees per second.
    // TurnTime is the time of a full circle, so 4 seconds give 360 / 4 = 90.
    EXPECT_NEAR(vehicle->GetTurnRate() * 180000.0f / static_cast<float>(kPiD), test.turnDegreesPerSecond, 1e-3f);
    EXPECT_NEAR(vehicle->GetModeSpeedOf(0), test.slow * kKmh, 1e-6f);
    EXPECT_NEAR(vehicle->GetModeSpeedOf(1), test.normal * kKmh, 1e-6f);
    EXPECT_NEAR(vehicle->GetModeSpeedOf(2), test.fast * kKmh, 1e-6f);
    // The stop deceleration works against the engine while it pulls, so the difference is what the
    // vehicle really gains. MaxSpeed 36 with StartTime 2 gives 18 km/h each second.
    const float net = (vehicle->GetStartAcceleration() - vehicle->GetStopDeceleration()) * 1000.0f;
    EXPECT_NEAR(net, test.netStartPerSecond * kKmh, 1e-6f);
    // Braking adds both decelerations, as the stopping distance in the task test does, so it is
    // their sum that must be positive for a vehicle to stop.
    EXPECT_GT(vehicle->GetBrakeDeceleration() + vehicle->GetStopDeceleration(), 0.0f);
  }

  // Forward and rear ratios are separate lists, chosen by the argument, and setting one leaves the
  // length of the other alone.
  const tRef<eTestVehicle> single = ReadVehicle("{Locomotion {Gears 1} {RearGears 0.5 0.9}}");
  EXPECT_EQ(single->GetGears(false).count, 1);
  EXPECT_EQ(single->GetGears(true).count, 2);
  EXPECT_FLOAT_EQ(single->GetGears(true).ratios[1], 0.9f);
  const tRef<eTestVehicle> fuel = ReadVehicle("{FuelBag {Fuel \"diesel\"} {Fuel \"petrol\"} {Rate 2} {Volume 40}}");
  // The rate is stored per world unit travelled: 1000 m are 20000 units, so a Rate of 2 becomes 2
  // / 20000 = 0.0001.
  EXPECT_FLOAT_EQ(fuel->GetFuelBag().rate, 0.0001f);
  EXPECT_FLOAT_EQ(fuel->GetFuelBag().volume, 40.0f);
  EXPECT_EQ(fuel->GetFuelBag().kinds.size(), 2u);
  EXPECT_EQ(ReadVehicle("{DontUseSlope}")->GetKindFlags(), eChassisVehicle::KindDontUseSlope);
  // Items of the base still reach it.
  EXPECT_TRUE(ReadVehicle("{Broken} {Locomotion {MaxSpeed 40}}")->IsBroken());
}

TEST_F(VehicleWorld, BadDescriptionsAreFatalErrorsNamingTheFault) {
  // Two equal ratios are refused, so the order must be strictly ascending. Six gears are too many
  // while the default five pass. The last four rows put an item into a block that does not know
  // it, even where another block would accept it.
  const struct {
    const char* items;
    const char* message;
  } cases[] = {
      {"{Locomotion {Gears 0.3 0.3}}", "Gear ratios must have ascending order"},
      {"{Locomotion {Gears 0.1 0.2 0.3 0.4 0.5 0.6}}", "Too many gears specified"},
      {"{Locomotion {Gears}}", "No gears specified"},
      {"{Locomotion {RearGears}}", "No gears specified"},
      {"{Locomotion {Gears 0 0.5}}", "Gear ratios must be positive"},
      {"{Locomotion {StopTime 0}}", "Locomotion: StopTime must be positive"},
      {"{Locomotion {MaxSpeed -5}}", "Locomotion: MaxSpeed must be positive"},
      {"{Locomotion {TurnRadius 0}}", "Locomotion: TurnRadius must be positive"},
      {"{Locomotion {Fuel \"x\"}}", "unexpected token"},
      {"{FuelBag {MaxSpeed 3}}", "unexpected token"},
      {"{Speed {Rate 3}}", "unexpected token"},
      {"{Speed {Quick 3}}", "unexpected token"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.items);
    // Only part of the message is compared, which leaves room for the position or other text
    // around it. If nothing is raised, the search fails and the row with it.
    const std::string message = CoreTests::RaisedMessage([&] { (void)ReadVehicle(test.items); });
    EXPECT_NE(message.find(test.message), std::string::npos) << message;
  }
}

// --- Saved running state -------------------------------------------------------------------------

TEST_F(VehicleWorld, RunningStateIsWrittenOnlyInPlayAndOnlyWhereItDiffers) {
  // The prototype is also what Written compares against later, so the 30 in the tank counts as
  // unchanged and is left out until fuel is taken.
  const tRef<eTestVehicle> prototype = ReadVehicle("{FuelBag {Fuel \"diesel\"} {Volume 40} {Remain 30}}");
  const tRef<eChassis> copy = prototype->Instantiate(nullptr);
  auto& truck = dynamic_cast<eTestVehicle&>(*copy);
  // At rest only the base's movement speed is running state.
  const std::string atRest = ChassisWorld::Written(truck, prototype.Get(), kVehicleInPlay);
  EXPECT_EQ(atRest.find("Current"), std::string::npos) << atRest;
  EXPECT_EQ(atRest.find("FuelBag"), std::string::npos) << atRest;
  // The speed is set while no gear direction is chosen, so choosing reverse next leaves it at 0.05
  // and does not flip it.
  truck.SetCurrentSpeed(0.05f);
  (void)truck.SetGearDirection(true);
  truck.SetCurrentTurnSpeed(0.2f);
  // In the searches below, the plain gear name carries a trailing space, because CurrentGearDir
  // begins with the same letters and would match without it.
  const std::string inPlay = ChassisWorld::Written(truck, prototype.Get(), kVehicleInPlay);
  EXPECT_NE(inPlay.find("CurrentSpeed"), std::string::npos) << inPlay;
  EXPECT_NE(inPlay.find("CurrentGearDir"), std::string::npos) << inPlay;
  EXPECT_NE(inPlay.find("CurrentTurnSpeed"), std::string::npos) << inPlay;
  // Gear 0 is the default and is left out.
  EXPECT_EQ(inPlay.find("CurrentGear "), std::string::npos) << inPlay;
  // The speed and gear differ from the prototype at this point, yet nothing is written without the
  // in-play flag.
  EXPECT_EQ(ChassisWorld::Written(truck, prototype.Get(), 0), "");
  (void)truck.GetFuelBag().Take(5.0f);
  // Taking 5 of 30 leaves 25. That counts as a difference from the description and so appears even
  // without the in-play flag, while the unchanged volume does not.
  const std::string fuel = ChassisWorld::Written(truck, prototype.Get(), 0);
  EXPECT_NE(fuel.find("FuelBag"), std::string::npos) << fuel;
  EXPECT_NE(fuel.find("Remain"), std::string::npos) << fuel;
  EXPECT_EQ(fuel.find("Volume"), std::string::npos) << fuel;
  // Without fuel kinds the remain is never written.
  const tRef<eTestVehicle> dry = MakeVehicle();
  (void)dry->GetFuelBag().SetRemain(0.5f);
  EXPECT_EQ(ChassisWorld::Written(*dry, nullptr, kVehicleInPlay), "");

  // Save, load into a fresh copy, save again: the same bytes.
  const tRef<eChassis> loaded = prototype->Instantiate(nullptr);
  // The first text was written before the fuel was taken and the second without running state, so
  // both are needed to rebuild the truck.
  ChassisWorld::ReadInto(*loaded, inPlay + " " + fuel);
  const std::string again = ChassisWorld::Written(*loaded, prototype.Get(), kVehicleInPlay);
  // Both sides are compared with the same prototype. Another base would change which items count
  // as different and the texts could differ for that reason alone.
  EXPECT_EQ(again, ChassisWorld::Written(truck, prototype.Get(), kVehicleInPlay));
  auto& back = dynamic_cast<eTestVehicle&>(*loaded);
  // Reverse survives loading, with the sign of the speed intact: reading the direction must not
  // flip the speed the way a gear change does.
  EXPECT_EQ(back.GetGearSign(), -1);
  EXPECT_FLOAT_EQ(back.GetCurrentSpeed(), truck.GetCurrentSpeed());
  EXPECT_FLOAT_EQ(back.GetFuelBag().remain, 25.0f);
}

TEST_F(VehicleWorld, SavedRunningStateOutsideItsRangeWarnsAndKeepsTheDefault) {
  // Direction 0 is forward with sign 1, 1 is reverse with sign -1, and 2 is none with sign 0. Gear
  // 4 is the last of the five default ones. 1e39 is beyond the largest float, about 3.4e38, so it
  // cannot be kept as a finite speed. In the last row gear 3 fits the forward list but not the
  // single rear ratio, so the list has to be chosen by the saved direction.
  const struct {
    const char* items;
    const char* warning;  // empty: none
    int32_t gear, direction, sign;
    float speed;
  } cases[] = {
      {"{CurrentGear 7}", "saved gear 7 out of range", 0, 2, 0, 0.0f},
      {"{CurrentGear 4} {CurrentGearDir 0}", "", 4, 0, 1, 0.0f},
      {"{CurrentGearDir 2}", "", 0, 2, 0, 0.0f},
      {"{CurrentGearDir 1}", "", 0, 1, -1, 0.0f},
      {"{CurrentGearDir 5}", "saved gear direction 5 out of range", 0, 2, 0, 0.0f},
      {"{CurrentSpeed 1e39}", "saved CurrentSpeed is not a number", 0, 2, 0, 0.0f},
      {"{CurrentSpeed 0.125}", "", 0, 2, 0, 0.125f},
      {"{Locomotion {RearGears 0.5}} {CurrentGear 3} {CurrentGearDir 1}", "saved gear 3 out of range", 0, 1, -1, 0.0f},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.items);
    // The capture must exist before the vehicle is read, since the warnings come out during
    // reading.
    CoreTests::eConsoleLines lines({"con_warnings"});
    const tRef<eTestVehicle> vehicle = ReadVehicle(test.items);
    std::string all;
    for (const std::string& line : lines.Lines()) all += line + "\n";
    if (*test.warning) {
      EXPECT_NE(all.find(test.warning), std::string::npos) << all;
    } else {
      // A row without an expected warning rejects just those about saved values; other warnings
      // may still appear.
      EXPECT_EQ(all.find("saved"), std::string::npos) << all;
    }
    EXPECT_EQ(vehicle->GetGear(), test.gear);
    EXPECT_EQ(vehicle->GetGearDirection(), test.direction);
    EXPECT_EQ(vehicle->GetGearSign(), test.sign);
    EXPECT_FLOAT_EQ(vehicle->GetCurrentSpeed(), test.speed);
  }
}

// --- Modes ---------------------------------------------------------------------------------------

TEST_F(VehicleWorld, MovementSpeedsAndModesFollowTheModeSpeedsAndTheLimit) {
  const tRef<eTestVehicle> v = ReadVehicle("{Locomotion {MaxSpeed 50}}");
  const float slow = v->GetModeSpeedOf(0), normal = v->GetModeSpeedOf(1), fast = v->GetModeSpeedOf(2);
  // A negative request becomes 0, so the movement speed carries no direction; reversing is a
  // matter of the gear.
  v->SetMovementSpeed(-1.0f);
  EXPECT_EQ(v->GetMovementSpeed(), 0.0f);
  EXPECT_EQ(v->GetMovementMode(), 0);
  // Halfway between 33.5 and 46 km/h, at 39.75, the upper mode is reported.
  v->SetMovementSpeed((normal + fast) / 2.0f);
  EXPECT_EQ(v->GetMovementMode(), 2);
  // 10 units a millisecond are 1800 km/h. The request is cut to the maximum of 50, which lies
  // above the fast mode's own 46, so mode 2 covers speeds over its nominal value too.
  v->SetMovementSpeed(10.0f);
  EXPECT_EQ(v->GetMovementMode(), 2);
  EXPECT_FLOAT_EQ(v->GetMovementSpeed(), v->GetMaxSpeed());
  // NaN fails ordinary comparisons and could slip through a plain clamp, so it is checked that it
  // ends as 0.
  v->SetMovementSpeed(std::nanf(""));
  EXPECT_EQ(v->GetMovementSpeed(), 0.0f);
  // With a limit set, its mode speed replaces the maximum as the cap, here 33.5 km/h in place of
  // 50.
  v->SetMovementModeLimit(1);
  v->SetMovementSpeed(10.0f);
  EXPECT_FLOAT_EQ(v->GetMovementSpeed(), normal);
  EXPECT_EQ(v->GetMovementMode(), 1);
  v->SetMovementModeLimit(2);
  // Requests 4 and 5 both come out as the fast mode, while 3, 6 and 7 fall back to slow. The limit
  // is back at 2 here, so none of these results comes from the limit.
  const struct {
    int32_t requested, mode;
  } modes[] = {{4, 2}, {5, 2}, {3, 0}, {6, 0}, {7, 0}, {1, 1}};
  for (const auto& test : modes) {
    v->SetMovementMode(test.requested);
    EXPECT_EQ(v->GetMovementMode(), test.mode) << test.requested;
    EXPECT_FLOAT_EQ(v->GetMovementSpeed(), v->GetModeSpeedOf(test.mode));
  }
  v->SetMovementMode(2);
  // Lowering the limit acts at once on the mode in force and its speed, without a new request.
  v->SetMovementModeLimit(0);
  EXPECT_EQ(v->GetMovementMode(), 0);
  EXPECT_FLOAT_EQ(v->GetMovementSpeed(), slow);
}

// --- The speed model ------------------------------------------------------------------------------

TEST_F(VehicleWorld, DirectDrivingFromRestMatchesTheReferenceAndCoastsToExactlyZero) {
  // With one gear of ratio 1 the gain is the same each quant, which lets a straight line serve as
  // reference. 50 km/h is 0.2778, so one second from rest adds 0.00556 per 20 ms and the maximum
  // is due at quant 50.
  eTestVehicle& truck =
      Truck("{Locomotion {MaxSpeed 50} {StartTime 1} {StopTime 1} {Gears 1}}");
  truck.stayPut = true;
  truck.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward);
  const double max = truck.GetMaxSpeed();
  const double rate = max / 1000.0;
  double reference = 0.0;
  int32_t reachedAt = -1;
  for (int32_t quant = 1; quant <= 80; ++quant) {
    truck.Tick();
    Step();
    reference = std::min(reference + rate * 20.0, max);
    ASSERT_NEAR(truck.GetCurrentSpeed(), reference, 1e-6) << quant;
    // An exact comparison is right here because the speed is clamped to the maximum itself.
    // Rounding may move the moment by a quant, hence the tolerance of 1 below.
    if (reachedAt < 0 && truck.GetCurrentSpeed() == truck.GetMaxSpeed()) reachedAt = quant;
    ASSERT_LE(truck.GetCurrentSpeed(), truck.GetMaxSpeed());
  }
  EXPECT_NEAR(reachedAt, 50, 1);
  EXPECT_EQ(truck.GetCurrentSpeed(), truck.GetMaxSpeed());
  EXPECT_NEAR(truck.GetVelocity().x, truck.GetMaxSpeed(), 1e-6f);

  // Setting the bits replaces the whole set: the forward key is released and direct control stays
  // on.
  truck.SetCommandBits(eChassis::CommandDirect);
  float last = truck.GetCurrentSpeed();
  for (int32_t quant = 0; quant < 80; ++quant) {
    truck.Tick();
    Step();
    ASSERT_GE(truck.GetCurrentSpeed(), 0.0f);
    ASSERT_LE(truck.GetCurrentSpeed(), last);
    // The last step before standstill is cut short so that the speed ends at 0 and not below. The
    // full decrement is therefore expected only while more than one step's worth of speed is left.
    if (last > truck.GetStopDeceleration() * 20.0f) {
      EXPECT_NEAR(last - truck.GetCurrentSpeed(), truck.GetStopDeceleration() * 20.0f, 1e-6f);
    }
    last = truck.GetCurrentSpeed();
  }
  EXPECT_EQ(truck.GetCurrentSpeed(), 0.0f);
  EXPECT_FALSE(truck.IsMoving());
}

TEST_F(VehicleWorld, TheFirstGearDirectionKeepsTheSpeedAndLaterChangesTurnIt) {
  const tRef<eTestVehicle> truck = MakeVehicle();
  // The setter does not clamp: 5 is far over the default maximum of about 0.139 and is kept as it
  // is.
  truck->SetCurrentSpeed(5.0f);
  // The return value tells whether the direction changed, which is why repeating the same
  // direction below gives false and leaves the speed alone.
  EXPECT_TRUE(truck->SetGearDirection(false));
  EXPECT_FLOAT_EQ(truck->GetCurrentSpeed(), 5.0f) << "from no direction the speed is the way it moves";
  EXPECT_EQ(truck->GetGearSign(), 1);
  EXPECT_FALSE(truck->SetGearDirection(false));
  EXPECT_FLOAT_EQ(truck->GetCurrentSpeed(), 5.0f);
  EXPECT_TRUE(truck->SetGearDirection(true));
  // The speed is relative to the gear direction, so the motion over the ground is the same before
  // and after: 5 with sign 1 and -5 with sign -1 both mean 5 forward.
  EXPECT_FLOAT_EQ(truck->GetCurrentSpeed(), -5.0f) << "switched to reverse it brakes from -v";
  EXPECT_EQ(truck->GetGearSign(), -1);
  EXPECT_EQ(truck->GetGear(), 0);
  EXPECT_TRUE(truck->SetGearDirection(false));
  EXPECT_FLOAT_EQ(truck->GetCurrentSpeed(), 5.0f);
}

TEST_F(VehicleWorld, FiveGearsShiftOneStepAtATimeAndTheSpeedNeverFallsWhileTheKeyIsHeld) {
  eTestVehicle& truck = Truck("{Locomotion {MaxSpeed 50}}");
  truck.stayPut = true;
  truck.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward);
  float last = 0.0f;
  int32_t gear = 0;
  for (int32_t quant = 0; quant < 400; ++quant) {
    truck.Tick();
    Step();
    ASSERT_GE(truck.GetCurrentSpeed(), last) << quant;
    ASSERT_LE(truck.GetCurrentSpeed(), truck.GetMaxSpeed()) << quant;
    // Speed and gear are compared with the previous quant, so a skipped gear or a dip during a
    // shift fails at the quant where it happens, not just in the end state.
    ASSERT_LE(std::abs(truck.GetGear() - gear), 1) << quant;
    gear = truck.GetGear();
    last = truck.GetCurrentSpeed();
  }
  EXPECT_EQ(truck.GetGear(), 4);
  EXPECT_NEAR(truck.GetCurrentSpeed(), truck.GetMaxSpeed(), 1e-6f);
}

TEST_F(VehicleWorld, BrakingAlongATaskStopsAtTheStopPointLikeTheReference) {
  eTestVehicle& truck = Truck("{Locomotion {MaxSpeed 50} {Gears 1}}", false);
  // The request is far over the maximum, so the maximum is the target speed, as in the reference.
  truck.SetMovementSpeed(1.0f);
  const float goal = 400.0f;
  const double brake = static_cast<double>(truck.GetBrakeDeceleration()) + truck.GetStopDeceleration();
  const double start = truck.GetStartAcceleration(), stop = truck.GetStopDeceleration();
  const double upper = truck.GetMaxSpeed();
  float travelled = 0.0f;
  double refV = 0.0, refX = 0.0;
  int32_t brakeAt = -1, refBrakeAt = -1;
  for (int32_t quant = 0; quant < 400; ++quant) {
    // The stopping distance is v * v / (2 * a), with a the sum of both decelerations. The
    // condition is taken before the update, since the update makes its decision from the speed it
    // starts with.
    const bool braking = static_cast<double>(truck.GetCurrentSpeed()) * truck.GetCurrentSpeed() / (2.0 * brake) >=
                         goal - travelled;
    if (braking && brakeAt < 0) brakeAt = quant;
    truck.UpdateSpeedOnTask(goal - travelled);
    // The distance grows by the new speed, as in DriveTick and in the reference below. The
    // remaining distance passed in next time depends on it.
    travelled += truck.GetCurrentSpeed() * 20.0f;
    // The same rule in double.
    if (refV * refV / (2.0 * brake) >= goal - refX) {
      if (refBrakeAt < 0) refBrakeAt = quant;
      refV = std::clamp(refV - brake * 20.0, 0.0, upper);
    } else {
      const double natural = -stop * 20.0;
      double push = start * 20.0;
      const double target = std::min(static_cast<double>(truck.GetMovementSpeed()), upper);
      // The push is trimmed so that the speed lands on the target after the natural loss is taken
      // off. It stops at 0, so a speed over the target falls by coasting and not by a negative
      // push.
      if (refV + natural + push > target) push = std::max(target - refV - natural, 0.0);
      refV = std::clamp(refV + push + natural, -upper, upper);
    }
    refX += refV * 20.0;
    ASSERT_GE(truck.GetCurrentSpeed(), 0.0f);
  }
  EXPECT_EQ(truck.GetCurrentSpeed(), 0.0f);
  EXPECT_NEAR(brakeAt, refBrakeAt, 1);
  // One quant at full speed, about 5.6 units, is the allowed gap: starting to brake a quant
  // earlier or later shifts the stop by up to that much.
  EXPECT_NEAR(travelled, refX, truck.GetMaxSpeed() * 20.0f);
  EXPECT_NEAR(travelled, goal, truck.GetMaxSpeed() * 20.0f);

  // Distance 0 from rest: it brakes to a stop and never reverses.
  for (int32_t quant = 0; quant < 5; ++quant) truck.UpdateSpeedOnTask(0.0f);
  EXPECT_EQ(truck.GetCurrentSpeed(), 0.0f);
  EXPECT_TRUE(truck.GetCurrentState() & eChassisVehicle::StateBraking);
}

TEST_F(VehicleWorld, SlopesGiveTheClimbingFactorAndTheSlopeHeading) {
  eTestVehicle& truck = Truck("{Locomotion {Gears 1}}", false);
  const float deg = static_cast<float>(kPiD) / 180.0f;
  // The gear sign is needed because the slope works on the direction of travel, not on the way the
  // hull points. At 0 there would be no uphill or downhill.
  truck.SetGearSign(1);
  // Level ground: no tilt, the slope heading 90 degrees.
  actor_->WorldMatrix() = Mat34::Identity;
  truck.UpdateSlope();
  EXPECT_FLOAT_EQ(truck.GetSlopeAngle(), 0.0f);
  EXPECT_NEAR(truck.GetSlopeHeading(), 90.0f * deg, 1e-5f);
  EXPECT_FLOAT_EQ(truck.GetClimbFactor(), 1.0f);

  actor_->WorldMatrix() = Tilted(15.0f * deg, true);
  truck.UpdateSlope();
  EXPECT_NEAR(truck.GetSlopeAngle(), 15.0f * deg, 1e-5f);
  EXPECT_NEAR(truck.GetSlopeHeading(), 0.0f, 1e-3f);
  // Facing up the slope, gravity pulls against the motion, so the slope acceleration is negative
  // and the climbing factor falls under 1. Facing down it turns positive and the factor stays at
  // 1, giving no bonus.
  EXPECT_LT(truck.GetSlopeAcceleration(), 0.0f);
  EXPECT_NEAR(truck.GetClimbFactor(), 0.75f, 1e-5f);
  actor_->WorldMatrix() = Tilted(15.0f * deg, false);
  truck.UpdateSlope();
  EXPECT_GT(truck.GetSlopeAcceleration(), 0.0f);
  EXPECT_FLOAT_EQ(truck.GetClimbFactor(), 1.0f);

  // Exactly at the max slope, climbing: the engine gains and loses nothing.
  actor_->WorldMatrix() = Tilted(truck.GetMaxSlope(), true);
  // UpdateSlope is not called after the matrix is set, so UpdateSpeedOnTask has to pick up the new
  // tilt itself. With the downhill slope from before, the speed would climb and the check would
  // fail.
  truck.SetMovementSpeed(1.0f);
  truck.SetCurrentSpeed(0.05f);
  for (int32_t quant = 0; quant < 10; ++quant) truck.UpdateSpeedOnTask(1000.0f);
  EXPECT_FLOAT_EQ(truck.GetCurrentSpeed(), 0.05f);

  const tRef<eTestVehicle> flat = ReadVehicle("{DontUseSlope}");
  // This call also moves actor_ to the new truck, so the tilt set next belongs to the vehicle
  // being asked.
  eTestVehicle& ignoring = Truck("{DontUseSlope}", false);
  actor_->WorldMatrix() = Tilted(20.0f * deg, true);
  ignoring.UpdateSlope();
  EXPECT_EQ(ignoring.GetSlopeAngle(), 0.0f);
  EXPECT_EQ(ignoring.GetSlopeHeading(), 0.0f);
}

TEST_F(VehicleWorld, ThePushRatioWeighsTheMassInContact) {
  eTestVehicle& truck = Truck();
  EXPECT_EQ(truck.GetPushRatio(), 1.0f);
  // Touching a mass equal to its own brings the ratio to 1/3, not 1/2, so the foreign mass weighs
  // double: m / (m + 2m).
  actor_->AddPushingMass(actor_->GetMass());
  EXPECT_NEAR(truck.GetPushRatio(), 1.0f / 3.0f, 1e-6f);
  truck.SetFlag(eChassis::FlagPushBlocked, true);
  EXPECT_LE(truck.GetPushRatio(), 0.2f);
  // Adding the negative of the whole takes the pushing mass back to 0. The blocked flag then holds
  // the ratio down by itself, even with nothing in contact.
  actor_->AddPushingMass(-actor_->GetPushingMass());
  EXPECT_LE(truck.GetPushRatio(), 0.2f);
  truck.SetFlag(eChassis::FlagPushBlocked, false);
  EXPECT_EQ(truck.GetPushRatio(), 1.0f);
}

TEST_F(VehicleWorld, ACrushSlowsDirectDrivingForItsTimeThroughTheActorsMessage) {
  eTestVehicle& truck = Truck("{Locomotion {Gears 1}}");
  truck.stayPut = true;
  truck.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward);
  for (int32_t quant = 0; quant < 200; ++quant) {
    truck.Tick();
    Step();
  }
  ASSERT_FLOAT_EQ(truck.GetCurrentSpeed(), truck.GetMaxSpeed());
  // The message goes through the actor side's call table and not straight to the vehicle, so the
  // binding of that entry is tested as well.
  Actor::ChassisCalls().message(&truck, eChassisVehicle::EventCrush, 0, 0);
  // The end time must be read before the clock moves on. 1300 ms are 65 quanta, and the loop below
  // ticks in each of them.
  const int32_t end = Core::GetQuantControl().GetTime() + 1300;
  EXPECT_EQ(truck.GetCrushSlowEnd(), end);
  const float cap = truck.GetMaxSpeed() * 0.1f;
  while (Core::GetQuantControl().GetTime() < end) {
    truck.Tick();
    // The bound holds from the first tick, so the speed has to drop at once and not coast down.
    // Besides the cap of 10 percent it allows one quant of engine gain, 2 percent of the maximum,
    // and a little rounding.
    ASSERT_LE(truck.GetCurrentSpeed(), cap + truck.GetMaxSpeed() / 1000.0f * 20.0f + 1e-6f);
    Step();
  }
  for (int32_t quant = 0; quant < 100; ++quant) {
    truck.Tick();
    Step();
  }
  EXPECT_FLOAT_EQ(truck.GetCurrentSpeed(), truck.GetMaxSpeed());
}

TEST_F(VehicleWorld, TooSteepATiltHoldsAStandingVehicleOnceThenCountsDownOnlyInMotion) {
  eTestVehicle& truck = Truck();
  const float deg = static_cast<float>(kPiD) / 180.0f;
  actor_->WorldMatrix() = Tilted(46.0f * deg, true);
  // The single true comes with the timer being loaded to 320 ms. Later calls on a standing vehicle
  // answer false and leave the timer untouched.
  EXPECT_TRUE(truck.CheckSlopePhysics());
  EXPECT_EQ(truck.GetSlopeTimer(), 320);
  for (int32_t quant = 0; quant < 50; ++quant) EXPECT_FALSE(truck.CheckSlopePhysics());
  EXPECT_EQ(truck.GetSlopeTimer(), 320);
  truck.SetVelocity(Vec3(0.01f, 0.0f, 0.0f));
  // 16 quanta of 20 ms use up the 320 exactly, so one more or one fewer would miss the 0.
  for (int32_t quant = 0; quant < 16; ++quant) EXPECT_FALSE(truck.CheckSlopePhysics());
  EXPECT_EQ(truck.GetSlopeTimer(), 0);
  // Run out while moving: physics is asked for (this world's entity cannot
  // simulate, so the answer is false) and the timer starts again.
  (void)truck.CheckSlopePhysics();
  EXPECT_EQ(truck.GetSlopeTimer(), 320);
  actor_->WorldMatrix() = Tilted(44.0f * deg, true);
  EXPECT_FALSE(truck.CheckSlopePhysics());
  // Two degrees less tilt is under the limit, and the countdown is dropped, not paused: a later
  // steep spot starts from the full time.
  EXPECT_EQ(truck.GetSlopeTimer(), 0);
}

// --- Fuel ------------------------------------------------------------------------------------------

TEST_F(VehicleWorld, TheTankFeedsOnlyUserControlledVehiclesAndItsEntriesAnswerForVehiclesAlone) {
  eTestVehicle& truck = Truck("{FuelBag {Fuel \"diesel\"} {Volume 40} {Remain 30} {Rate 2}}");
  eActor* truckActor = actor_;
  // Spawned without a call to Truck, this actor gets no vehicle chassis of the test. It stands for
  // the non-vehicles the entries must handle.
  eActor* soldier = SpawnActor("truck", Vec3(50, 50, 0));
  Actor::eFuelBag& bag = truck.GetFuelBag();

  // Add and Take return the amount really moved: 40 - 30 leaves room for 10 of the 50 offered, and
  // taking 50 from 30 yields 30. Callers can pass the result on without checking the volume.
  EXPECT_FLOAT_EQ(bag.Add(50.0f), 10.0f);
  EXPECT_FLOAT_EQ(bag.remain, 40.0f);
  bag.remain = 30.0f;
  EXPECT_FLOAT_EQ(bag.Take(50.0f), 30.0f);
  EXPECT_FLOAT_EQ(bag.SetRemain(-5.0f), 0.0f);
  EXPECT_FLOAT_EQ(bag.SetRemain(std::nanf("")), 0.0f);
  // An infinite amount adds nothing, whereas a large finite one fills the tank, as the 1000
  // further down does.
  EXPECT_FLOAT_EQ(bag.Add(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_FLOAT_EQ(bag.SetRemain(30.5f), 30.5f);

  // An AI unit never consumes; a user's consumes quant x max speed x rate.
  truck.ConsumeFuel();
  EXPECT_FLOAT_EQ(bag.remain, 30.5f);
  truckActor->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  truckActor->GetBrain()->SetControl(Actor::ControlUser);
  truck.ConsumeFuel();
  // The charge is based on the maximum speed, not the current one: this truck stands still and
  // still pays 20 * 0.1389 * 0.0001, about 0.00028.
  EXPECT_FLOAT_EQ(bag.remain, 30.5f - 20.0f * truck.GetMaxSpeed() * 0.0001f);
  EXPECT_TRUE(truck.IsWorking());
  (void)bag.SetRemain(0.0f);
  EXPECT_FALSE(truck.IsWorking());
  EXPECT_FALSE(truck.CanMove());
  truck.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward);
  truck.Tick();
  // The forward key is held during this tick, so it is the empty tank that keeps the truck from
  // moving.
  EXPECT_EQ(truck.GetCurrentSpeed(), 0.0f);

  // The built entries.
  (void)bag.SetRemain(30.7f);
  eTags kinds;
  int32_t amount = 0;
  EXPECT_TRUE(Helper::ChassisCalls().getFuel(truckActor, kinds, amount));
  // The amount is reported as a whole number with the fraction cut off: 30.7 gives 30, not 31.
  EXPECT_EQ(amount, 30);
  EXPECT_TRUE(kinds.Contains(eTag("diesel")));
  EXPECT_FALSE(Helper::ChassisCalls().getFuel(soldier, kinds, amount));
  auto& control = Helper::ChassisControlCalls();
  EXPECT_FLOAT_EQ(control.getTankSize(truckActor), 40.0f);
  EXPECT_FLOAT_EQ(control.getTankSize(soldier), 0.0f);
  (void)bag.SetRemain(30.0f);
  control.takeFuel(truckActor, 1000.0f);
  EXPECT_FLOAT_EQ(bag.remain, 0.0f);
  control.addFuel(truckActor, 1000.0f);
  EXPECT_FLOAT_EQ(bag.remain, 40.0f);
  // Neither this nor emptying below has a result to compare for a non-vehicle; the calls have to
  // return without harm.
  control.addFuel(soldier, 1000.0f);
  Rules::ChassisWordCalls().emptyFuel(truckActor);
  EXPECT_FLOAT_EQ(bag.remain, 0.0f);
  Rules::ChassisWordCalls().emptyFuel(soldier);
  EXPECT_TRUE(Actor::ChassisCalls().isVehicle(&truck));
  EXPECT_FALSE(Actor::ChassisCalls().isVehicle(soldier->GetChassis()));
}

// --- Crash driving -----------------------------------------------------------------------------------

TEST_F(VehicleWorld, ALostDriverOrABreakdownCrashDrivesWithARandomPeriod) {
  auto& raise = Physics::InteractionCalls().raise;
  // The binding is shared by the whole program and the replacement captures a local list. It must
  // be put back before the test returns, or later raises would write into a list that is gone.
  const auto* kept = raise.Current();
  std::vector<std::string> raised;
  raise.Bind([&raised](Interaction::eInfo&, const eTag& effect) { raised.push_back(effect.GetText()); });
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "driver lost");
    raised.clear();
    // The jeep's driver place stands empty and no crew is at hand.
    eTestVehicle& truck = Truck("{Locomotion {Gears 1}}", false, Vec3(200, 200, 0), "jeep");
    truck.SetCurrentSpeed(0.05f);
    (void)truck.SetGearDirection(false);
    truck.SetCurrentSpeed(0.05f);
    eRandom generator(12345u, 0u);
    // A copy of the seeded generator draws the same two numbers ahead of time, in the order the
    // vehicle will: an integer for the period first, then a fraction for the choice. Swapping the
    // draws on either side breaks the match.
    eRandom expected = generator;
    uint32_t r = 0;
    float unit = 0.0f;
    {
      const Core::eRandomScope scope(expected);
      r = Core::Random();
      unit = Core::RandomUnit();
    }
    // From here to the end of the pass the vehicle draws from this generator, which allows its
    // count to be checked.
    const Core::eRandomScope scope(generator);
    // Moving without a reason: no crash.
    truck.Tick();
    EXPECT_FALSE(truck.IsCrashDriving());
    if (broken) {
      truck.SetFlag(eChassis::FlagBroken, true);
    } else {
      Actor::ChassisCalls().message(&truck, eChassisVehicle::EventDriverCheck, 0, 0);
    }
    truck.Tick();
    ASSERT_TRUE(truck.IsCrashDriving());
    // The integer's remainder is added to the base, so the period is 1000 to 1999 ms after losing
    // the driver and 500 to 999 ms after a breakdown.
    const uint32_t base = broken ? 500u : 1000u;
    EXPECT_EQ(truck.GetCrashPeriod(), static_cast<int32_t>(base + r % base));
    EXPECT_EQ((truck.GetCrashWord() & eChassisVehicle::CrashChoice3) != 0, unit > 0.5f);
    // Two draws in all also means that the first tick, which had no reason to crash, drew nothing.
    // An extra draw would shift the numbers for whoever draws next.
    EXPECT_EQ(generator.GetCount(), 2u);
    EXPECT_EQ(truck.crashSteps, 1);
    // The crash keys drive it; the command bits come back after the quant.
    EXPECT_EQ(truck.GetCommandBits() & eChassis::CommandKeys, 0);
    Step();
    truck.Tick();
    // The second tick adds its 20 ms and continues the same crash: no new period is drawn and the
    // effect is not raised again.
    EXPECT_EQ(truck.GetCrashTime(), 20);
    EXPECT_EQ(generator.GetCount(), 2u);
    EXPECT_EQ(raised, std::vector<std::string>{eTag("crashDrive").GetText()});
    // Stopped: crash driving ends.
    truck.SetCurrentSpeed(0.0f);
    truck.Tick();
    EXPECT_FALSE(truck.IsCrashDriving());
  }
  raise.Restore(kept);
}

TEST_F(VehicleWorld, PhysicsEndingResetsTheMotionAndKeepsTheKeysOnlyWhenAskedTo) {
  const float deg = static_cast<float>(kPiD) / 180.0f;
  for (const bool keepControls : {false, true}) {
    SCOPED_TRACE(keepControls ? "keep controls" : "plain");
    eTestVehicle& truck = Truck();
    truck.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward | eChassis::CommandLeft);
    truck.SetCurrentSpeed(0.1f);
    truck.SetCurrentTurnSpeed(0.2f);
    truck.SetVelocity(Vec3(0.1f, 0.0f, 0.0f));
    // This flag on the actor is what decides whether the movement keys outlive the reset; the
    // truck itself is set up the same way in both passes.
    actor_->SetFlag(eGameEntity::FlagStartOption, keepControls);
    // Physics left the hull tilted and turned toward -y.
    Mat34 tilted = Tilted(20.0f * deg, true);
    // Forward starts as (c, 0, s). The swap and the sign change make it (0, -c, s), so the hull
    // faces -y and still points 20 degrees upward.
    std::swap(tilted.R0.x, tilted.R0.y);
    tilted.R0.y = -tilted.R0.y;
    actor_->WorldMatrix() = tilted;
    truck.ResetVelocity(false);
    EXPECT_EQ(truck.GetCurrentSpeed(), 0.0f);
    EXPECT_EQ(truck.GetCurrentTurnSpeed(), 0.0f);
    EXPECT_EQ(truck.GetVelocity().x, 0.0f);
    // The heading is the horizontal part of forward brought to unit length: -cos 20 degrees is
    // about -0.94, yet -1 is expected.
    EXPECT_NEAR(truck.GetHeading().y, -1.0f, 1e-5f);
    EXPECT_EQ(truck.GetCommandBits() & eChassis::CommandKeys,
              keepControls ? eChassis::CommandForward | eChassis::CommandLeft : 0);
    // The direct control bit is not among the keys and stays on in both passes.
    EXPECT_TRUE(truck.IsDirectControl());
  }
}

// --- Path following's common start -------------------------------------------------------------------

TEST_F(VehicleWorld, TheTaskStepCheckEndsShortPathsFacesRunStartsAndTakesTheSegmentsDirection) {
  eTestVehicle& truck = Truck("", false);
  truck.SetHeading(Vec2(1.0f, 0.0f));
  // The second answer wanted is ResultDriveOn, which leaves the driving to the caller's step. The
  // first row lies 0.5 units away and counts as reached. The last drives away from the target's
  // side with the heading unchanged, because the path is reversed.
  struct eCase {
    const char* name;
    Vec2 to;
    bool reverse;
    int32_t first;  // the first answer
  } cases[] = {
      {"a target at the vehicle", {200.5f, 200.0f}, false, eChassis::ResultDone},
      {"ahead", {300.0f, 200.0f}, false, eChassisVehicle::ResultDriveOn},
      {"to the side: faced first", {200.0f, 300.0f}, false, eChassis::ResultRunning},
      {"behind, in reverse", {100.0f, 200.0f}, true, eChassisVehicle::ResultDriveOn},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.name);
    truck.SetHeading(Vec2(1.0f, 0.0f));
    (void)truck.SetGearDirection(false);
    Locomotion::ePath path;
    path.AddLine(0, Vec2(200.0f, 200.0f), test.to);
    // Driven backwards, facing away from the target.
    if (test.reverse) path.Reverse();
    // The path has to be complete, including the reversal, before Prepare, and prepared before the
    // cursor is set on it.
    path.Prepare();
    Locomotion::eCursor cursor;
    cursor.Init(&path);
    EXPECT_EQ(truck.CheckTaskStep(cursor, eChassis::RequestContinue), test.first);
    EXPECT_EQ(truck.GetGearDirection(), test.reverse ? eChassisVehicle::GearReverse : eChassisVehicle::GearForward);
    if (test.first == eChassis::ResultRunning) {
      int32_t answer = test.first;
      // At the default 30 degrees a second a quarter turn takes about 150 quanta, so 500 is a
      // bound that ends the loop if the turn stalls.
      for (int32_t quant = 0; quant < 500 && answer == eChassis::ResultRunning; ++quant) {
        answer = truck.CheckTaskStep(cursor, eChassis::RequestContinue);
      }
      EXPECT_EQ(answer, eChassisVehicle::ResultDriveOn);
      EXPECT_NEAR(truck.GetHeading().y, 1.0f, 1e-4f);
    }
    // A wait request answers running wherever there is still a way to go, but does not hide that
    // the path is finished.
    EXPECT_EQ(truck.CheckTaskStep(cursor, eChassis::RequestWait) == eChassis::ResultRunning,
              test.first != eChassis::ResultDone);
  }
  truck.SetCommandBits(eChassis::CommandDirect);
  Locomotion::ePath path;
  path.AddLine(0, Vec2(200.0f, 200.0f), Vec2(300.0f, 200.0f));
  path.Prepare();
  Locomotion::eCursor cursor;
  cursor.Init(&path);
  // The path is valid and straight ahead, so the refusal comes from direct control alone.
  EXPECT_EQ(truck.CheckTaskStep(cursor, eChassis::RequestContinue), eChassis::ResultCannot);
}

// --- Geometry ------------------------------------------------------------------------------------------

class VehicleGround : public VehicleWorld {};

TEST_F(VehicleGround, TheGroundFitFollowsTheTerrainUnderTheContactPoints) {
  // z = 0.2 x + 0.1 y + 3 at the cell corners.
  Terrain([](int x, int y) { return 2 * x + y + 3; });
  const Vec3 at(205.0f, 195.0f, 0.0f);
  const float plane = 0.2f * at.x + 0.1f * at.y + 3.0f;
  // The position lies between cell corners, where the plane gives 41 + 19.5 + 3 = 63.5. Checking
  // the terrain first keeps an error in the interpolation from looking like one in the fit.
  ASSERT_NEAR(Scene::GetTerrainHeight(at), plane, 1e-3f);
  const tRef<eTestVehicle> vehicle = MakeVehicle();
  // The normal of z = ax + by + c points along (-a, -b, 1), here scaled to unit length.
  Vec3 expectedUp(-0.2f, -0.1f, 1.0f);
  expectedUp.ScaleToLength(1.0f);
  // Supports 5 above the origin put the origin 5 under the ground, at 58.5. Two points do not fix
  // a plane, so the contact rectangle is used in their place and their height has no effect.
  struct eCase {
    const char* name;
    std::vector<Vec3> supports;
    float height;
  } cases[] = {
      {"rectangle", {}, plane},
      {"four supports 5 units high", {{30, 15, 5}, {30, -15, 5}, {-30, 15, 5}, {-30, -15, 5}}, plane - 5.0f},
      {"two supports: the rectangle", {{30, 0, 5}, {-30, 0, 5}}, plane},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.name);
    vehicle->SetSupports(test.supports);
    Mat34 fitted;
    vehicle->Fit(fitted, at, Vec2(0.6f, 0.8f));
    EXPECT_NEAR(fitted.T.z, test.height, 1e-3f);
    EXPECT_NEAR(fitted.R2.x, expectedUp.x, 1e-4f);
    EXPECT_NEAR(fitted.R2.y, expectedUp.y, 1e-4f);
    EXPECT_NEAR(fitted.R2.z, expectedUp.z, 1e-4f);
    // Forward lies in the plane and follows the heading.
    EXPECT_NEAR(fitted.R0.x * fitted.R2.x + fitted.R0.y * fitted.R2.y + fitted.R0.z * fitted.R2.z, 0.0f, 1e-5f);
    // The horizontal part of forward has no component across the heading. That holds for the
    // opposite direction too, which the sign check after it rules out.
    EXPECT_NEAR(fitted.R0.x * 0.8f - fitted.R0.y * 0.6f, 0.0f, 1e-4f);
    EXPECT_GT(fitted.R0.x, 0.0f);
  }
  // Support points in the owner's frame, whose y points left: three on the
  // left of a truck heading along x sit on the high side of a step in the
  // ground (40 up from y 220 on), not on the low side mirrored to the right.
  {
    Terrain([](int, int y) { return y >= 22 ? 40 : 0; });
    // Heading along x from y 200, these points lie at y 240 and 250, on the 40 high part. Mirrored
    // they would be at 160 and 150, where the ground is 0.
    vehicle->SetSupports({{20, 40, 0}, {-20, 40, 0}, {0, 50, 0}});
    Mat34 stepped;
    vehicle->Fit(stepped, Vec3(200.0f, 200.0f, 0.0f), Vec2(1.0f, 0.0f));
    EXPECT_NEAR(stepped.T.z, 40.0f, 1e-3f);
    EXPECT_NEAR(stepped.R1.y, 1.0f, 1e-5f) << "the frame's second axis points left";
    Terrain([](int x, int y) { return 2 * x + y + 3; });
  }
  // Collinear contact points (a rectangle of no width): the mean height of
  // the points and a level frame, not height 0.
  vehicle->SetSupports({});
  vehicle->SetContact(-30.0f, 30.0f, 0.0f);
  Mat34 line;
  vehicle->Fit(line, at, Vec2(1.0f, 0.0f));
  // The front and rear points at x 175 and 235 have heights 57.5 and 69.5, and their mean is the
  // 63.5 under the centre.
  EXPECT_NEAR(line.T.z, plane, 1e-3f);
  EXPECT_FLOAT_EQ(line.R2.z, 1.0f);
  EXPECT_FLOAT_EQ(line.R0.x, 1.0f);

  // Awkward directions and positions: nothing non-finite reaches the frame.
  eTestVehicle& truck = Truck();
  Mat34& world = actor_->GetTransform();
  const Vec3 nan(std::nanf(""), 0.0f, 0.0f);
  const Vec3 zero(0.0f, 0.0f, 0.0f);
  // NaN, a zero vector and no direction at all each have no usable angle. Normalising any of them
  // blindly would spread non-finite values through the whole matrix.
  for (const Vec3* direction : {&nan, &zero, static_cast<const Vec3*>(nullptr)}) {
    truck.PlaceOnGround(world, &at, direction);
    for (const float value : {world.R0.x, world.R0.y, world.R0.z, world.R2.x, world.R2.z, world.T.x, world.T.z}) {
      EXPECT_TRUE(std::isfinite(value));
    }
  }
  truck.MoveTo(at, Vec2(0.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(truck.GetHeading().x, 1.0f);
  EXPECT_TRUE(std::isfinite(world.T.z));
}

TEST_F(VehicleGround, FacingADirectionTurnsByTheTurnRateAndStopsWithinTheTolerance) {
  eTestVehicle& truck = Truck();
  truck.SetHeading(Vec2(1.0f, 0.0f));
  // 0.004 rad is inside the tolerance of about 0.005, so the turn counts as done. The heading is
  // left where it was and not snapped to the target, as the next check shows.
  EXPECT_TRUE(truck.TurnTowards(Vec2(std::cos(0.004f), std::sin(0.004f))));
  EXPECT_FLOAT_EQ(truck.GetHeading().x, 1.0f);
  // At 30 degrees a second a quant turns 0.6 degrees, or 0.01047 rad.
  const float step = truck.GetTurnRate() * 20.0f;
  EXPECT_FALSE(truck.TurnTowards(Vec2(0.0f, 1.0f)));
  EXPECT_NEAR(std::atan2(truck.GetHeading().y, truck.GetHeading().x), step, 1e-5f);
  EXPECT_TRUE(truck.GetCurrentState() & eChassisVehicle::StateTurnRight);
  // Starts at 1 for the call already made above. (1.5708 - 0.005) / 0.01047 is about 149.5, so
  // some 150 quanta are expected.
  int32_t quanta = 1;
  while (!truck.TurnTowards(Vec2(0.0f, 1.0f)) && quanta < 1000) ++quanta;
  EXPECT_NEAR(std::atan2(truck.GetHeading().y, truck.GetHeading().x), kPiD / 2.0, 0.005);
  EXPECT_NEAR(quanta, std::ceil((kPiD / 2.0 - 0.005) / step), 1.0);
}

// --- Bones ---------------------------------------------------------------------------------------------

class VehicleBones : public VehicleWorld {
 protected:
  // The truck's skeleton read from bone blocks, then its bones bound.
  void Skeleton(eTestVehicle& truck, const std::string& bones) {
    // The bones must be in the skeleton before BindBones runs, as that is where wheels and support
    // points are collected.
    eSkeleton& skeleton = actor_->GetOrCreateSkeleton();
    IoTests::eTextReader reader(bones);
    skeleton.Load(*reader);
    reader->Close();
    truck.BindBones();
  }
  static float Angle(const eChassisVehicle::eWheel& wheel) { return wheel.bone->GetValue(); }
};

TEST_F(VehicleBones, WheelsAndSupportPointsComeFromTheSkeleton) {
  eTestVehicle& truck = Truck();
  Skeleton(truck, R"({Bone "basis" {Parameters "wheelradius = 0.4"}}
    {Bone revolute "wheel_fl" {Position 30 15 0}}
    {Bone revolute "Wheel_fr" {Position 30 -15 0} {Parameters "radius = 0.5"}}
    {Bone "support1" {Position 10 10 -2}}
    {Bone "hull" {Position 0 0 0} {Parameters "support; radius = 0.25"}})");
  // Radii in bone parameters are metres: 0.4 becomes 8 units. The left wheel has none of its own
  // and takes this one, while the right has 0.5, or 10. The right wheel is found despite its
  // capital letter.
  EXPECT_FLOAT_EQ(truck.GetWheelRadius(), 8.0f);
  ASSERT_EQ(truck.GetWheels().size(), 2u);
  EXPECT_FLOAT_EQ(truck.GetWheels()[0].radius, 8.0f);
  EXPECT_FLOAT_EQ(truck.GetWheels()[1].radius, 10.0f);
  ASSERT_EQ(truck.GetSupportPoints().size(), 2u);
  EXPECT_NEAR(truck.GetSupportPoints()[0].x, 10.0f, 1e-4f);
  // A support point sits at the bone lowered by a radius: -2 - 8 for the bone known by its name,
  // with the wheel radius, and 0 - 5 for the hull, marked by a parameter with its own 0.25 m.
  EXPECT_NEAR(truck.GetSupportPoints()[0].z, -2.0f - 8.0f, 1e-4f);
  EXPECT_NEAR(truck.GetSupportPoints()[1].z, -5.0f, 1e-4f);

  truck.RollWheels(4.0f);
  // The angle is distance over radius, 4 / 8 and 4 / 10, so wheels of different size turn at
  // different rates over the same ground.
  EXPECT_NEAR(Angle(truck.GetWheels()[0]), 0.5f, 1e-5f);
  EXPECT_NEAR(Angle(truck.GetWheels()[1]), 0.4f, 1e-5f);
  // Long drives keep the angle within a turn.
  for (int32_t i = 0; i < 1000; ++i) truck.RollWheels(8.0f);
  // The loop adds 1000 rad in all. The angle is wrapped to half a turn either way, which keeps the
  // float's precision on long drives.
  EXPECT_LE(std::fabs(Angle(truck.GetWheels()[0])), 3.1416f);

  // An in-place turn rolls the left and the right wheel the opposite way.
  const float left = Angle(truck.GetWheels()[0]);
  const float right = Angle(truck.GetWheels()[1]);
  truck.TurnInPlace(0.01f);
  // A negative product means that one angle grew while the other shrank, whichever of the two it
  // was.
  EXPECT_LT((Angle(truck.GetWheels()[0]) - left) * (Angle(truck.GetWheels()[1]) - right), 0.0f);
}

TEST_F(VehicleBones, ZeroRadiiAreFatalAndASkeletonWithoutBasisKeepsTheTinyRadius) {
  {
    eTestVehicle& truck = Truck();
    Skeleton(truck, R"({Bone revolute "wheel_a" {Position 30 15 0}})");
    EXPECT_FLOAT_EQ(truck.GetWheelRadius(), eChassisVehicle::kDefaultWheelRadius);
    ASSERT_EQ(truck.GetWheels().size(), 1u);
    // The distance is scaled by the radius itself, so half a radian is expected whatever the
    // constant's value.
    truck.RollWheels(eChassisVehicle::kDefaultWheelRadius * 0.5f);
    EXPECT_NEAR(Angle(truck.GetWheels()[0]), 0.5f, 1e-4f);
  }
  const struct {
    const char* bones;
    // The second message ends before the entity's name, so the test does not depend on what the
    // spawned actor is called.
    std::string message;
  } cases[] = {
      {R"({Bone "basis" {Parameters "wheelradius = 0"}})", "Wheel radius is zero"},
      {R"({Bone revolute "wheel_fl" {Parameters "radius = 0"}})", "Invalid bone \"wheel_fl\" radius in entity "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.bones);
    eTestVehicle& truck = Truck();
    const std::string message = CoreTests::RaisedMessage([&] { Skeleton(truck, test.bones); });
    EXPECT_NE(message.find(test.message), std::string::npos) << message;
  }
}

TEST_F(VehicleBones, TheLeftTrackVolumeGivesTheContactRectangle) {
  // The box is 100 long around x 10 and spans -40 to 60. The contact rectangle stops 6 short of
  // each end, at -34 and 54. The half width is the distance of the box's centre from the middle
  // line, 15, not its outer edge.
  const struct {
    const char* position;
    float rear, front, half;
  } cases[] = {
      {"10 15 0", -34.0f, 54.0f, 15.0f},
      {"10 0 0", -34.0f, 54.0f, 0.0f},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.position);
    DescribeActor("tank", std::string(R"({Props "vehicle"} {Skeleton {Bone "body"}})") +
                              R"( {Volume "trackleft" {Bone "body"} {Box 100 10 4} {Position )" + test.position + "}}");
    Describe();
    eTestVehicle& tank = Truck("", false, Vec3(200, 200, 0), "tank");
    // Locking the driver places is the step after which the contact rectangle is read here, so the
    // offsets must be checked after it.
    tank.LockDriverPlaces();
    EXPECT_NEAR(tank.GetRearOffset(), test.rear, 1e-4f);
    EXPECT_NEAR(tank.GetFrontOffset(), test.front, 1e-4f);
    EXPECT_NEAR(tank.GetHalfWidth(), test.half, 1e-4f);
  }
  // Without the volume the defaults stay: 1.75 m ahead and behind, 0.85 m
  // to each side.
  eTestVehicle& truck = Truck();
  truck.LockDriverPlaces();
  EXPECT_FLOAT_EQ(truck.GetRearOffset(), -35.0f);
  EXPECT_FLOAT_EQ(truck.GetFrontOffset(), 35.0f);
  EXPECT_FLOAT_EQ(truck.GetHalfWidth(), 17.0f);
}

// --- Collision tracks ----------------------------------------------------------------------------------

TEST_F(VehicleWorld, AnOrdersTrackTurnsFirstThenAdvancesEveryHundredMilliseconds) {
  eTestVehicle& truck = Truck("", false);
  truck.SetMovementSpeed(0.05f);  // 5 units per 100 ms
  // The default 30 degrees a second make 3 degrees a step, so a quarter turn needs 30 steps. The
  // first sample is the start itself, which leaves 29 repeats and fills all 30 samples of the
  // corner case.
  const float turnStep = truck.GetTurnRate() * 100.0f;
  // A track is cut at 30 samples. A path of 25 units at 5 a step ends sooner, with 5 steps and the
  // starting point making 6.
  const struct {
    const char* name;
    std::vector<Vec2> points;
    size_t samples;
    int32_t turningSteps;  // samples repeating the first point
  } cases[] = {
      {"straight", {{200, 200}, {400, 200}}, 30, 0},
      {"a path ending after 5 steps", {{200, 200}, {225, 200}}, 6, 0},
      {"a 90 degree corner first", {{200, 200}, {200, 400}}, 30,
       static_cast<int32_t>(std::ceil(1.5707963f / turnStep)) - 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    truck.SetHeading(Vec2(1.0f, 0.0f));
    Locomotion::ePath path;
    for (size_t i = 1; i < test.points.size(); ++i) path.AddLine(0, test.points[i - 1], test.points[i]);
    path.Prepare();
    Locomotion::eCursor cursor;
    cursor.Init(&path);
    truck.InsertCollisionTrack(cursor);
    EXPECT_TRUE(truck.HasFlag(eChassis::FlagTrackInserted));
    const Pather::eCollisionTrack* track = Pather::eCollisionTracks::Find(actor_->GetMid());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetStep(), 100);
    EXPECT_FALSE(track->IsForced());
    const std::vector<Vec2>& samples = track->GetSamples();
    EXPECT_EQ(samples.size(), test.samples);
    int32_t repeats = 0;
    while (static_cast<size_t>(repeats) + 1 < samples.size() && samples[repeats + 1].x == samples[0].x &&
           samples[repeats + 1].y == samples[0].y) {
      ++repeats;
    }
    EXPECT_EQ(repeats, test.turningSteps);
    // Two samples past the turning part are needed to measure an advance. The corner case has none
    // left, so it is checked through its repeats only.
    if (samples.size() > static_cast<size_t>(repeats) + 2) {
      const Vec2& a = samples[repeats + 1];
      const Vec2& b = samples[repeats + 2];
      EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 5.0f, 1e-3f);
    }
  }
}

TEST_F(VehicleWorld, DirectDrivingTracksAreForcedAndAtMostOneIn300Milliseconds) {
  eTestVehicle& truck = Truck();
  truck.SetHeading(Vec2(0.0f, 1.0f));
  truck.InsertStraightCollisionTrack(0.1f);
  const Pather::eCollisionTrack* first = Pather::eCollisionTracks::Find(actor_->GetMid());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsForced());
  EXPECT_EQ(first->GetStep(), 300);
  ASSERT_EQ(first->GetSamples().size(), 10u);
  // Ten samples make nine intervals, each 0.1 * 300 = 30 units, so the track is 270 long.
  EXPECT_NEAR(first->GetSamples()[9].y - first->GetSamples()[0].y, 9 * 30.0f, 1e-3f);
  // The time is copied because a later insertion may replace the track the pointer refers to.
  const int32_t firstStart = first->GetStartTime();
  Step(200);
  truck.SetHeading(Vec2(1.0f, 0.0f));
  truck.InsertStraightCollisionTrack(0.1f);
  const Pather::eCollisionTrack* kept = Pather::eCollisionTracks::Find(actor_->GetMid());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetStartTime(), firstStart);
  // The heading has turned to +x in the meantime, so equal x values show that these are still the
  // samples of the first track.
  EXPECT_NEAR(kept->GetSamples()[9].x, kept->GetSamples()[0].x, 1e-3f);
  // Zero speed inserts nothing.
  Step(200);
  truck.InsertStraightCollisionTrack(0.0f);
  // 400 ms have passed since the insertion, more than the 300 ms spacing, so it is the zero speed
  // that prevents a new track here.
  EXPECT_EQ(Pather::eCollisionTracks::Find(actor_->GetMid())->GetStartTime(), firstStart);

  Step(400);
  const Vec2 centre(200.0f, 300.0f);
  // The sign of the radius gives the sense of the turn and its size the distance from the centre.
  // The entity is 100 below the centre, at a bearing of -90 degrees.
  truck.InsertArcCollisionTrack(0.1f, centre, -100.0f);
  const Pather::eCollisionTrack* arc = Pather::eCollisionTracks::Find(actor_->GetMid());
  ASSERT_NE(arc, nullptr);
  EXPECT_TRUE(arc->IsForced());
  ASSERT_EQ(arc->GetSamples().size(), 10u);
  for (const Vec2& point : arc->GetSamples()) {
    EXPECT_NEAR(std::hypot(point.x - centre.x, point.y - centre.y), 100.0f, 1e-3f);
  }
  // Starting at the bearing of the entity, stepping 0.3 rad the other way.
  EXPECT_NEAR(arc->GetSamples()[0].x, 200.0f, 1e-3f);
  EXPECT_NEAR(arc->GetSamples()[0].y, 200.0f, 1e-3f);
  const Vec2& second = arc->GetSamples()[1];
  // 30 units along a circle of radius 100 are 0.3 rad. With the negative radius the bearing falls
  // from -1.571 to -1.871, which is still within the range of atan2 and needs no wrapping.
  EXPECT_NEAR(std::atan2(second.y - centre.y, second.x - centre.x), -kPiD / 2.0 - 0.3, 1e-4);
}

}  // namespace
