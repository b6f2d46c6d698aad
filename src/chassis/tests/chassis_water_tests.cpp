// The water chassis: its kind and block, floating level at the water line,
// sinking to a new water line, steps refused on land and pushed off the
// shore, the exit watch of an amphibian, the free-place answer, path costs
// and path creation, and the bubbles on "fx_bulb" bones in physics.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/car_path_builder.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_water.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/volume_record.h"
#include "math/mat34.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/path_metrics.h"
#include "pather/trajectory.h"
#include "pather/two_point_candidates.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"
#include "view/view.h"

namespace {

using Actor::eChassis;
using Actor::eChassisWater;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;

// The water level of the tests' ground, and a point far out on its lake
// (ground at -30) and one on dry land.
constexpr float kLevel = -10.0f;
constexpr float kLakeY = 200.0f;

// A boat: a hull volume at either end (the only ground-contact volumes;
// the bow's reaches deeper),
// four floating volumes, and bubble bones 0.9 m and 1.1 m under the deck
// and one 1.5 m above it.
constexpr const char* kBoatBody = R"({Props "vehicle"} {Mass 1000}
  {Skeleton {Bone "body"
    {Bone "fx_bulb_near" {Position 20 0 -18}}
    {Bone "FX_Bulb_deep" {Position -20 0 -22}}
    {Bone "fx_bulb_mast" {Position 0 0 30}}}}
  {Volume "bow" {Bone "body"} {Box 10 10 16} {Position 40 0 -10} {able clear {contact_ground}}}
  {Volume "stern" {Bone "body"} {Box 10 10 10} {Position -40 0 -5} {able clear {contact_ground}}}
  {Volume "float_fl" {Bone "body"} {Box 10 6 4} {Position 15 6 0} {able clear {float}}}
  {Volume "float_fr" {Bone "body"} {Box 10 6 4} {Position 15 -6 0} {able clear {float}}}
  {Volume "float_bl" {Bone "body"} {Box 10 6 2} {Position -15 6 0} {able clear {float}}}
  {Volume "float_br" {Bone "body"} {Box 10 6 2} {Position -15 -6 0} {able clear {float}}})";

// Fixture for the water tests. Lengths in descriptions and in the "chassis/waterline" value are
// metres, while the getters and positions use units, 20 to the metre, so a water line of 0.5 reads
// back as 10.
class WaterWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    // The ground is made after the base fixture is up and dropped before it goes down, so it lives
    // wholly inside the base world's lifetime.
    ground_ = std::make_unique<eGround>();
    // A quant of 20 ms matches the default of Step(), so one Step() moves the clock by one quant.
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("boat", kBoatBody);
    // The amphibian shares the boat's body text, so its hull points are the same and the shore
    // test's positions work for both. The terrain switches leave one chassis for water and one for
    // everything else.
    DescribeActor("amphibian", std::string(kBoatBody) +
                                   R"( {Chassis "wheel" {Switch {Terrain not "water"} {ExitFromWater}}}
                                       {Chassis "water" {Switch {Terrain "water"}}})");
    Describe();
  }
  void TearDown() override {
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // The typed reference has to hold the chassis by itself, because the one returned by
  // CreateChassisByName goes away when this function ends.
  static tRef<eChassisWater> ReadWater(const std::string& items) {
    tRef<eChassis> made = Actor::CreateChassisByName("water");
    tRef<eChassisWater> water(eChassisWater::From(made.Get()));
    ReadInto(*water, items);
    return water;
  }

  // A boat at the point facing the heading, its chassis read from the
  // items, without driver places, placed on the water.
  eChassisWater& Boat(const Vec3& at, const std::string& items = "", const Vec2& heading = Vec2(1, 0)) {
    // The chassis is put on the actor by hand: a prototype is read from the items and instantiated
    // for this actor. The returned reference stays good after the local tRef is gone because the
    // actor was given the chassis.
    eActor* actor = SpawnActor("boat", at);
    const tRef<eChassisWater> prototype = ReadWater(items);
    tRef<eChassis> chassis = prototype->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    auto& boat = dynamic_cast<eChassisWater&>(*chassis);
    // The existing crew request is taken and just its places are emptied, so its other settings
    // stay as they were and the boat can move without a driver.
    Entity::ePlacer::eCrewRequest none = boat.GetDriverPlaces();
    none.places.clear();
    boat.SetDriverGroup(none);
    boat.SetHeading(heading);
    const Vec3 direction(heading.x, heading.y, 0.0f);
    // The placement writes straight into the actor's transform, so NotifyTransform must follow
    // before anything reads the world matrix. The height comes from the water line, not from the
    // point: callers pass z = 0 and the boat ends at the level or below it.
    boat.PlaceOnGround(actor->GetTransform(), &at, &direction);
    actor->NotifyTransform();
    actor_ = actor;
    return boat;
  }

  // Moves the clock without ticking a chassis; a test that wants a full quant calls Tick() as
  // well.
  static void Step(int32_t ms = 20) {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + ms);
  }
  // Sets the target water line through the property path, in metres. The result tells whether the
  // path took the call, not whether the value was used: a NaN also returns true and leaves the
  // line as it was.
  static bool SetWaterLine(eActor& actor, float metres) {
    DDA::eValue value;
    value.Set<float>(metres);
    return DDA::Set(actor, DDA::ePath("chassis/waterline"), value, &typeid(float));
  }
  // The buffer holds its points back to front, so a route given as start, target is stored as
  // target, start.
  static Pather::ePathBuffer Buffer(const std::vector<Vec3>& points) {
    Pather::ePathBuffer buffer;
    buffer.points.assign(points.rbegin(), points.rend());
    return buffer;
  }

  std::unique_ptr<eGround> ground_;
  // The actor of the latest Boat() call, not owned here. A test that calls Boat() in a loop sees
  // it replaced on each pass, and the amphibian test leaves it null because it spawns its own.
  eActor* actor_ = nullptr;
};

// --- The kind and its block ---------------------------------------------------------------------------

TEST_F(WaterWorld, TheWaterKindReadsItsLinesAndWritesWhatDiffers) {
  // The capital letter is deliberate input: the lookup ignores case, while the tag below still
  // reads "water".
  const tRef<eChassis> made = Actor::CreateChassisByName("Water");
  ASSERT_TRUE(eChassisWater::From(made.Get()));
  EXPECT_EQ(made->GetKind(), eChassis::KindWater);
  EXPECT_EQ(made->GetKindTag().GetText(), "water");
  EXPECT_TRUE(Actor::ChassisCalls().isVehicle(made.Get()));
  const auto* fresh = eChassisWater::From(made.Get());
  EXPECT_FLOAT_EQ(fresh->GetSinkSpeed(), 0.01f);
  EXPECT_EQ(fresh->GetWaterLine(), 0.0f);

  struct eCase {
    const char* items;
    float waterLine;
    float current;
    float sink;
    const char* written;
  };
  // Items are in metres and the expected numbers in units: 0.5 gives 10 and 0.25 gives 5.
  // SinkSpeed 1 gives 0.02 units per quant, so the default of 0.01 stands for 0.5. The last case
  // gives a current line of 2e-8 units, too close to the water line of 0 to count as different, so
  // nothing is written for it.
  const eCase cases[] = {
      {"", 0.0f, 0.0f, 0.01f, ""},
      // Without CurWaterLine the current line starts at the water line.
      {"{WaterLine 0.5} {SinkSpeed 1}", 10.0f, 10.0f, 0.02f, "{WaterLine 0.5} {SinkSpeed 1}"},
      {"{WaterLine 0.5} {CurWaterLine 0.25}", 10.0f, 5.0f, 0.01f, "{WaterLine 0.5} {CurWaterLine 0.25}"},
      {"{CurWaterLine 0.000000001}", 0.0f, 0.00000002f, 0.01f, ""},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.items);
    const tRef<eChassisWater> water = ReadWater(c.items);
    EXPECT_FLOAT_EQ(water->GetWaterLine(), c.waterLine);
    EXPECT_FLOAT_EQ(water->GetCurrentWaterLine(), c.current);
    EXPECT_FLOAT_EQ(water->GetSinkSpeed(), c.sink);
    const std::string text = Written(*water);
    for (const char* key : {"WaterLine", "CurWaterLine", "SinkSpeed"}) {
      // Just the presence of a key is compared, not its number. The leading brace matters: without
      // it "WaterLine " would also be found inside "CurWaterLine ".
      EXPECT_EQ(text.find(std::string("{") + key + " ") != std::string::npos,
                std::string(c.written).find(std::string("{") + key + " ") != std::string::npos)
          << key << " in " << text;
    }
    const tRef<eChassisWater> again = ReadWater(text);
    EXPECT_FLOAT_EQ(again->GetWaterLine(), water->GetWaterLine());
    // Near rather than float-equal, because the 2e-8 of the last case is not written and comes
    // back as exactly 0.
    EXPECT_NEAR(again->GetCurrentWaterLine(), water->GetCurrentWaterLine(), 0.00001f);
    EXPECT_FLOAT_EQ(again->GetSinkSpeed(), water->GetSinkSpeed());
  }

  // A copy starts at the description's water line whatever its current one.
  const tRef<eChassisWater> prototype = ReadWater("{WaterLine 0.5} {CurWaterLine 0.25}");
  const tRef<eChassis> copy = prototype->CreateNew();
  copy->CopyFrom(*prototype, 0);
  EXPECT_FLOAT_EQ(eChassisWater::From(copy.Get())->GetCurrentWaterLine(), 10.0f);

  // A saved number past the float range is warned about and changes
  // nothing.
  const CoreTests::eWarnings warnings;
  // 1e39 is beyond the largest float (about 3.4e38). The current line therefore stays where
  // WaterLine put it, at 10.
  const tRef<eChassisWater> bad = ReadWater("{WaterLine 0.5} {CurWaterLine 1e39}");
  EXPECT_EQ(warnings.Count("CurWaterLine is not a number"), 1u);
  EXPECT_FLOAT_EQ(bad->GetCurrentWaterLine(), 10.0f);
  const tRef<eChassisWater> badLine = ReadWater("{WaterLine 0.5} {WaterLine -1e39}");
  // The colon and space before the name keep this count from matching a warning about
  // CurWaterLine.
  EXPECT_EQ(warnings.Count(": WaterLine is not a number"), 1u);
  EXPECT_FLOAT_EQ(badLine->GetWaterLine(), 10.0f);
}

// --- Floating and sinking -------------------------------------------------------------------------------

TEST_F(WaterWorld, ABoatFloatsLevelAtTheWaterLineAndSinksToANewOneAtItsSinkSpeed) {
  // 0.25 m is 5 units, so the boat should lie at -10 - 5 = -15 although it was placed with z = 0.
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0), "{WaterLine 0.25}");
  const Mat34& m = actor_->GetWorldMatrix();
  EXPECT_FLOAT_EQ(m.T.z, kLevel - 5.0f);
  EXPECT_FLOAT_EQ(m.R2.z, 1.0f);
  EXPECT_FLOAT_EQ(m.R0.x, 1.0f);

  // A tilted direction still gives a level boat.
  Mat34 placed;
  // A unit vector pointing steeply up. Its horizontal part (0.6, 0) is scaled back to length 1,
  // which gives the forward axis (1, 0, 0); the z of 55 in the point below is ignored.
  const Vec3 tilted(0.6f, 0.0f, 0.8f);
  const Vec3 at(340, 210, 55);
  boat.PlaceOnGround(placed, &at, &tilted);
  EXPECT_FLOAT_EQ(placed.R0.x, 1.0f);
  EXPECT_EQ(placed.R0.z, 0.0f);
  EXPECT_EQ(placed.R2.z, 1.0f);
  EXPECT_FLOAT_EQ(placed.R1.y, 1.0f) << "the side axis points left";
  EXPECT_FLOAT_EQ(placed.T.z, kLevel - 5.0f);
  const Vec3 straightUp(0.0f, 0.0f, 1.0f);
  boat.PlaceOnGround(placed, &at, &straightUp);
  EXPECT_FLOAT_EQ(placed.R0.x, 1.0f) << "no heading left: the world x axis";

  // Settled: no motion at speed 0, and the sinking step does not place it.
  EXPECT_FALSE(boat.IsMoving());
  // The height is changed behind the chassis' back. If a settled boat still wrote its position,
  // the tick would pull it back to -15 and the 3 would be lost.
  actor_->GetTransform().T.z = 3.0f;
  boat.Tick();
  EXPECT_EQ(actor_->GetPosition().z, 3.0f);
  actor_->GetTransform().T.z = kLevel - 5.0f;

  // 0.1 m deeper: 0.01 units per quant for 200 quanta.
  ASSERT_TRUE(SetWaterLine(*actor_, 0.35f));
  // The target jumps to 0.35 * 20 = 7 at once, while the current line is still 5 and follows in
  // the ticks below.
  EXPECT_FLOAT_EQ(boat.GetWaterLine(), 7.0f);
  DDA::eValue shown;
  ASSERT_TRUE(DDA::Get(*actor_, DDA::ePath("chassis/waterline"), shown, &typeid(float)));
  float metres = 0.0f;
  ASSERT_TRUE(shown.Get(metres));
  EXPECT_FLOAT_EQ(metres, 0.35f);
  // The reference runs in double from 5 to 7 in steps of 0.01, so 200 quanta cover it exactly. The
  // tolerance of 1e-4 leaves room for the rounding of 200 float additions in the chassis.
  double reference = 5.0;
  for (int quant = 1; quant <= 200; ++quant) {
    // Asked before the tick, so it must hold in quant 200 as well, when about 0.01 is still left
    // to sink.
    EXPECT_TRUE(boat.IsMoving()) << quant;
    boat.Tick();
    reference = std::min(reference + 0.01, 7.0);
    ASSERT_NEAR(boat.GetCurrentWaterLine(), reference, 1e-4) << quant;
    ASSERT_FLOAT_EQ(actor_->GetPosition().z, kLevel - boat.GetCurrentWaterLine()) << quant;
    Step();
  }
  EXPECT_NEAR(boat.GetCurrentWaterLine(), 7.0f, 1e-4f);
  // After 200 float additions the line may be a hair away from 7. One more tick closes the gap,
  // after which the value is the target itself and the boat counts as still.
  boat.Tick();
  EXPECT_FALSE(boat.IsMoving()) << "arrived within 0.00001";
  EXPECT_FLOAT_EQ(boat.GetCurrentWaterLine(), 7.0f);

  // A value that is no number is warned about and changes nothing.
  const CoreTests::eWarnings warnings;
  EXPECT_TRUE(SetWaterLine(*actor_, std::nanf("")));
  EXPECT_EQ(warnings.Count("waterline is not a number"), 1u);
  EXPECT_FLOAT_EQ(boat.GetWaterLine(), 7.0f);
  EXPECT_TRUE(std::isfinite(actor_->GetPosition().z));
}

// --- Steps over water ---------------------------------------------------------------------------------------

TEST_F(WaterWorld, AStepOntoLandIsRefusedAndTheNextMoveFailsOnce) {
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0), "", Vec2(-1, 0));
  const Vec3 before = actor_->GetPosition();
  // The terrain under the new point decides, also exactly at the edge.
  struct eCase {
    float x;
    bool moves;
  };
  const eCase cases[] = {{280.0f, false}, {299.99f, false}, {300.0f, true}, {340.0f, true}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.x);
    // Steps that are taken move the actor, so each case starts again from the same point;
    // otherwise the comparison with the old x would mean nothing.
    actor_->GetTransform().T = before;
    boat.MoveTo(Vec3(c.x, kLakeY, 0), Vec2(-1, 0), 1.0f);
    EXPECT_EQ(actor_->GetPosition().x != before.x, c.moves);
    EXPECT_EQ(boat.IsRefusingNextMove(), !c.moves);
    if (c.moves) continue;
    const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
    // This call uses up the refusal, which also leaves the flag clear for the next case.
    EXPECT_EQ(boat.OrderMove(*order, eChassis::RequestContinue), eChassis::ResultCannot);
    EXPECT_FALSE(boat.IsRefusingNextMove()) << "once";
  }
}

// The push of the shore as the rules give it, worked out here from the
// hull points: each one placed by the step that lies under ground adds the
// horizontal difference from itself to where the trace from the new
// position meets the ground.
Vec2 ReferencePush(eActor& owner, const Vec3& target, const Vec2& heading, bool& touched) {
  // The pose the step should give: forward along the heading, the side axis a quarter turn to its
  // left, upright, with its origin at the water level. It therefore fits boats with a water line
  // of 0.
  Mat34 placed;
  placed.R0 = Vec3(heading.x, heading.y, 0.0f);
  placed.R1 = Vec3(-heading.y, heading.x, 0.0f);
  placed.R2 = Vec3(0.0f, 0.0f, 1.0f);
  placed.T = Vec3(target.x, target.y, kLevel);
  std::vector<eBodySimulator::eSamplePoint> hull;
  // Just the volumes with ground contact give points, here the bow and the stern; the floats do
  // not take part.
  eBodySimulator::CollectPoints(owner, Physics::eVolumeRecord::kContactGround, hull);
  double px = 0.0;
  double py = 0.0;
  touched = false;
  for (const eBodySimulator::eSamplePoint& sample : hull) {
    Vec3 local;
    // The samples are in world space at the owner's present pose, so they go back to local space
    // and then into the new pose. For this reason the function has to run before the step it
    // predicts.
    InverseTransformPoint(local, owner.GetWorldMatrix(), sample.point);
    Vec3 point;
    TransformPoint(point, local, placed);
    // A point exactly on the ground does not count as touching; it has to be below it.
    if (!(Scene::GetTerrainHeight(point) > point.z)) continue;
    touched = true;
    Vec3 hit;
    // The trace runs from the boat's origin out to the buried point, so the hit lies nearer to the
    // boat and the difference points back toward it. The differences are summed, not averaged.
    if (Scene::GetCurrentTerritory()->TraceSegment(placed.T, point, &hit)) {
      px += hit.x - point.x;
      py += hit.y - point.y;
    }
  }
  return Vec2(static_cast<float>(px), static_cast<float>(py));
}

// The bow reaches past the shore line and goes under ground: the push
// points back out to the lake. The velocity is turned from the push's
// direction by the case's angle, so that c is its cosine.
TEST_F(WaterWorld, TheShorePushesABoatOffByItsTouchAndStopsItHeadOn) {
  struct eCase {
    const char* name;
    float angle;  // degrees from the push; < -999: no velocity
    bool direct;
    float speed;
    bool moves;
    float push;
  };
  // With the velocity mostly along the push (c of 0.6 or 1) the boat is shifted by 0.1. At c =
  // 0.34, or against the shore under direct control, the limit is 1.5 times the current speed: 1.5
  // * 0.02 = 0.03. Against the shore without direct control the step is refused.
  const eCase cases[] = {
      {"backing away from the shore (c = 1)", 0.0f, false, 0.05f, true, 0.1f},
      {"c = 0.6: a nudge", 53.13f, false, 0.05f, true, 0.1f},
      {"still (c = 0): no push", -1000.0f, false, 0.0f, true, 0.0f},
      {"along the shore (c = 0.34): at most 1.5 x speed", 70.0f, false, 0.02f, true, 0.03f},
      {"head-on", 180.0f, false, 0.05f, false, 0.0f},
      {"into it at an angle (c = -0.34)", 110.0f, false, 0.05f, false, 0.0f},
      {"head-on under direct control", 180.0f, true, 0.02f, true, 0.03f},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new boat for each case, so neither a refusal nor a velocity carries over from the one
    // before.
    eChassisWater& boat = Boat(Vec3(349, kLakeY, 0), "", Vec2(-1, 0));
    const Vec3 target(340, kLakeY, 0);
    bool touched = false;
    const Vec2 push = ReferencePush(*actor_, target, Vec2(-1, 0), touched);
    ASSERT_TRUE(touched);
    const float length = std::sqrt(push.x * push.x + push.y * push.y);
    // Longer than the largest expected shift of 0.1, so the cases measure the limits and not the
    // raw push. It also keeps the division below away from zero.
    ASSERT_GT(length, 0.1f);
    ASSERT_GT(push.x, 0.0f) << "out to the lake";
    const Vec2 away(push.x / length, push.y / length);
    Vec3 velocity(0, 0, 0);
    if (c.angle > -999.0f) {
      const float a = c.angle * 3.14159265f / 180.0f;
      // The velocity has length 0.05 in every case that has one, while the current speed is set
      // apart from it. The cases at speed 0.02 thus show that the limit follows the current speed:
      // the velocity's length would give 0.075 instead of 0.03.
      velocity = Vec3((away.x * std::cos(a) - away.y * std::sin(a)) * 0.05f,
                      (away.x * std::sin(a) + away.y * std::cos(a)) * 0.05f, 0.0f);
    }
    boat.SetVelocity(velocity);
    boat.SetCurrentSpeed(c.speed);
    boat.SetCommandBits(c.direct ? eChassis::CommandDirect : 0);
    boat.MoveTo(target, Vec2(-1, 0), 9.0f);
    const Vec3& at = actor_->GetPosition();
    if (!c.moves) {
      EXPECT_EQ(at.x, 349.0f);
      EXPECT_TRUE(boat.IsRefusingNextMove());
      continue;
    }
    EXPECT_FALSE(boat.IsRefusingNextMove());
    // What is left after taking off the target is the push alone. Neighbouring floats near 340 are
    // about 3e-5 apart, so the tolerance allows little more than one such step.
    EXPECT_NEAR(at.x - target.x, away.x * c.push, 4e-5f);
    EXPECT_NEAR(at.y - target.y, away.y * c.push, 4e-5f);
    EXPECT_FLOAT_EQ(at.z, kLevel);
  }
  // Away from the shore nothing touches: the step is taken as it is.
  eChassisWater& boat = Boat(Vec3(360, kLakeY, 0), "", Vec2(1, 0));
  boat.SetVelocity(Vec3(0.05f, 0, 0));
  boat.MoveTo(Vec3(369, kLakeY, 0), Vec2(1, 0), 9.0f);
  EXPECT_EQ(actor_->GetPosition().x, 369.0f);
  EXPECT_EQ(actor_->GetPosition().y, kLakeY);
}

// Spawned as a whole entity instead of through Boat(), because the handover needs the chassis
// manager and both described chassis. The boat runs west from 349 to 340 as in the shore test; the
// refused step starts the exit watch and the wheels take over.
TEST_F(WaterWorld, AnAmphibianRunningIntoTheShoreHandsOverToItsWheels) {
  tRef<eEntity> spawned = Entity::eSpawn().SetName("amphibian").SetPosition(Vec3(349, kLakeY, 0)).Spawn();
  auto* actor = dynamic_cast<eActor*>(spawned.Get());
  ASSERT_TRUE(actor);
  Actor::eChassisManager* manager = Actor::GetChassisManager(actor);
  ASSERT_TRUE(manager);
  auto* boat = eChassisWater::From(actor->GetChassis());
  ASSERT_TRUE(boat) << "the terrain chose the water chassis";
  boat->SetHeading(Vec2(-1, 0));
  const Vec3 at(349, kLakeY, 0);
  const Vec3 west(-1, 0, 0);
  boat->PlaceOnGround(actor->GetTransform(), &at, &west);
  actor->NotifyTransform();
  bool touched = false;
  const Vec2 push = ReferencePush(*actor, Vec3(340, kLakeY, 0), Vec2(-1, 0), touched);
  ASSERT_TRUE(touched);
  ASSERT_GT(push.x, 0.0f);
  boat->SetVelocity(Vec3(-0.05f, 0, 0));
  boat->MoveTo(Vec3(340, kLakeY, 0), Vec2(-1, 0), 9.0f);
  // Asked through the pointer taken before the move, since the actor's current chassis is the
  // wheeled one by now.
  EXPECT_TRUE(boat->IsRefusingNextMove()) << "without direct control the boat stops";
  EXPECT_TRUE(manager->IsWatchingExit());
  EXPECT_TRUE(Actor::eChassisWheel::From(actor->GetChassis()) && !eChassisWater::From(actor->GetChassis()))
      << "the land chassis took over";
}

// The depth here is 20 units, or 1 m, and the keel must be strictly less: 1.0 m gives 20 and is
// refused, 0.99 m gives 19.8 and fits. No tick runs between the changes, so the answer follows the
// target water line and not the current one.
TEST_F(WaterWorld, OnlyWaterDeeperThanTheKeelTakesTheBoat) {
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0), "{WaterLine 0.5}");
  // The lake's ground lies 20 units below the level: a 0.5 m keel fits, a
  // 1 m keel touches it and does not.
  EXPECT_TRUE(Entity::ActorCalls().acceptsPoint(actor_, Vec3(350, 100, 0)));
  EXPECT_FALSE(Entity::ActorCalls().acceptsPoint(actor_, Vec3(200, 100, 0))) << "land";
  EXPECT_TRUE(Entity::ActorCalls().refusesFalldown(actor_)) << "swimming";
  ASSERT_TRUE(SetWaterLine(*actor_, 1.0f));
  EXPECT_FALSE(boat.IsPlaceAllowed(Vec3(350, 100, 0)));
  ASSERT_TRUE(SetWaterLine(*actor_, 0.99f));
  EXPECT_TRUE(boat.IsPlaceAllowed(Vec3(350, 100, 0)));
  // Set last, because a broken boat would change the answers above.
  boat.SetFlag(eChassis::FlagBroken, true);
  EXPECT_FALSE(boat.IsSwimming()) << "a broken boat does not swim";
  EXPECT_FALSE(boat.CheckSlopePhysics());
}

// --- Paths -------------------------------------------------------------------------------------------------------

TEST_F(WaterWorld, PathsCostTheirReverseMostAndKinkedOnesAreRejected) {
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0));
  struct eCase {
    const char* name;
    float forward;
    float reverse;
    int32_t changes;
    float turning;
    float cost;
  };
  // 200 units are 10 m. The numbers fit 0.15 a metre forward, 0.35 a metre in reverse and 1 for a
  // change of direction: 1.5 + 3.5 + 1 = 6. A negative cost means the path is rejected.
  const eCase cases[] = {
      {"10 m in reverse", 0.0f, 200.0f, 0, 0.0f, 3.5f},
      {"10 m forward", 200.0f, 0.0f, 0, 0.0f, 1.5f},
      {"both and a change", 200.0f, 200.0f, 1, 0.0f, 6.0f},
      {"kinked", 200.0f, 0.0f, 0, 0.1f, -1.0f},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    Locomotion::ePathMetrics metrics;
    metrics.forwardLength = c.forward;
    metrics.reverseLength = c.reverse;
    metrics.directionChanges = c.changes;
    metrics.turning = c.turning;
    EXPECT_FLOAT_EQ(boat.PathCost(metrics), c.cost);
  }
}

// Both ways out of CreateLocomotionPath are run on the same two points: with every candidate
// rejected the result must equal what the car path builder makes, and otherwise it must be the
// cheapest candidate.
TEST_F(WaterWorld, TwoPointsWithoutAnAdmissibleCandidateFallBackToTheCarPathBuilder) {
  // A boat that rejects every candidate, and one that takes them.
  class eRejecting : public eChassisWater {
   public:
    float PathCost(const Locomotion::ePathMetrics&) const override { return -1.0f; }
  };
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0));
  const tRef<eRejecting> rejecting(new eRejecting(), kAdoptRef);
  rejecting->CopyFrom(boat, 0);
  // The rejecting chassis gets the actor as its owner but is not set on it, so the boat remains
  // the actor's chassis for the second half.
  rejecting->SetOwner(actor_);
  rejecting->Activate();
  const std::vector<Vec3> route = {Vec3(350, kLakeY, 0), Vec3(380, 260, 0)};
  const std::vector<Vec2> points = {Vec2(350, kLakeY), Vec2(380, 260)};

  Locomotion::ePath fallback;
  rejecting->CreateLocomotionPath(Buffer(route), fallback, true);
  Locomotion::ePath expected;
  Actor::eCarPathBuilder builder;
  // The last argument is the spline radius, which for a boat is expected to be twice the turn
  // radius.
  builder.Init(expected, points, *actor_, rejecting->GetHeading(), rejecting->GetTurnRadius(),
               2.0f * rejecting->GetTurnRadius());
  builder.Build(20.0f, true, true);
  // Without this two empty paths would compare as equal and the test would prove nothing.
  ASSERT_GT(expected.GetCount(), 0);
  ASSERT_EQ(fallback.GetCount(), expected.GetCount());
  for (int32_t i = 0; i < fallback.GetCount(); ++i) {
    EXPECT_FLOAT_EQ(fallback[i].GetLength(), expected[i].GetLength()) << i;
  }

  // Taken: the cheapest two-point candidate, which ends at the target.
  Locomotion::ePath chosen;
  boat.CreateLocomotionPath(Buffer(route), chosen, true);
  ASSERT_FALSE(chosen.IsEmpty());
  Vec2 end;
  chosen.Back().GetSegment()->GetPoint(1.0f, end);
  EXPECT_NEAR(end.x, 380.0f, 1e-3f);
  EXPECT_NEAR(end.y, 260.0f, 1e-3f);
  std::vector<Locomotion::ePath> candidates;
  Locomotion::BuildTwoPointCandidates(Vec2(350, kLakeY), Vec2(380, 260), boat.GetHeading(), boat.GetTurnRadius(),
                                      candidates);
  float cheapest = 1e30f;
  for (const Locomotion::ePath& candidate : candidates) {
    const float cost = boat.PathCost(Locomotion::Measure(candidate, boat.GetHeading()));
    // Rejected candidates cost -1 and would win the minimum if they were not left out.
    if (cost >= 0.0f) cheapest = std::min(cheapest, cost);
  }
  // Costs are compared rather than the paths, so the check holds even if two candidates tie.
  EXPECT_FLOAT_EQ(boat.PathCost(Locomotion::Measure(chosen, boat.GetHeading())), cheapest);
}

// --- Bubbles -----------------------------------------------------------------------------------------------------

TEST_F(WaterWorld, InPhysicsBubblesShowNearTheSurfaceOverWaterOnly) {
  eChassisWater& boat = Boat(Vec3(350, kLakeY, 0));
  eSkeleton* skeleton = actor_->GetSkeleton();
  ASSERT_TRUE(skeleton);
  eBone* near = skeleton->FindBone(eTag("fx_bulb_near"));
  eBone* deep = skeleton->FindBone(eTag("FX_Bulb_deep"));
  eBone* mast = skeleton->FindBone(eTag("fx_bulb_mast"));
  ASSERT_TRUE(near && deep && mast);
  for (eBone* bone : {near, deep, mast}) {
    // The view is created in a temporary that ends with this statement, so from here on the bone's
    // own list is what keeps it. Hiding the bone afterwards makes the start state known.
    bone->AttachView(tRef<eView>(new eView(), kAdoptRef).Get(), 0, true);
    bone->SetVisibility(false);
  }
  // Bubbles count as playing when the bone is visible and its first view is active; either one
  // alone is not enough.
  const auto playing = [](eBone* bone) {
    return bone->HasFlag(eBone::FlagVisible) && bone->GetViews().front().view->HasFlag(eView::FlagActive);
  };
  // Checks the set-up first: the two bones lie 18 and 22 units under the surface, on either side
  // of the depth at which bubbles stop.
  ASSERT_NEAR(near->GetWorldMatrix().T.z, kLevel - 18.0f, 1e-4f);
  ASSERT_NEAR(deep->GetWorldMatrix().T.z, kLevel - 22.0f, 1e-4f);

  // Not in physics: no bubbles.
  boat.Tick();
  EXPECT_FALSE(playing(near));
  // The flag is set by hand, so the bubble rule sees a simulated actor while its position stays
  // under the test's control.
  actor_->SetFlag(eGameEntity::FlagSimulated, true);
  boat.Tick();
  EXPECT_TRUE(playing(near)) << "0.9 m under the surface";
  EXPECT_FALSE(playing(deep)) << "1.1 m under the surface";
  EXPECT_FALSE(playing(mast)) << "1.5 m above it";

  // On land they stop.
  actor_->GetTransform().T = Vec3(100, kLakeY, kLevel);
  actor_->NotifyTransform();
  boat.Tick();
  EXPECT_FALSE(playing(near));
  // Checked one by one, since playing() turns false as soon as either part does.
  EXPECT_FALSE(near->HasFlag(eBone::FlagVisible));
  EXPECT_FALSE(near->GetViews().front().view->HasFlag(eView::FlagActive));
  actor_->SetFlag(eGameEntity::FlagSimulated, false);
}

}  // namespace
