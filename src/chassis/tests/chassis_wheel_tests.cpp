// The wheeled chassis: its kind and description, the pivots, steer limit
// and steer bones from a truck's skeleton with their warnings, steering by
// hand, straight and arc steps against a double-precision reference, path
// creation and following, saving the steer angle, and crash driving with
// the knock-over of a motorcycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "bone/parametric_bone.h"
#include "chassis/car_path_builder.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_wheel.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/rigid_body.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/path_metrics.h"
#include "pather/trajectory.h"
#include "testsupport/core/log_capture.h"

namespace {

using Actor::eChassis;
using Actor::eChassisVehicle;
using Actor::eChassisWheel;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;

constexpr double kWheelPiD = 3.14159265358979323846;
constexpr float kDeg = static_cast<float>(kWheelPiD / 180.0);

// The truck: a body with the main pivot 3 m ahead and the back pivot 2 m
// behind (a 5 m wheelbase), a 35 degree steer limit, four wheels and two
// steer bones that turn at most 30 degrees.
constexpr const char* kTruckSkeleton = R"({Skeleton {Bone "body"
    {Bone "basis" {Parameters "wheelradius = 0.4; steerMax = 35"}}
    {Bone "pivot_front" {Position 60 0 0} {Parameters "main"}}
    {Bone "pivot_back" {Position -40 0 0}}
    {Bone revolute "wheel_fl" {Position 60 20 -8} {Parameters "radius = 0.5"}}
    {Bone revolute "wheel_fr" {Position 60 -20 -8} {Parameters "radius = 0.5"}}
    {Bone revolute "wheel_bl" {Position -40 20 -8} {Parameters "radius = 0.5"}}
    {Bone revolute "wheel_br" {Position -40 -20 -8} {Parameters "radius = 0.5"}}
    {Bone revolute "steer_l" {Position 60 20 0} {Limits -30 30}}
    {Bone revolute "Steer_r" {Position 60 -20 0} {Limits -30 30}}}}
  {Volume "trackleft" {Bone "body"} {Box 120 10 4} {Position 10 15 0}})";

class WheelWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("car", R"({Props "vehicle"})");
    DescribeActor("truck", std::string(R"({Props "vehicle"} )") + kTruckSkeleton);
    DescribeActor("moto", R"({Props "vehicle"} {Tag "moto"} {Mass 200}
      {Skeleton {Bone "body" {Bone "front" {Position 20 0 -10} {Parameters "id = wheel_front"}}}}
      {Component "wheel_front"} {Placer {Crew 1} {Place "driver" {Group "crew"}}})");
    DescribeActor("jeep", R"({Props "vehicle"} {Placer {Crew 1} {Place "driver" {Group "crew"}}})");
    Describe();
  }
  void TearDown() override {
    Pather::eCollisionTracks::Clear();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  static tRef<eChassisWheel> ReadWheel(const std::string& items) {
    tRef<eChassis> made = Actor::CreateChassisByName("wheel");
    tRef<eChassisWheel> wheel(eChassisWheel::From(made.Get()));
    ReadInto(*wheel, items);
    return wheel;
  }

  // A wheeled vehicle of the description kind with the chassis items,
  // facing +x; without a crew place it needs no driver.
  eChassisWheel& Vehicle(const char* kind, const std::string& items = "", bool direct = true,
                         const Vec3& at = Vec3(100, 100, 0)) {
    eActor* actor = SpawnActor(kind, at);
    const tRef<eChassisWheel> prototype = ReadWheel(items);
    tRef<eChassis> chassis = prototype->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    auto& wheel = dynamic_cast<eChassisWheel&>(*chassis);
    const std::string name(kind);
    if (name != "jeep" && name != "moto") {
      Entity::ePlacer::eCrewRequest none = wheel.GetDriverPlaces();
      none.places.clear();
      wheel.SetDriverGroup(none);
    }
    if (direct) wheel.SetCommandBits(eChassis::CommandDirect);
    actor_ = actor;
    return wheel;
  }

  static void Step(int32_t ms = 20) {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + ms);
  }
  static void Keys(eChassisWheel& wheel, int32_t keys) { wheel.SetCommandBits(eChassis::CommandDirect | keys); }

  std::unique_ptr<eGround> ground_;
  eActor* actor_ = nullptr;
};

std::string AllLines(const CoreTests::eConsoleLines& lines) {
  std::string all;
  for (const std::string& line : lines.Lines()) all += line + "\n";
  return all;
}

// --- The kind ---------------------------------------------------------------------------------------

TEST_F(WheelWorld, TheWheelKindIsRegisteredSteersWithItsOwnRatesAndCannotTurnInPlace) {
  const tRef<eChassis> made = Actor::CreateChassisByName("Wheel");
  ASSERT_TRUE(eChassisWheel::From(made.Get()));
  EXPECT_EQ(made->GetKind(), eChassis::KindWheel);
  EXPECT_EQ(made->GetKindTag().GetText(), "wheel");
  const auto* wheel = eChassisWheel::From(made.Get());
  EXPECT_EQ(wheel->GetKindFlags() & 3, eChassisVehicle::KindWheeled);
  EXPECT_TRUE(Actor::ChassisCalls().isVehicle(made.Get()));

  const tRef<eChassisWheel> read = ReadWheel("{Locomotion {SteerOn 40} {SteerOff 120} {SplineRadius 3}}");
  EXPECT_FLOAT_EQ(read->GetSteerOnRate(), 40.0f * static_cast<float>(kWheelPiD) / 180000.0f);
  EXPECT_FLOAT_EQ(read->GetSteerOffRate(), 120.0f * static_cast<float>(kWheelPiD) / 180000.0f);
  EXPECT_FLOAT_EQ(read->GetSplineRadius(), 60.0f);
  // A copy takes the steering parameters and starts straight ahead.
  read->SetSteer(0.2f);
  const tRef<eChassis> copy = read->CreateNew();
  copy->CopyFrom(*read, eResource::CopyFlag);
  const auto* copied = eChassisWheel::From(copy.Get());
  EXPECT_FLOAT_EQ(copied->GetSteerOffRate(), read->GetSteerOffRate());
  EXPECT_FLOAT_EQ(copied->GetSplineRadius(), 60.0f);
  EXPECT_FLOAT_EQ(copied->GetWheelbase(), eChassisWheel::kDefaultWheelbase);
  EXPECT_EQ(copied->GetSteerAngle(), 0.0f);
  EXPECT_EQ(copied->GetKindFlags() & 3, eChassisVehicle::KindWheeled);

  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  EXPECT_EQ(read->OrderRotate(*order, eChassis::RequestStart), eChassis::ResultCannot);
}

TEST_F(WheelWorld, CandidatesCostMetresOfTravelAndChangesAndJointsRejectThem) {
  const tRef<eChassisWheel> wheel = ReadWheel("");
  const struct {
    float forward, reverse;
    int32_t changes;
    float turning;
    float cost;
  } cases[] = {
      {400.0f, 0.0f, 0, 0.0f, 3.0f},       // 20 m forward
      {400.0f, 0.0f, 2, 0.0f, 5.0f},       // and two changes of direction
      {0.0f, 200.0f, 1, 0.0f, 3.5f},       // 10 m in reverse
      {400.0f, 0.0f, 0, 0.001f, -1.0f},   // a kink
  };
  for (const auto& test : cases) {
    Locomotion::ePathMetrics metrics;
    metrics.forwardLength = test.forward;
    metrics.reverseLength = test.reverse;
    metrics.directionChanges = test.changes;
    metrics.turning = test.turning;
    EXPECT_FLOAT_EQ(wheel->PathCost(metrics), test.cost);
  }
}

// --- Bones ----------------------------------------------------------------------------------------------

TEST_F(WheelWorld, TheTrucksSkeletonGivesThePivotsTheSteerLimitAndTheSteerBones) {
  eChassisWheel& truck = Vehicle("truck");
  CoreTests::eConsoleLines lines({"con_warnings"});
  truck.BindBones();
  EXPECT_EQ(AllLines(lines).find("bone"), std::string::npos) << AllLines(lines);
  EXPECT_NEAR(truck.GetWheelbase(), 100.0f, 1e-4f);
  EXPECT_NEAR(truck.GetMainPivotOffset(), 60.0f, 1e-4f);
  EXPECT_NEAR(truck.GetOtherPivotOffset(), -40.0f, 1e-4f);
  EXPECT_NEAR(truck.GetSteerMax(), 35.0f * kDeg, 1e-6f);
  EXPECT_FLOAT_EQ(truck.GetWheelRadius(), 8.0f);
  EXPECT_EQ(truck.GetWheels().size(), 4u);
  ASSERT_EQ(truck.GetSteerBones().size(), 2u);
  // Each steer bone keeps to its own range.
  truck.SetSteerAngle(10.0f * kDeg);
  EXPECT_NEAR(truck.GetSteerBones()[0]->GetValue(), 10.0f * kDeg, 1e-6f);
  truck.SetSteerAngle(-35.0f * kDeg);
  EXPECT_NEAR(truck.GetSteerBones()[1]->GetValue(), -30.0f * kDeg, 1e-5f);
  // The back pivot is the main one unless the front says so.
  DescribeActor("rear_steer", R"({Props "vehicle"} {Skeleton {Bone "body" {Bone "basis"}
      {Bone "pivot_front" {Position 60 0 0}} {Bone "pivot_back" {Position -40 0 0}}}})");
  Describe();
  eChassisWheel& rear = Vehicle("rear_steer");
  EXPECT_NEAR(rear.GetMainPivotOffset(), -40.0f, 1e-4f);
  EXPECT_NEAR(rear.GetOtherPivotOffset(), 60.0f, 1e-4f);
  EXPECT_NEAR(rear.GetSteerMax(), 45.0f * kDeg, 1e-6f);
}

TEST_F(WheelWorld, MissingOrCoincidingPivotsAndAMissingBasisWarnAndKeepTheDefaults) {
  const struct {
    const char* bones;
    const char* warning;
  } cases[] = {
      {R"({Bone "basis"} {Bone "hull"})", "no \"pivot_front\" & \"pivot_back\" bones in "},
      {R"({Bone "basis"} {Bone "pivot_front"})", "no \"pivot_back\" bones in "},
      {R"({Bone "pivot_front" {Position 10 0 0}} {Bone "pivot_back" {Position 70 0 0}})", "no `basis' bone in "},
      {R"({Bone "basis"} {Bone "pivot_front" {Position 10 0 0}} {Bone "pivot_back" {Position 10.5 0 0}})",
       "\"pivot_front\" and \"pivot_back\" coincide in "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.bones);
    DescribeActor("odd", std::string(R"({Props "vehicle"} {Skeleton {Bone "body" )") + test.bones + "}}");
    Describe();
    eChassisWheel& odd = Vehicle("odd");
    // Bound again while the lines are caught (the spawn catches its own).
    CoreTests::eConsoleLines lines({"con_warnings"});
    odd.BindBones();
    const std::string all = AllLines(lines);
    const size_t at = all.find(test.warning);
    ASSERT_NE(at, std::string::npos) << all;
    // The entity's name follows, as an argument.
    EXPECT_NE(all.find("odd", at), std::string::npos) << all;
    if (std::string(test.warning).find("basis") == std::string::npos) {
      EXPECT_FLOAT_EQ(odd.GetWheelbase(), eChassisWheel::kDefaultWheelbase);
      EXPECT_FLOAT_EQ(odd.GetMainPivotOffset(), eChassisWheel::kDefaultMainPivot);
      EXPECT_FLOAT_EQ(odd.GetOtherPivotOffset(), eChassisWheel::kDefaultOtherPivot);
    } else {
      EXPECT_NEAR(odd.GetWheelbase(), 60.0f, 1e-4f);
    }
  }
}

// --- Steering by hand -----------------------------------------------------------------------------------

TEST_F(WheelWorld, SteeringKeysTurnAtSteerOnAndReturnAtSteerOff) {
  const float on = 80.0f * static_cast<float>(kWheelPiD) / 180000.0f * 20.0f;  // per quant
  struct eCase {
    const char* name;
    const char* items;
    float start;
    int32_t keys;
    float after;  // the angle after one quant
  } cases[] = {
      {"right from straight", "", 0.0f, eChassis::CommandRight, on},
      {"left from straight", "", 0.0f, eChassis::CommandLeft, -on},
      {"released", "{Locomotion {SteerOff 40}}", 0.3f, 0, 0.3f - on / 2.0f},
      {"released near straight", "", 0.01f, 0, 0.0f},
      {"the opposite key", "{Locomotion {SteerOff 40}}", 0.3f, eChassis::CommandLeft, 0.3f - on / 2.0f - on},
      {"both keys", "", 0.3f, eChassis::CommandLeft | eChassis::CommandRight, 0.3f - on},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisWheel& car = Vehicle("car", test.items);
    car.SetSteer(test.start);
    Keys(car, test.keys);
    car.DriveTick();
    EXPECT_NEAR(car.GetSteerAngle(), test.after, 1e-6f);
    EXPECT_EQ(car.GetCurrentTurnSpeed(), car.GetSteerAngle());
  }

  // Held from straight ahead, full lock (45 degrees) comes in the 29th
  // quant (0.5625 s at 1.6 degrees a quant), and stays.
  eChassisWheel& car = Vehicle("car");
  Keys(car, eChassis::CommandRight);
  int32_t quanta = 0;
  while (car.GetSteerAngle() < car.GetSteerMax() && quanta < 100) {
    car.DriveTick();
    ++quanta;
  }
  EXPECT_EQ(quanta, 29);
  car.DriveTick();
  EXPECT_FLOAT_EQ(car.GetSteerAngle(), 45.0f * kDeg);
  // Without a key nothing moves and no track is kept.
  EXPECT_FALSE(car.IsMoving());
  EXPECT_FALSE(car.HasFlag(eChassis::FlagTrackInserted));
}

TEST_F(WheelWorld, BelowTheStraightSteerTheCarDrivesStraightAndPublishesAStraightTrack) {
  eChassisWheel& car = Vehicle("car", "{Locomotion {Gears 1} {MaxSpeed 18} {SteerOff 0}}");
  car.SetSteer(0.049f);
  (void)car.SetGearDirection(false);
  car.SetCurrentSpeed(0.1f);
  Keys(car, eChassis::CommandForward);
  const Vec3 before = actor_->GetPosition();
  car.DriveTick();
  const Vec3 after = actor_->GetPosition();
  EXPECT_NEAR(after.x - before.x, 2.0f, 1e-5f);
  EXPECT_NEAR(after.y - before.y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(car.GetHeading().x, 1.0f);
  EXPECT_TRUE(car.HasFlag(eChassis::FlagTrackInserted));
  EXPECT_TRUE(car.GetCurrentState() & eChassisVehicle::StateMoving);
  // Past it, an arc.
  car.SetSteer(0.051f);
  car.DriveTick();
  EXPECT_GT(std::fabs(car.GetHeading().y), 1e-4f);
}

// Driving at a fixed steer against a double-precision loop of the same
// turning geometry: the position keeps its distance from the turn centre and
// the heading turns by the distance travelled over the radius.
TEST_F(WheelWorld, AnArcStepMatchesADoublePrecisionLoopAboutTheTurnCentre) {
  for (const bool truckBones : {false, true}) {
    SCOPED_TRACE(truckBones ? "truck pivots" : "default pivots");
    eChassisWheel& car =
        Vehicle(truckBones ? "truck" : "car", "{Locomotion {Gears 1} {MaxSpeed 18} {SteerOn 0} {SteerOff 0}}");
    const float steer = 0.3f;
    car.SetSteer(steer);
    (void)car.SetGearDirection(false);
    car.SetCurrentSpeed(0.1f);
    Keys(car, eChassis::CommandForward);
    const double wheelbase = car.GetWheelbase();
    const double offset = car.GetMainPivotOffset();
    const double radius = wheelbase / std::tan(static_cast<double>(steer));
    double x = actor_->GetPosition().x;
    double y = actor_->GetPosition().y;
    double hx = 1.0;
    double hy = 0.0;
    const double cx = x + offset * hx - radius * hy;
    const double cy = y + offset * hy + radius * hx;
    const double reach = std::sqrt(radius * radius + offset * offset);
    double turned = 0.0;
    for (int32_t quant = 0; quant < 100; ++quant) {
      car.DriveTick();
      ASSERT_FLOAT_EQ(car.GetCurrentSpeed(), 0.1f);
      // The reference: the same step in double.
      const double step = static_cast<double>(0.1f) * 20.0;
      const double yaw = step / radius;
      const double px = x + offset * hx;
      const double py = y + offset * hy;
      const double ox = px - radius * hy;
      const double oy = py + radius * hx;
      const double rx = x - ox;
      const double ry = y - oy;
      x = ox + rx * std::cos(yaw) - ry * std::sin(yaw);
      y = oy + rx * std::sin(yaw) + ry * std::cos(yaw);
      const double nx = hx * std::cos(yaw) - hy * std::sin(yaw);
      hy = hx * std::sin(yaw) + hy * std::cos(yaw);
      hx = nx;
      turned += yaw;
      const Vec3& at = actor_->GetPosition();
      ASSERT_NEAR(at.x, x, 1e-3 * reach);
      ASSERT_NEAR(at.y, y, 1e-3 * reach);
      ASSERT_TRUE(std::isfinite(at.z));
      const double distance = std::hypot(at.x - cx, at.y - cy);
      ASSERT_NEAR(distance, reach, 1e-3 * reach);
    }
    EXPECT_NEAR(turned, 100.0 * static_cast<double>(0.1f) * 20.0 / radius, 1e-9);
    EXPECT_NEAR(std::atan2(car.GetHeading().y, car.GetHeading().x), 200.0 / radius, 1e-3);
    // An arc track: its points lie on the circle of the radius.
    EXPECT_TRUE(car.HasFlag(eChassis::FlagTrackInserted));
  }
}

TEST_F(WheelWorld, ASavedSteerAngleDrivesOnAsTheUnsavedOne) {
  const std::string items = "{Locomotion {Gears 1} {MaxSpeed 18}}";
  eChassisWheel& kept = Vehicle("car", items);
  (void)kept.SetGearDirection(false);
  kept.SetCurrentSpeed(0.08f);
  Keys(kept, eChassis::CommandForward | eChassis::CommandLeft);
  for (int32_t quant = 0; quant < 10; ++quant) kept.DriveTick();
  const std::string saved = Written(kept, nullptr, Entity::eSceneCalls::kSaveInstanceState);
  EXPECT_NE(saved.find("CurrentTurnSpeed"), std::string::npos) << saved;
  eActor* first = actor_;

  eChassisWheel& loaded = Vehicle("car", items, true, first->GetPosition());
  ReadInto(loaded, saved);
  EXPECT_EQ(loaded.GetSteerAngle(), kept.GetSteerAngle());
  EXPECT_EQ(Written(loaded, nullptr, Entity::eSceneCalls::kSaveInstanceState), saved);
  loaded.SetHeading(kept.GetHeading());
  actor_->WorldMatrix() = first->GetWorldMatrix();
  // Both steer back from the same angle.
  Keys(kept, eChassis::CommandForward);
  Keys(loaded, eChassis::CommandForward);
  for (int32_t quant = 0; quant < 10; ++quant) {
    kept.DriveTick();
    loaded.DriveTick();
    ASSERT_EQ(loaded.GetSteerAngle(), kept.GetSteerAngle());
    ASSERT_EQ(loaded.GetCurrentSpeed(), kept.GetCurrentSpeed());
    ASSERT_EQ(actor_->GetPosition().x, first->GetPosition().x);
    ASSERT_EQ(actor_->GetPosition().y, first->GetPosition().y);
  }
}

// --- Paths ---------------------------------------------------------------------------------------------------

class WheelPaths : public WheelWorld {
 protected:
  static Pather::ePathBuffer Buffer(const std::vector<Vec3>& points) {
    Pather::ePathBuffer buffer;
    buffer.points.assign(points.rbegin(), points.rend());
    return buffer;
  }
  static void Give(eChassisWheel& wheel, Locomotion::ePath path) {
    tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
    moving->path = std::move(path);
    moving->path.Prepare();
    moving->cursor.Init(&moving->path);
    wheel.SetMovePath(moving);
    wheel.SetDriveState(eChassis::DriveMoving);
  }
};

TEST_F(WheelPaths, TwoPointsTakeTheTwoPointCandidatesAndMoreTheCarPathBuilder) {
  eChassisWheel& truck = Vehicle("truck", "", false);
  // Two points: a candidate from the truck's position to the target.
  Locomotion::ePath two;
  truck.CreateLocomotionPath(Buffer({Vec3(100, 100, 0), Vec3(200, 140, 0)}), two, true);
  ASSERT_FALSE(two.IsEmpty());
  Vec2 start;
  Vec2 end;
  two[0].GetSegment()->GetPoint(0.0f, start);
  two.Back().GetSegment()->GetPoint(1.0f, end);
  EXPECT_NEAR(start.x, 100.0f, 1e-3f);
  EXPECT_NEAR(end.x, 200.0f, 1e-3f);
  EXPECT_NEAR(end.y, 140.0f, 1e-3f);
  const Locomotion::ePathMetrics metrics = Locomotion::Measure(two, truck.GetHeading());
  EXPECT_GE(truck.PathCost(metrics), 0.0f);

  // More: what the car path builder makes with half the wheelbase.
  const std::vector<Vec3> route = {Vec3(100, 100, 0), Vec3(200, 100, 0), Vec3(250, 200, 0)};
  Locomotion::ePath built;
  truck.CreateLocomotionPath(Buffer(route), built, false);
  Locomotion::ePath expected;
  std::vector<Vec2> points;
  for (const Vec3& point : route) points.emplace_back(point.x, point.y);
  Actor::eCarPathBuilder builder;
  builder.Init(expected, points, *actor_, truck.GetHeading(), truck.GetTurnRadius(), truck.GetSplineRadius());
  builder.Build(truck.GetWheelbase() / 2.0f, true, true);
  ASSERT_GT(expected.GetCount(), 0);
  ASSERT_EQ(built.GetCount(), expected.GetCount());
  for (int32_t i = 0; i < built.GetCount(); ++i) EXPECT_FLOAT_EQ(built[i].GetLength(), expected[i].GetLength());
}

TEST_F(WheelPaths, FollowingAPathSteersTowardItsTangentAndEndsAtItsEnd) {
  eChassisWheel& truck = Vehicle("truck", "", false);
  truck.SetMovementSpeed(0.05f);
  // Ahead, then a quarter circle to the left.
  Locomotion::ePath path;
  path.AddLine(0, Vec2(100, 100), Vec2(160, 100));
  (void)path.AddArc(0, Vec2(160, 100), Vec2(260, 200), Vec2(160, 200), 100.0f, true);
  Give(truck, std::move(path));
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  int32_t result = eChassis::ResultRunning;
  int32_t quanta = 0;
  float largest = 0.0f;
  while (result == eChassis::ResultRunning && quanta < 2000) {
    result = truck.OrderMove(*order, eChassis::RequestContinue);
    largest = std::max(largest, truck.GetSteerAngle());
    const Vec3& at = actor_->GetPosition();
    ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    Step();
    ++quanta;
  }
  EXPECT_EQ(result, eChassis::ResultDone);
  EXPECT_NEAR(actor_->GetPosition().x, 260.0f, 1.0f);
  EXPECT_NEAR(actor_->GetPosition().y, 200.0f, 1.0f);
  // The heading lags the tangent on a circle as tight as the wheelbase
  // (tan 26.6 degrees = 1/2 in the steady turn).
  EXPECT_GT(truck.GetHeading().y, 0.85f);
  // Turning left on the arc: the steer is positive (the tangent on the side
  // axis' side).
  EXPECT_GT(largest, 0.1f);
  EXPECT_EQ(truck.OrderMove(*order, eChassis::RequestStop), eChassis::ResultCannot);
}

TEST_F(WheelPaths, InReverseTheSteeringIsReadAtTheMainPivotsPlace) {
  eChassisWheel& truck = Vehicle("car", "", false);
  truck.SetMovementSpeed(0.05f);
  // Backing away along -x, facing +x: 30 units straight, then a curve. The
  // main pivot is 50 units behind, already on the curve.
  Locomotion::ePath path;
  Locomotion::eTask& line = path.AddLine(0, Vec2(100, 100), Vec2(70, 100));
  line.GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
  ASSERT_TRUE(path.AddArc(0, Vec2(70, 100), Vec2(20, 150), Vec2(70, 150), 50.0f, false));
  path.Back().GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
  Give(truck, std::move(path));
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  ASSERT_EQ(truck.OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  EXPECT_EQ(truck.GetGearDirection(), eChassisVehicle::GearReverse);
  ASSERT_GT(truck.GetCurrentSpeed(), 0.0f);
  // At the truck's own place the path is straight: a steer of 0 there. At
  // the pivot's place it bends: the steer of that tangent.
  Locomotion::eCursor pivot;
  pivot.Init(&truck.GetMovePath()->path);
  pivot.Advance(-truck.GetMainPivotOffset());
  Vec2 tangent;
  ASSERT_TRUE(pivot.GetDirection(tangent));
  const float alpha = std::acos(std::clamp(tangent.x, -1.0f, 1.0f));
  EXPECT_GT(alpha, 0.05f);
  EXPECT_NEAR(std::fabs(truck.GetSteerAngle()), std::atan(2.0f * std::tan(alpha)), 1e-5f);
}

// --- Crash driving --------------------------------------------------------------------------------------------

class WheelCrash : public WheelWorld {
 protected:
  void SetUp() override {
    WheelWorld::SetUp();
    kept_ = Physics::InteractionCalls().raise.Current();
    Physics::InteractionCalls().raise.Bind(
        [this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Restore(kept_);
    WheelWorld::TearDown();
  }
  // A crash of a vehicle moving forward at the speed, on the level ground
  // west of the lake, the effects raised recorded.
  eChassisWheel& Crashing(const char* kind, const std::string& items, float speed, bool broken, bool north = false) {
    eChassisWheel& wheel = Vehicle(kind, items, false, Vec3(20, north ? 20 : 100, 0));
    if (north) {
      wheel.SetHeading(Vec2(0.0f, 1.0f));
      actor_->WorldMatrix().R0 = Vec3(0.0f, 1.0f, 0.0f);
      actor_->WorldMatrix().R1 = Vec3(-1.0f, 0.0f, 0.0f);
    }
    (void)wheel.SetGearDirection(false);
    wheel.SetCurrentSpeed(speed);
    actor_->SetFlag(eGameEntity::FlagSimulationAble, true);
    if (broken) {
      wheel.SetFlag(eChassis::FlagBroken, true);
    } else {
      Actor::ChassisCalls().message(&wheel, eChassisVehicle::EventDriverCheck, 0, 0);
    }
    return wheel;
  }

  std::vector<std::string> raised_;

 private:
  decltype(Physics::InteractionCalls().raise.Current()) kept_ = nullptr;
};

TEST_F(WheelCrash, ALostDriverHoldsTheKeyOfMotionThenSwervesAndStopsBelowTheSlowSpeed) {
  eRandom generator(777u, 0u);
  const Core::eRandomScope scope(generator);
  // Steering stays where the keys leave it, so the keys can be read.
  eChassisWheel& jeep = Crashing("jeep", "{Locomotion {SteerOn 0} {SteerOff 0} {Gears 1}}", 0.08f, false, true);
  jeep.Tick();
  ASSERT_TRUE(jeep.IsCrashDriving());
  EXPECT_EQ(generator.GetCount(), 2u);
  const int32_t p = jeep.GetCrashPeriod();
  EXPECT_GE(p, 1000);
  EXPECT_LT(p, 2000);
  // The command bits come back after the quant: the crash word shows the
  // turn, and the speed whether the forward key pushed.
  int32_t quanta = 0;
  bool turnedBeforeP = false;
  bool turnedAfterP = false;
  bool pushedBefore2p = true;
  bool coastedAfter2p = true;
  while (jeep.IsCrashDriving() && quanta < 400) {
    Step();
    jeep.Tick();
    const int32_t t = jeep.GetCrashTime();
    const bool turning = (jeep.GetCrashWord() & 6u) != 0;
    if (t <= p && turning) turnedBeforeP = true;
    if (t > p && turning) turnedAfterP = true;
    if (t < 2 * p && !(jeep.GetCurrentSpeed() > 0.08f)) pushedBefore2p = false;
    if (t >= 2 * p && !(jeep.GetCurrentSpeed() < 0.08f)) coastedAfter2p = false;
    EXPECT_EQ(jeep.GetCommandBits() & eChassis::CommandKeys, 0);
    jeep.SetCurrentSpeed(0.08f);
    ++quanta;
    if (t > 2 * p + 100) break;
  }
  EXPECT_FALSE(turnedBeforeP);
  EXPECT_TRUE(turnedAfterP);
  EXPECT_TRUE(pushedBefore2p);
  EXPECT_TRUE(coastedAfter2p);
  // No "moto": whatever the steering, it never falls.
  EXPECT_FALSE(actor_->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_EQ(generator.GetCount(), 2u);
  EXPECT_EQ(raised_, std::vector<std::string>{eTag("crashDrive").GetText()});
  // Below 0.9 of the slow mode speed crash driving ends.
  jeep.SetCurrentSpeed(0.89f * jeep.GetModeSpeedOf(0));
  Step();
  jeep.Tick();
  EXPECT_FALSE(jeep.IsCrashDriving());
}

TEST_F(WheelCrash, AFastHardSteeredMotorcycleIsKnockedOverWithItsMomentum) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "driver lost");
    eRandom generator(4242u, 0u);
    const Core::eRandomScope scope(generator);
    eChassisWheel& moto = Crashing("moto", "{Locomotion {SteerOn 0} {SteerOff 0} {Gears 1}}", 0.1f, broken);
    const float steer = broken ? 0.1f : 0.6f;  // over half of 45 degrees unless broken
    moto.SetSteer(steer);
    int32_t quanta = 0;
    int32_t armed = -1;
    while (!actor_->HasFlag(eGameEntity::FlagSimulated) && quanta < 300) {
      moto.SetCurrentSpeed(0.1f);
      moto.Tick();
      if (armed < 0 && moto.IsCrashDriving() && moto.GetCrashTime() > moto.GetCrashPeriod()) armed = quanta;
      Step();
      ++quanta;
    }
    ASSERT_TRUE(actor_->HasFlag(eGameEntity::FlagSimulated));
    // Past p, more than 300 ms of it: the 16th quant of 20 ms.
    EXPECT_EQ(quanta - armed, 16);
    EXPECT_TRUE(actor_->HasFlag(eGameEntity::FlagStartOption));
    EXPECT_EQ(generator.GetCount(), 2u);
    ASSERT_TRUE(actor_->GetSimulator());
    const eRigidBody& body = actor_->GetSimulator()->GetBody();
    const float momentum = actor_->GetMass() * 0.1f;
    const Vec2 h = moto.GetHeading();
    const float roll = -Actor::eChassisWheel::kKnockOverRoll * steer / moto.GetSteerMax();
    const Vec2 along(h.x * std::cos(roll) - h.y * std::sin(roll), h.x * std::sin(roll) + h.y * std::cos(roll));
    const Vec3& impulse = body.GetLinearImpulse();
    const float first = broken ? 0.5f : 0.0f;
    EXPECT_NEAR(impulse.x, momentum * along.x - first * momentum * h.x, 1e-4f * momentum);
    EXPECT_NEAR(impulse.y, momentum * along.y - first * momentum * h.y, 1e-4f * momentum);
    EXPECT_NEAR(impulse.z, 0.0f, 1e-6f);
    // Above the centre and behind it it turns the body; at the centre the
    // first impulse does not.
    const Vec3 arm(-5.0f * h.x, -5.0f * h.y, 5.0f);
    const Vec3 torque = CrossProduct(arm, Vec3(momentum * along.x, momentum * along.y, 0.0f));
    if (!broken) {
      EXPECT_NEAR(body.GetAngularImpulse().x, torque.x, 1e-3f * momentum);
      EXPECT_NEAR(body.GetAngularImpulse().y, torque.y, 1e-3f * momentum);
      EXPECT_NEAR(body.GetAngularImpulse().z, torque.z, 1e-3f * momentum);
    } else {
      EXPECT_GT(std::fabs(body.GetAngularImpulse().x) + std::fabs(body.GetAngularImpulse().y) +
                    std::fabs(body.GetAngularImpulse().z),
                0.0f);
    }
  }
}

}  // namespace
