// The tracked chassis made by its name: the pivot rates, pivoting under a
// held key and toward a direction against reference loops in double,
// driving on the turn circle, the choice between forward and reverse
// paths, path following to the stop point, crash keys toward a lost
// track, the roller, the tow and the saved running state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor/components.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_track.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "dda/path.h"
#include "dda/request.h"
#include "entity/entity.h"
#include "entity/spawn.h"
#include "entity/game_entity/linker.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "entity/services.h"
#include "items/targets/target.h"
#include "order/order.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/path_metrics.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"

namespace TrackTests {
namespace {

using Actor::eChassis;
using Actor::eChassisTrack;
using Actor::eChassisVehicle;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kQuant = 20;

// Brings an angle into (-pi, pi]. std::remainder can return -pi itself, which is moved to +pi so
// that half a turn has one value. For example, 1.5 pi becomes -0.5 pi.
double WrapPi(double angle) {
  angle = std::remainder(angle, 2.0 * kPi);
  if (angle <= -kPi) angle += 2.0 * kPi;
  return angle;
}

// The heading need not have unit length, as atan2 uses just the ratio and the signs.
double HeadingAngle(const eChassis& chassis) { return std::atan2(chassis.GetHeading().y, chassis.GetHeading().x); }

// Every path's segments driven the one way (code 1 is reverse).
bool AllCodes(const Locomotion::ePath& path, int32_t code) {
  // An empty path counts as a failure; otherwise a planner that returned nothing would pass for
  // both directions.
  if (path.IsEmpty()) return false;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const Trajectory::eBasic* segment = path[i].GetSegment();
    if (!segment || (segment->GetDirectionCode() == Trajectory::eBasic::Back) != (code == Trajectory::eBasic::Back)) {
      return false;
    }
  }
  return true;
}

// The pather's points, goal first, from a route given start first.
Pather::ePathBuffer Points(const std::vector<Vec2>& route) {
  // No search runs here, so the buffer is filled and marked valid by hand, with heights of 0.
  Pather::ePathBuffer buffer;
  for (auto point = route.rbegin(); point != route.rend(); ++point) buffer.points.emplace_back(point->x, point->y, 0.0f);
  buffer.valid = true;
  return buffer;
}

// Prices every path the same: the reversed one must win the tie.
class eFlatPriceTrack : public eChassisTrack {
 public:
  float PathCost(const Locomotion::ePathMetrics&) const override { return 1.0f; }
};

// Fixture for tanks on flat ground at height 0 with a 20 ms quant. Tank() makes an actor with a
// tracked chassis, the test gives it keys, orders or a path, and Tick and Step move it on. Several
// tanks may stand in one world, with actor_ naming the latest.
class TrackWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<eGround>();
    Core::GetQuantControl().SetQuantStep(kQuant);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("tank", R"({Props "vehicle"})");
    // The roller's joint sits 40 units above the hull's origin and the roller's radius is 0.5 m,
    // or 10 units, so its underside stands at 30. The roller test takes its ground heights from
    // this.
    DescribeActor("roller_tank", R"({Props "vehicle"} {Skeleton {Bone "hull"
        {Bone revolute "roller_joint" {Position -30 0 40} {Limits -20 20}
          {Bone "roller" {Parameters "radius = 0.5"}}}}})");
    // The hook's orientation is a half turn about z, so its forward axis points out behind the
    // tractor, the side on which a trailer hangs.
    DescribeActor("tractor", R"({Props "vehicle"} {Skeleton {Bone "hull"
        {Bone "hook" {Position -60 0 0} {Orientation -1 0 0 0 -1 0 0 0 1}}}})");
    DescribeActor("towed", R"({Props "vehicle"} {Skeleton {Bone "hull" {Bone "eye" {Position -60 0 0}}}})");
    Describe();
    Flat();
    // The interaction rules are doubles here: the raised effects are kept.
    auto& raise = Physics::InteractionCalls().raise;
    keptRaise_ = raise.Current();
    raise.Bind([this](Interaction::eInfo&, const eTag& effect) { raised_.push_back(effect.GetText()); });
  }
  // The collision tracks are shared by the whole process and not held by the fixture, so they are
  // cleared here; a later test could otherwise find a track left by this one.
  void TearDown() override {
    Physics::InteractionCalls().raise.RestoreHandle(keptRaise_);
    Pather::eCollisionTracks::Clear();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // Needs the current territory and its heightmap, so SetUp calls it once the ground exists.
  static void Flat() {
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; },
                                            {{1, "ground"}}, {{1, "ground"}}));
  }

  // A tank of the description, its chassis the kind read from the items,
  // without driver places, under direct control when asked.
  eChassisTrack& Tank(const std::string& items = "", bool direct = true, const Vec3& at = Vec3(200, 200, 0),
                      const char* name = "tank") {
    // The order matters: the items are read into a prototype, the actor gets an instance of it,
    // and the settings below go to that instance alone.
    eActor* actor = SpawnActor(name, at);
    tRef<eChassis> prototype = Actor::CreateChassisByName("track");
    ReadInto(*prototype, items);
    tRef<eChassis> chassis = prototype->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    auto& tank = dynamic_cast<eChassisTrack&>(*chassis);
    // The driver places are copied, emptied and handed back. A tank with an unfilled driver's
    // place would count as having lost its driver, which would disturb tests that are not about
    // crews.
    Entity::ePlacer::eCrewRequest none = tank.GetDriverPlaces();
    none.places.clear();
    tank.SetDriverGroup(none);
    // SetCommandBits replaces the whole word, so tests that press a key pass CommandDirect again
    // along with it.
    if (direct) tank.SetCommandBits(eChassis::CommandDirect);
    actor_ = actor;
    return tank;
  }

  // Moves the clock alone. Tests that need several quanta pair it with Tick or with an order call.
  static void Step(int32_t ms = kQuant) {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + ms);
  }

  std::unique_ptr<eGround> ground_;
  eActor* actor_ = nullptr;
  std::vector<std::string> raised_;
  // An opaque handle to the effect callback that was bound before, which is why TearDown uses
  // RestoreHandle.
  const void* keptRaise_ = nullptr;
};

// --- The kinds and their rates ---------------------------------------------------------------------

TEST_F(TrackWorld, TheKindsAreMadeByNameWithTheirNumbersAndPivotRates) {
  const struct {
    const char* name;
    int32_t kind;
  } kinds[] = {{"track", eChassis::KindTrack}, {"human_carrier", eChassis::KindHumanCarrier}};
  for (const auto& test : kinds) {
    SCOPED_TRACE(test.name);
    const tRef<eChassis> made = Actor::CreateChassisByName(test.name);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetKind(), test.kind);
    EXPECT_EQ(made->GetKindTag().GetText(), test.name);
    const auto* tracked = eChassisTrack::From(made.Get());
    ASSERT_NE(tracked, nullptr);
    // Both bits are in the mask, so a kind that claimed to be tracked and wheeled at once would
    // fail.
    EXPECT_EQ(tracked->GetKindFlags() & (eChassisVehicle::KindTracked | eChassisVehicle::KindWheeled),
              eChassisVehicle::KindTracked);
    EXPECT_TRUE(Actor::ChassisCalls().isVehicle(made.Get()));
  }

  // Degrees per second to radians per millisecond: pi / 180 for the angle and 1 / 1000 for the
  // time.
  const double degreesPerSecond = kPi / 180000.0;
  const struct {
    const char* items;
    double rate;                  // rad/ms
    // The time from rest to the full rate and back to rest. Each acceleration is the rate divided
    // by its time.
    double startMs, stopMs;       // the pivot's start and stop times
  } cases[] = {
      {"", 30 * degreesPerSecond, 2000, 1000},
      {"{Locomotion {TurnTime 2}}", kPi / 1000.0, 1000, 500},
      {"{Locomotion {TurnTime 4} {TurnStart 0.5} {TurnStop 0.25}}", kPi / 2000.0, 500, 250},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.items);
    // TurnTime is the seconds for a whole turn: 2 gives 2 pi over 2000 ms, or pi / 1000. Given
    // alone it also brings the start and stop times down to 1000 and 500 ms, while TurnStart and
    // TurnStop set them outright.
    eChassisTrack& tank = Tank(test.items);
    EXPECT_NEAR(tank.GetTurnRate(), test.rate, 1e-9);
    EXPECT_NEAR(tank.GetTurnAcceleration(), test.rate / test.startMs, 1e-12);
    EXPECT_NEAR(tank.GetTurnDeceleration(), test.rate / test.stopMs, 1e-12);
  }
}

// --- Pivoting ------------------------------------------------------------------------------------------

TEST_F(TrackWorld, AHeldTurningKeyPivotsLikeTheReferenceAndStopsAtTheDeceleration) {
  eChassisTrack& tank = Tank();
  tank.SetHeading(Vec2(1.0f, 0.0f));
  const double a = tank.GetTurnAcceleration();
  const double d = tank.GetTurnDeceleration();
  const double rate = tank.GetTurnRate();
  double omega = 0.0;
  double angle = 0.0;
  tank.SetCommandBits(eChassis::CommandDirect | eChassis::CommandLeft);
  // The full rate takes 2000 ms, or 100 quanta, so 150 quanta cover the whole rise and 50 more at
  // the constant rate.
  for (int32_t quant = 0; quant < 150; ++quant) {
    tank.Tick();
    Step();
    // The turn speed is raised first and then applied, as in the chassis. A left turn has a
    // positive speed but lowers the angle, hence the minus below.
    omega = std::min(omega + a * kQuant, rate);
    angle -= omega * kQuant;
    ASSERT_NEAR(tank.GetCurrentTurnSpeed(), omega, 1e-8) << quant;
    ASSERT_NEAR(WrapPi(HeadingAngle(tank) - angle), 0.0, 1e-4) << quant;
  }
  // Checks the reference rather than the tank: the loop must have reached the limit, or the
  // constant part went untested.
  EXPECT_DOUBLE_EQ(omega, rate);
  EXPECT_TRUE(tank.GetCurrentState() & eChassisVehicle::StateTurnLeft);
  EXPECT_FLOAT_EQ(tank.GetCurrentSpeed(), 0.0f);
  const Vec3& at = actor_->GetPosition();
  // A pivot turns on the spot, so neither the speed nor the position may drift.
  EXPECT_NEAR(at.x, 200.0f, 1e-4f);
  EXPECT_NEAR(at.y, 200.0f, 1e-4f);

  // Released: back to rest at the deceleration, to exactly 0.
  tank.SetCommandBits(eChassis::CommandDirect);
  int32_t quanta = 0;
  // Stopping takes 1000 ms, about 50 quanta. The bound ends the loop if the speed hovers around 0
  // without reaching it.
  while (tank.GetCurrentTurnSpeed() != 0.0f && quanta < 1000) {
    tank.Tick();
    Step();
    omega = std::max(omega - d * kQuant, 0.0);
    ++quanta;
    ASSERT_NEAR(tank.GetCurrentTurnSpeed(), omega, 1e-8) << quanta;
    ASSERT_GE(tank.GetCurrentTurnSpeed(), 0.0f) << quanta;
  }
  EXPECT_EQ(tank.GetCurrentTurnSpeed(), 0.0f);
  // The small subtraction keeps a quotient such as 50.0000001 from being rounded up to 51, and one
  // quant either way is accepted for the float arithmetic.
  EXPECT_NEAR(quanta, std::ceil(rate / (d * kQuant) - 1e-6), 1.0);
  // The right key pivots the other way.
  tank.SetCommandBits(eChassis::CommandDirect | eChassis::CommandRight);
  tank.Tick();
  EXPECT_LT(tank.GetCurrentTurnSpeed(), 0.0f);
  EXPECT_TRUE(tank.GetCurrentState() & eChassisVehicle::StateTurnRight);
}

TEST_F(TrackWorld, TurningTowardsTheOppositeDirectionNeverOvershootsAndTakesTheReferenceTime) {
  const struct {
    const char* name;
    Vec2 direction;
  } cases[] = {
      {"half a turn", Vec2(-1.0f, 0.0f)},
      {"a quarter to the left", Vec2(0.0f, 1.0f)},
      {"a small turn to the right", Vec2(std::cos(-0.1f), std::sin(-0.1f))},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisTrack& tank = Tank("", false);
    tank.SetHeading(Vec2(1.0f, 0.0f));
    const double a = tank.GetTurnAcceleration();
    const double d = tank.GetTurnDeceleration();
    const double rate = tank.GetTurnRate();
    // The reference: the same rule in double.
    double heading = 0.0;
    double omega = 0.0;
    const double goal = std::atan2(test.direction.y, test.direction.x);
    int32_t expected = 0;
    for (; expected < 2000; ++expected) {
      const double delta = WrapPi(goal - heading);
      // Alignment within 0.005 rad, about 0.3 degrees, ends the turn.
      if (std::fabs(delta) <= 0.005) break;
      // Speed up only while the braking angle is less than what is left and the turn goes the
      // right way. At 30 degrees a second with a one second stop the braking angle is 15 degrees,
      // so a half turn starts to brake about there. The minus on delta is there because a positive
      // turn speed lowers the heading.
      if (omega * omega / (2.0 * d) < std::fabs(delta) && omega * -delta >= 0.0) {
        omega = std::clamp(omega + (delta > 0.0 ? -1.0 : 1.0) * a * kQuant, -rate, rate);
      } else {
        // Braking stops at exactly 0. Subtracting the full step from a smaller speed would start a
        // turn the other way.
        omega = omega > d * kQuant ? omega - d * kQuant : (omega < -d * kQuant ? omega + d * kQuant : 0.0);
      }
      // The step is held to the angle that is left, so the last quant lands on the goal and not
      // past it.
      heading -= std::clamp(omega * kQuant, -std::fabs(delta), std::fabs(delta));
    }

    const double first = WrapPi(goal - HeadingAngle(tank));
    int32_t quanta = 0;
    bool done = false;
    while (!done && quanta < 2000) {
      // Each call turns the tank by one quant itself, so no Tick is needed. The call that answers
      // true is not counted, matching the reference, which leaves its loop before it turns.
      done = tank.TurnTowards(test.direction);
      if (done) break;
      ++quanta;
      const double left = WrapPi(goal - HeadingAngle(tank));
      // Never past the direction; the half turn starts on the wrap, where
      // either side is the same direction.
      if (std::fabs(first) < kPi - 1e-3) {
        // Both angles keep the same sign while the tank is still on its starting side. A negative
        // product would mean it swung past the direction.
        ASSERT_GE(left * first, 0.0) << quanta;
      }
    }
    EXPECT_TRUE(done);
    EXPECT_LE(std::fabs(WrapPi(goal - HeadingAngle(tank))), 0.0051);
    EXPECT_NEAR(quanta, expected, 1);
    // Whatever turn speed was left on reaching the tolerance is dropped, so the tank does not
    // coast on.
    EXPECT_EQ(tank.GetCurrentTurnSpeed(), 0.0f);
  }
}

TEST_F(TrackWorld, ARotateOrderIsDoneOnceAlignedAndFailsWhenTheTankCannotMove) {
  eChassisTrack& tank = Tank("", false);
  tank.SetHeading(Vec2(1.0f, 0.0f));
  eTarget target;
  // The target lies straight along +y from the tank at (200, 200), so the heading has to end at pi
  // / 2.
  target.SetPoint(Vec3(200.0f, 300.0f, 0.0f));
  const tRef<Order::eRotate> order = Order::eRotate::Create(target, 0.0f);
  int32_t answer = eChassis::ResultRunning;
  int32_t quanta = 0;
  while (answer == eChassis::ResultRunning && quanta < 1000) {
    // An order begins with one start request and is then continued each quant until the answer
    // changes.
    answer = tank.OrderRotate(*order, quanta == 0 ? eChassis::RequestStart : eChassis::RequestContinue);
    ++quanta;
  }
  EXPECT_EQ(answer, eChassis::ResultDone);
  EXPECT_NEAR(HeadingAngle(tank), kPi / 2.0, 0.0051);
  // A stop request gets ResultCannot even though the turn has been completed, so that answer alone
  // does not mean the rotation failed.
  EXPECT_EQ(tank.OrderRotate(*order, eChassis::RequestStop), eChassis::ResultCannot);
  tank.SetFlag(eChassis::FlagBroken, true);
  EXPECT_EQ(tank.OrderRotate(*order, eChassis::RequestContinue), eChassis::ResultCannot);
}

// --- Driving --------------------------------------------------------------------------------------------

TEST_F(TrackWorld, DrivingWithATurningKeyKeepsToTheTurnCircle) {
  const struct {
    const char* name;
    int32_t keys;
    float side;  // +1 left key, -1 right key
  } cases[] = {
      {"forward and left", eChassis::CommandForward | eChassis::CommandLeft, 1.0f},
      {"forward and right", eChassis::CommandForward | eChassis::CommandRight, -1.0f},
      {"backward and left", eChassis::CommandBackward | eChassis::CommandLeft, 1.0f},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The track is looked up by actor at the end of each case. Clearing first makes sure that it
    // comes from this run.
    Pather::eCollisionTracks::Clear();
    eChassisTrack& tank = Tank();
    tank.SetHeading(Vec2(1.0f, 0.0f));
    // The matrix is set by hand, so the circle starts from an exact pose: at (200, 200), facing
    // +x.
    actor_->GetTransform() = Mat34::Identity;
    actor_->GetTransform().T = Vec3(200.0f, 200.0f, 0.0f);
    actor_->NotifyTransform();
    const float radius = tank.GetTurnRadius();
    // The side axis is +y: the left key turns about a centre on -y.
    const Vec2 centre(200.0f, 200.0f - radius * test.side);
    tank.SetCommandBits(eChassis::CommandDirect | test.keys);
    double travelled = 0.0;
    Vec3 last = actor_->GetPosition();
    for (int32_t quant = 0; quant < 60; ++quant) {
      tank.Tick();
      Step();
      const Vec3& at = actor_->GetPosition();
      // Straight distances between quanta are added up. They fall slightly short of the arc, which
      // the angle check below allows for.
      travelled += std::hypot(at.x - last.x, at.y - last.y);
      last = at;
      const float dx = at.x - centre.x;
      const float dy = at.y - centre.y;
      // Divided by the radius, so the tolerance is relative and holds for a turn circle of any
      // size.
      ASSERT_NEAR(std::hypot(dx, dy) / radius, 1.0, 1e-3) << quant;
      // The heading is the tangent, turning about the centre.
      const Vec2& h = tank.GetHeading();
      // The heading and the line to the centre must stay at right angles, so their dot product is
      // 0. A tank that kept to the circle while sliding sideways would fail here.
      ASSERT_NEAR((h.x * dx + h.y * dy) / radius, 0.0, 1e-3) << quant;
      ASSERT_TRUE(std::isfinite(actor_->GetWorldMatrix().R0.x));
    }
    // A tank that stood still would pass every circle check above, so it must have moved by more
    // than a metre.
    EXPECT_GT(travelled, 20.0);
    // The heading has turned by the arc's angle, clockwise for the left key
    // going forward.
    const double turned = WrapPi(HeadingAngle(tank));
    // Going backward on the same circle turns the heading the other way: left and forward lowers
    // the angle, left and backward raises it.
    const double sense = (test.keys & eChassis::CommandBackward) ? -1.0 : 1.0;
    // The tolerance grows with the arc because the shortfall of the chords adds up. The turned
    // angle is wrapped, so the comparison holds as long as the arc is below half a turn.
    EXPECT_NEAR(turned, -test.side * sense * travelled / radius, 2e-3 * travelled / radius + 1e-3);
    const Pather::eCollisionTrack* track = Pather::eCollisionTracks::Find(actor_->GetMid());
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsForced());
    // The predicted points must bend along the same circle. A prediction straight ahead would
    // leave it after a few samples.
    for (const Vec2& point : track->GetSamples()) {
      EXPECT_NEAR(std::hypot(point.x - centre.x, point.y - centre.y), radius, 1e-2f);
    }
  }
}

// --- Paths ----------------------------------------------------------------------------------------------

TEST_F(TrackWorld, PathsBehindTakeTheCheaperDirectionAndTheSwitchesAreObeyed) {
  // Both routes start at the tank, which faces +x: one leads off behind its back and the other in
  // front of it.
  const std::vector<Vec2> behind = {{200, 200}, {160, 200}, {120, 240}, {80, 240}};
  const std::vector<Vec2> ahead = {{200, 200}, {260, 200}, {300, 260}, {340, 260}};
  const struct {
    const char* name;
    uint16_t flags;
    const std::vector<Vec2>* route;
    int32_t code;  // every segment's direction
  } cases[] = {
      {"forward disabled, route ahead", eChassis::FlagDisableForward, &ahead, Trajectory::eBasic::Back},
      {"forward disabled, route behind", eChassis::FlagDisableForward, &behind, Trajectory::eBasic::Back},
      {"backward disabled, route behind", eChassis::FlagDisableBackward, &behind, Trajectory::eBasic::Forth},
      {"route ahead", 0, &ahead, Trajectory::eBasic::Forth},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisTrack& tank = Tank("", false);
    tank.SetHeading(Vec2(1.0f, 0.0f));
    // With no flags the call sets nothing, so the last row plans with both directions open.
    tank.SetFlag(test.flags, true);
    Locomotion::ePath path;
    tank.CreateLocomotionPath(Points(*test.route), path, false);
    EXPECT_TRUE(AllCodes(path, test.code));
    // A path is prepared before a cursor runs on it. Advancing by the total length puts the cursor
    // on the last point, which must be the route's end whichever way the tank drives.
    path.Prepare();
    Vec2 end;
    Locomotion::eCursor cursor;
    cursor.Init(&path);
    cursor.Advance(cursor.GetTotal());
    ASSERT_TRUE(cursor.GetPoint(end));
    EXPECT_NEAR(end.x, test.route->back().x, 1e-2f);
    EXPECT_NEAR(end.y, test.route->back().y, 1e-2f);
  }

  // Behind without switches: the cheaper of the two ways.
  eChassisTrack& tank = Tank("", false);
  tank.SetHeading(Vec2(1.0f, 0.0f));
  Locomotion::ePath chosen;
  tank.CreateLocomotionPath(Points(behind), chosen, false);
  // The same path driven the opposite way, measured from the same heading, is what the planner had
  // to beat.
  Locomotion::ePath other(chosen);
  other.Reverse();
  const Vec2 h(1.0f, 0.0f);
  EXPECT_LE(tank.PathCost(Locomotion::Measure(chosen, h)), tank.PathCost(Locomotion::Measure(other, h)));
  // A metre forward 0.15, in reverse 0.2, a full turn 2, a change 2.
  Locomotion::ePathMetrics metrics;
  // 20 units are one metre forward for 0.15, 40 units are two metres in reverse for 0.4, half a
  // turn costs 1 and one change costs 2, so 3.55 in all.
  metrics.forwardLength = 20.0f;
  metrics.reverseLength = 40.0f;
  metrics.turning = static_cast<float>(kPi);
  metrics.directionChanges = 1;
  EXPECT_NEAR(tank.PathCost(metrics), 0.15f + 0.4f + 1.0f + 2.0f, 1e-5f);

  // Equal prices: the reversed path wins.
  const tRef<eFlatPriceTrack> flat(new eFlatPriceTrack(), kAdoptRef);
  // This chassis has no actor; the heading and the points are enough for planning.
  flat->SetHeading(Vec2(1.0f, 0.0f));
  Locomotion::ePath tie;
  flat->CreateLocomotionPath(Points(behind), tie, false);
  // The forward way is open here too, so a result in reverse can come from the tie alone.
  EXPECT_TRUE(AllCodes(tie, Trajectory::eBasic::Back));

  // Two points: the candidates, ending at the target.
  Locomotion::ePath twoPoint;
  tank.CreateLocomotionPath(Points({{200, 200}, {300, 260}}), twoPoint, true);
  ASSERT_FALSE(twoPoint.IsEmpty());
  twoPoint.Prepare();
  Locomotion::eCursor cursor;
  cursor.Init(&twoPoint);
  cursor.Advance(cursor.GetTotal());
  Vec2 end;
  ASSERT_TRUE(cursor.GetPoint(end));
  EXPECT_NEAR(end.x, 300.0f, 1e-2f);
  EXPECT_NEAR(end.y, 260.0f, 1e-2f);
}

TEST_F(TrackWorld, FollowingAPathComesToRestAtItsEnd) {
  const struct {
    const char* name;
    Vec2 to;
    bool reverse;
  } cases[] = {
      {"ahead", Vec2(320.0f, 200.0f), false},
      {"a line driven in reverse", Vec2(120.0f, 200.0f), true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisTrack& tank = Tank("", false);
    tank.SetHeading(Vec2(1.0f, 0.0f));
    tank.SetMovementMode(Actor::MovementNormal);
    tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
    // One straight line is laid by hand instead of a planned route, so the length and the end
    // point are known exactly.
    Locomotion::eTask& task = moving->path.AddLine(0, Vec2(200.0f, 200.0f), test.to);
    if (test.reverse) task.GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
    // Prepared after the direction was changed and before the cursor is set on it; the cursor
    // works from the prepared path.
    moving->path.Prepare();
    moving->cursor.Init(&moving->path);
    tank.SetMovePath(moving);
    // The path and the moving state are in place before the order starts, so the order follows
    // this line.
    tank.SetDriveState(eChassis::DriveMoving);
    const tRef<Order::eOrder> order(new Order::eOrder(), kAdoptRef);
    int32_t answer = eChassis::ResultRunning;
    int32_t quanta = 0;
    float fastest = 0.0f;
    while (answer == eChassis::ResultRunning && quanta < 2000) {
      answer = tank.OrderMove(*order, quanta == 0 ? eChassis::RequestStart : eChassis::RequestContinue);
      // The absolute value is taken because the speed may be negative in reverse. The highest
      // speed sets the tolerance for the stop point: one quant's travel at that speed.
      fastest = std::max(fastest, std::fabs(tank.GetCurrentSpeed()));
      Step();
      ++quanta;
    }
    EXPECT_EQ(answer, eChassis::ResultDone);
    const Vec3& at = actor_->GetPosition();
    EXPECT_NEAR(at.x, test.to.x, fastest * kQuant + 1e-3f);
    EXPECT_NEAR(at.y, 200.0f, 1e-3f);
    // Rest is judged as less than a twentieth of the top speed, since the order may end in the
    // quant in which the tank arrives.
    EXPECT_NEAR(tank.GetCurrentSpeed(), 0.0f, tank.GetMaxSpeed() * 0.05f);
    // Both runs end facing +x: in reverse the hull backs toward -x and does not turn round.
    EXPECT_NEAR(tank.GetHeading().x, test.reverse ? 1.0f : 1.0f, 1e-4f);
    EXPECT_EQ(tank.GetGearDirection(), test.reverse ? eChassisVehicle::GearReverse : eChassisVehicle::GearForward);
    EXPECT_EQ(tank.OrderMove(*order, eChassis::RequestStop), eChassis::ResultCannot);
    tank.SetDriveState(eChassis::DriveIdle);
  }
}

// --- Crash driving --------------------------------------------------------------------------------------

TEST_F(TrackWorld, CrashKeysTurnTowardALostTrackAndEndBelowHalfTheSlowSpeed) {
  // The left key is expected where the left track is missing or broken. With both tracks intact,
  // or with the right one broken, the crash turns right.
  const struct {
    const char* name;
    bool broken;
    int left, right;  // -1: no component, 0 intact, 1 broken
    int32_t turnKey;
    int32_t draws;    // draws of the whole crash start
  } cases[] = {
      {"broken, no left track", true, -1, 0, eChassis::CommandLeft, 2},
      {"broken, the left track broken", true, 1, 0, eChassis::CommandLeft, 2},
      {"broken, the right track broken", true, 0, 1, eChassis::CommandRight, 2},
      {"broken, both intact", true, 0, 0, eChassis::CommandRight, 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisTrack& tank = Tank("", false);
    // A negative state creates no component at all, which differs from one that exists and is
    // broken.
    auto add = [&](const char* name, int state) {
      if (state < 0) return;
      Actor::eComponent& component = actor_->GetComponents().Create(eTag(name));
      component.state = static_cast<uint8_t>(state == 1 ? Actor::ComponentBroken : Actor::ComponentWork);
    };
    add("trackleft", test.left);
    add("trackright", test.right);
    tank.SetFlag(eChassis::FlagBroken, test.broken);
    // The crash starts from top speed, because a slow tank would end it at once.
    tank.SetCurrentSpeed(tank.GetMaxSpeed());
    tank.SetGearDirection(false);
    // A generator of its own, in force for this scope, lets the test count the draws of the crash
    // start exactly.
    eRandom generator(7, 0);
    Core::eRandomScope scope(generator);
    raised_.clear();
    tank.Tick();
    EXPECT_EQ(generator.GetCount(), static_cast<uint32_t>(test.draws));
    ASSERT_TRUE(tank.IsCrashDriving());
    const int32_t period = tank.GetCrashPeriod();
    // One of the draws sets the length of a phase, at least 500 ms and below 1000 ms, so the times
    // below are taken relative to it.
    EXPECT_GE(period, 500);
    EXPECT_LT(period, 1000);
    // The keys of each phase: forward only, forward and the turn, the turn.
    int32_t keys = 0;
    // Drives on until the crash time reaches the moment asked for, then reads the keys of a single
    // step. The calls must go forward in time, as the crash cannot be wound back.
    auto keysAt = [&](int32_t ms) {
      while (tank.GetCrashTime() < ms && tank.IsCrashDriving()) {
        // The speed is put back each quant. The tank would otherwise slow down, fall below the
        // limit and end the crash before its later phases.
        tank.SetCurrentSpeed(tank.GetMaxSpeed());
        tank.Tick();
        Step();
      }
      tank.SetCurrentSpeed(tank.GetMaxSpeed());
      // A bare step leaves its keys in the command word. They are read out and the old word is
      // restored, so looking at the keys does not change the tank's later quanta.
      const int32_t saved = tank.GetCommandBits();
      tank.CrashDriveStep();
      keys = tank.GetCommandBits() & eChassis::CommandKeys;
      tank.SetCommandBits(saved);
      return keys;
    };
    // For a period of 600 ms the three looks fall at 300, 640 and 1240 ms. The 40 ms are two
    // quanta past each change of phase, clear of the boundary itself.
    EXPECT_EQ(keysAt(period / 2), eChassis::CommandForward);
    EXPECT_EQ(keysAt(period + 40), eChassis::CommandForward | test.turnKey);
    EXPECT_EQ(keysAt(2 * period + 40), test.turnKey);
    // The keys of a crash quant do not stay.
    EXPECT_EQ(tank.GetCommandBits() & eChassis::CommandKeys, 0);
    EXPECT_EQ(generator.GetCount(), static_cast<uint32_t>(test.draws));
    // The effect is raised once for the whole crash, however many quanta it lasts.
    EXPECT_EQ(raised_, std::vector<std::string>{eTag("crashDrive").GetText()});
    // Below half the slow speed the crash ends.
    tank.SetCurrentSpeed(0.49f * tank.GetModeSpeedOf(Actor::MovementSlow));
    tank.CrashDriveStep();
    EXPECT_FALSE(tank.IsCrashDriving());
  }

  // A tank that is not broken but lost its driver draws a third time, at
  // the crash's first quant only, and turns the way it drew.
  DescribeActor("crewed", R"({Props "vehicle"} {Placer {Crew 1} {Place "driver" {Group "crew"}}})");
  Describe();
  // Built without Tank(), which would clear the driver place that this case depends on.
  eActor* crewed = SpawnActor("crewed", Vec3(200, 200, 0));
  tRef<eChassis> prototype = Actor::CreateChassisByName("track");
  tRef<eChassis> chassis = prototype->Instantiate(crewed);
  crewed->SetChassis(tRef<eResource>(chassis.Get()));
  auto& lost = dynamic_cast<eChassisTrack&>(*chassis);
  lost.LockDriverPlaces();
  lost.SetGearDirection(false);
  lost.SetCurrentSpeed(lost.GetMaxSpeed());
  // The place exists but nobody sits in it, so the check finds the driver missing. This tank has
  // no broken flag, so the crash has to come from the missing driver.
  lost.OnEvent(eChassisVehicle::EventDriverCheck, 0, 0);
  eRandom generator(11, 0);
  Core::eRandomScope scope(generator);
  lost.Tick();
  ASSERT_TRUE(lost.IsCrashDriving());
  EXPECT_EQ(generator.GetCount(), 3u);
  const uint32_t turns = lost.GetCrashWord() & (eChassisTrack::CrashTurnLeft | eChassisTrack::CrashTurnRight);
  // Exactly one of the two bits may be set; both or neither fails.
  EXPECT_TRUE(turns == eChassisTrack::CrashTurnLeft || turns == eChassisTrack::CrashTurnRight);
  // Five more quanta at full speed keep the crash going. The count stays at 3, so the direction is
  // drawn once and then kept.
  for (int32_t quant = 0; quant < 5; ++quant) {
    lost.SetCurrentSpeed(lost.GetMaxSpeed());
    Step();
    lost.Tick();
  }
  EXPECT_EQ(generator.GetCount(), 3u);
}

// --- Roller and tow -----------------------------------------------------------------------------------------

TEST_F(TrackWorld, TheRollerKeepsToTheGroundThroughItsJoint) {
  eChassisTrack& tank = Tank("", true, Vec3(200, 200, 0), "roller_tank");
  ASSERT_NE(tank.GetRollerBone(), nullptr);
  ASSERT_NE(tank.GetRollerJoint(), nullptr);
  EXPECT_FLOAT_EQ(tank.GetRollerRadius(), 10.0f);
  eRevoluteBone& joint = *tank.GetRollerJoint();
  // The joint's lower limit of -20 degrees, about -0.349 rad. After -0.3 a further step of 0.1
  // would reach -0.4, so the fourth angle is this limit instead.
  const float lower = -20.0f * static_cast<float>(kPi) / 180.0f;
  const struct {
    const char* name;
    float ground;  // the terrain height under the roller
    std::vector<float> angles;
  } cases[] = {
      // The roller stands 30 units above the ground: 0.1 a quant, to the limit.
      {"a gap of 30", 0.0f, {-0.1f, -0.2f, -0.3f, lower, lower}},
      // On the ground: left alone.
      {"no gap", 30.0f, {0.0f, 0.0f}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const int height = static_cast<int>(test.ground);
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40, [&](int, int) { return SceneTests::eNetCell{height, 1, 1}; },
                                            {{1, "ground"}}, {{1, "ground"}}));
    // Confirms that the new net is in force under the roller, so that a wrong angle below points
    // to the chassis and not to the ground.
    ASSERT_NEAR(Scene::GetTerrainHeight(tank.GetRollerBone()->GetWorldMatrix().T), test.ground, 1e-3f);
    // Both cases use the same tank, and their angles count from 0, so the joint is put back after
    // the first one left it at its limit.
    joint.SetValueAndInvalidate(0.0f);
    for (const float angle : test.angles) {
      tank.Tick();
      Step();
      EXPECT_NEAR(joint.GetValue(), angle, 1e-6f);
    }
  }
}

TEST_F(TrackWorld, ATowedTankFollowsTheHookAndBreaksAwayOnlyFromAParentInPhysics) {
  eChassisTrack& tractorChassis = Tank("", false, Vec3(200, 200, 0), "tractor");
  // Kept at once, because the next Tank() call points actor_ at the trailer.
  eActor* tractor = actor_;
  (void)tractorChassis;
  eChassisTrack& towed = Tank("", false, Vec3(80, 200, 0), "towed");
  eActor* trailer = actor_;
  eBone* hook = tractor->GetSkeleton()->FindBone(eTag("hook"));
  eBone* eye = trailer->GetSkeleton()->FindBone(eTag("eye"));
  ASSERT_NE(hook, nullptr);
  ASSERT_NE(eye, nullptr);
  ASSERT_NEAR(hook->GetWorldMatrix().R0.x, -1.0f, 1e-6f);
  // The trailer is the child: the link joins its own eye to the tractor's hook, and the tow's link
  // kind tells the chassis that it is being pulled.
  Entity::eLinkRequest request;
  request.entity = trailer;
  request.parentBone = hook;
  request.ownBone = eye;
  request.kind = eChassisTrack::kTowLinkKind;
  Entity::eLinker::Link(request);
  ASSERT_EQ(trailer->GetLinker().GetParent(), tractor);
  ASSERT_EQ(trailer->GetLinker().GetLinkKind(), eChassisTrack::kTowLinkKind);
  // The trailer stands in line facing away, its eye at the hook, 60 units
  // behind its centre: a tow pulls it rear first.
  trailer->GetTransform() = Mat34::Identity;
  // R0 and R1 are both turned round, a half turn about z. The eye, 60 units behind the centre at x
  // = 80, then lies at 140, just where the hook of the tractor at 200 is.
  trailer->GetTransform().R0 = Vec3(-1.0f, 0.0f, 0.0f);
  trailer->GetTransform().R1 = Vec3(0.0f, -1.0f, 0.0f);
  trailer->GetTransform().T = Vec3(80.0f, 200.0f, 0.0f);
  trailer->NotifyTransform();
  // The chassis keeps its heading apart from the actor's matrix, so both are set to agree before
  // the first tow.
  towed.SetHeading(Vec2(-1.0f, 0.0f));

  // The tractor drives off at an angle: the trailer keeps its distance to
  // the hook and stays within 45 degrees of the hook's axis.
  const struct {
    const char* name;
    Vec3 tractorAt;
    float yaw;  // the tractor's heading
  } moves[] = {
      {"straight on", Vec3(220.0f, 200.0f, 0.0f), 0.0f},
      {"turned a little", Vec3(240.0f, 205.0f, 0.0f), 0.3f},
      {"turned hard", Vec3(250.0f, 220.0f, 0.0f), 1.4f},
  };
  // The moves build on each other: each starts from where the last one left the trailer. The last
  // turns the hook's axis to 1.4 rad, about 80 degrees, so the limit of 45 degrees comes into
  // play.
  for (const auto& move : moves) {
    SCOPED_TRACE(move.name);
    Mat34& world = tractor->GetTransform();
    world = Mat34::Identity;
    world.R0 = Vec3(std::cos(move.yaw), std::sin(move.yaw), 0.0f);
    world.R1 = Vec3(-std::sin(move.yaw), std::cos(move.yaw), 0.0f);
    world.T = move.tractorAt;
    tractor->NotifyTransform();
    // Read after the tractor has been told of its new place, so these are the values that the
    // trailer's Tick must follow.
    const Vec3 b = hook->GetWorldMatrix().T;
    const Vec3 axis = hook->GetWorldMatrix().R0;
    towed.Tick();
    const Vec3& at = trailer->GetPosition();
    const float reach = std::hypot(at.x - b.x, at.y - b.y);
    EXPECT_NEAR(reach, 60.0f, 1e-2f);
    // The cosine of the angle between the hook's axis and the line from the hook to the trailer.
    // It must not fall below cos 45 degrees, about 0.707.
    const float cosine = ((at.x - b.x) * axis.x + (at.y - b.y) * axis.y) / reach;
    EXPECT_GE(cosine, std::cos(0.7853982f) - 1e-4f);
    const Vec2& h = towed.GetHeading();
    // The heading points from the hook toward the trailer's centre, so the trailer still faces
    // away from the tractor that pulls it.
    EXPECT_NEAR(h.x * (at.x - b.x) / reach + h.y * (at.y - b.y) / reach, 1.0f, 1e-4f);
  }
  // Nothing moves when neither hook did.
  const Vec3 kept = trailer->GetPosition();
  // The trailer is shifted without a notification, while the tractor stays put. If the tow were
  // solved in every quant, the trailer would be pulled back to its distance; it must keep the 5
  // units instead.
  trailer->GetTransform().T.x += 5.0f;
  towed.Tick();
  EXPECT_FLOAT_EQ(trailer->GetPosition().x, kept.x + 5.0f);
  trailer->GetTransform().T.x -= 5.0f;

  // A parent in physics: the link holds at 1.49 m between the bones and
  // breaks at 1.5 m.
  tractor->SetFlag(eGameEntity::FlagSimulated, true);
  // The gap that holds comes first, since a broken link is not made again here.
  for (const float gap : {29.8f, 30.0f}) {
    SCOPED_TRACE(gap);
    // In line along x: the eye at x = 160, the hook `gap` ahead of it.
    Mat34& world = tractor->GetTransform();
    world = Mat34::Identity;
    world.T = Vec3(220.0f + gap, 200.0f, 0.0f);
    tractor->NotifyTransform();
    trailer->GetTransform().T = Vec3(100.0f, 200.0f, 0.0f);
    trailer->NotifyTransform();
    ASSERT_NEAR(hook->GetWorldMatrix().T.x - eye->GetWorldMatrix().T.x, gap, 1e-4f);
    towed.Tick();
    EXPECT_EQ(trailer->GetLinker().GetParent() == tractor, gap < 29.9f);
  }
  tractor->SetFlag(eGameEntity::FlagSimulated, false);
}

// --- The sample tank ---------------------------------------------------------------------------------------

// The sample folder's tank as shipped, with its models: the tracked chassis with its bones and
// its fuel, which the actor's properties list under "chassis".
TEST_F(TrackWorld, TheSampleTankDrivesOnTracksWithItsSupportsRollerAndFuel) {
  // The test needs KESTRAND_SOURCE_DIR in its environment, because a string cannot be built from a
  // null pointer. Files are read as binary to keep the model and texture bytes unchanged. EXPECT
  // is used because ASSERT cannot leave a function that returns a value.
  const auto shipped = [](const std::string& name) {
    std::ifstream in(std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data/resource/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(in) << name;
    return bytes.str();
  };
  for (const char* model : {"entity/sample/unit_tank.ply", "entity/sample/unit_tank_hull.ply", "texture/sample/steel.tga"}) {
    Write(model, shipped(model));
  }
  const std::string text = shipped("entity/sample/unit_tank.def");
  // As the recording actor: this binary links no class named "actor".
  std::string description = text;
  // Its hull's material and its gun belong to the game data this folder
  // lacks.
  for (const std::string& away : {std::string(" {Material \"steel\"}"),
                                   std::string("{Extender \"weaponry\" {Place \"gun\" {Weapon \"tank_gun\"}}}")}) {
    const size_t found = description.find(away);
    // Stops at once if the shipped text no longer holds the piece to cut, instead of failing later
    // in the spawn for a less obvious reason.
    ASSERT_NE(found, std::string::npos) << away;
    description.erase(found, away.size());
  }
  // Searching backward from position 0 tests for a prefix. The replacement below relies on it, as
  // it overwrites the first six characters, "{actor".
  ASSERT_EQ(description.rfind("{actor", 0), 0u) << description;
  description.replace(0, 6, std::string("{") + ChassisTests::kActorClass);
  Write("entity/unit_tank.def", description);
  Describe();
  // Captures warnings and errors from before the spawn, so a failed spawn can print what was
  // reported.
  const CoreTests::eConsoleLines said({"con_warnings", "con_errors"});
  // This reference keeps the tank alive to the end of the test; the pointers below are borrowed
  // from it.
  const tRef<eEntity> spawned = Entity::eSpawn().SetName("unit_tank").SetPosition(Vec3(200, 200, 0)).Spawn();
  auto* tank = dynamic_cast<eActor*>(spawned.Get());
  ASSERT_NE(tank, nullptr) << testing::PrintToString(said.Lines());
  const auto* chassis = eChassisTrack::From(tank->GetChassis());
  ASSERT_NE(chassis, nullptr);
  EXPECT_EQ(chassis->GetKind(), eChassis::KindTrack);
  EXPECT_EQ(chassis->GetSupportPoints().size(), 4u);
  EXPECT_NE(chassis->GetRollerBone(), nullptr);
  EXPECT_NE(chassis->GetRollerJoint(), nullptr);
  EXPECT_FLOAT_EQ(chassis->GetRollerRadius(), 8.0f);
  // The tank lists no driver places, so it can move without a crew, as the last check of this
  // group confirms.
  EXPECT_TRUE(chassis->GetDriverPlaces().places.empty());
  EXPECT_EQ(chassis->GetFuelBag().kinds.size(), 1u);
  EXPECT_FLOAT_EQ(chassis->GetFuelBag().volume, 300.0f);
  EXPECT_FLOAT_EQ(chassis->GetFuelBag().remain, 120.0f);
  EXPECT_TRUE(chassis->CanMove());

  // Its properties: "fuel" in the group "chassis", reading the remain.
  DDA::eListing listing;
  {
    // DDA_Handle takes no argument, so the request has to exist while it runs. The inner scope
    // ends the request right after the call, and the entries stay in the outer listing.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
    request.listing = &listing;
    tank->DDA_Handle();
  }
  std::vector<std::string> paths;
  for (const DDA::eListEntry& entry : listing) paths.push_back(entry.path.ToString());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "chassis/fuel"), paths.end()) << testing::PrintToString(paths);

  // On ground tilted toward +x its four supports tilt it with the ground.
  SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                      SceneTests::NetFile(40, 40, [](int x, int) { return SceneTests::eNetCell{x, 1, 1}; },
                                          {{1, "ground"}}, {{1, "ground"}}));
  Mat34 placed;
  const Vec3 at(200.0f, 200.0f, 0.0f);
  const Vec3 east(1.0f, 0.0f, 0.0f);
  // Writes the pose into a matrix of the test's own. The point is given at height 0, so the result
  // shows the ground's height and not the input's.
  eChassisTrack::From(tank->GetChassis())->PlaceOnGround(placed, &at, &east);
  // The ground rises by 0.1 units for each unit of x, which gives 20 at x = 200.
  EXPECT_NEAR(placed.T.z, 20.0f, 1e-3f);
  // The up axis of a slope of 0.1 is (-0.1, 0, 1) divided by its length, the root of 1.01, so x is
  // about -0.0995: it leans back from the rise.
  EXPECT_NEAR(placed.R2.x, -0.1f / std::sqrt(1.01f), 1e-4f);
}

// --- Saved state ----------------------------------------------------------------------------------------------

TEST_F(TrackWorld, APivotingTankSavesLoadsAndSavesTheSameBytes) {
  eChassisTrack& tank = Tank("{FuelBag {Fuel \"diesel\"} {Volume 300} {Remain 120}}");
  tank.SetCommandBits(eChassis::CommandDirect | eChassis::CommandLeft);
  // Ten quanta of the left key leave the tank in the middle of its spin-up, so there is a turn
  // speed to save.
  for (int32_t quant = 0; quant < 10; ++quant) tank.Tick();
  ASSERT_NE(tank.GetCurrentTurnSpeed(), 0.0f);
  // Differs from the 120 of the items, so the value can be told apart from the described one after
  // loading.
  tank.GetFuelBag().SetRemain(100.0f);
  const uint32_t inPlay = Entity::eSceneCalls::kSaveInstanceState;
  const std::string first = Written(tank, nullptr, inPlay);
  EXPECT_NE(first.find("CurrentTurnSpeed"), std::string::npos) << first;
  EXPECT_NE(first.find("Remain"), std::string::npos) << first;
  tRef<eChassis> loaded = Actor::CreateChassisByName("track");
  // The loaded tank gets its fuel kind and volume from the description but no remain, so the 100
  // below must come from the saved text.
  ReadInto(*loaded, "{FuelBag {Fuel \"diesel\"} {Volume 300}} " + first);
  auto& again = dynamic_cast<eChassisTrack&>(*loaded);
  EXPECT_FLOAT_EQ(again.GetCurrentTurnSpeed(), tank.GetCurrentTurnSpeed());
  EXPECT_FLOAT_EQ(again.GetFuelBag().remain, 100.0f);
  // Saving again must give the same text, which also covers values that the checks above do not
  // name.
  EXPECT_EQ(Written(again, nullptr, inPlay), first);
  // Outside play the running state stays out.
  EXPECT_EQ(Written(tank).find("CurrentTurnSpeed"), std::string::npos);
}

}  // namespace
}  // namespace TrackTests
