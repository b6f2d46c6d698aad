// Awkward inputs over the last three kinds, one table: a train standing
// still, a train at the end of its rails with no speed, a boat given a
// water line that is no number and a boat exactly at the water's edge, a
// torpedo launched straight up and one without speed. None may move what
// it should not, start physics it should not, or put a NaN into a
// transform.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "actor/actor.h"
#include "chassis/chassis_rail.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_torpedo.h"
#include "chassis/chassis_water.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/game_entity/game_entity.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "math/mat34.h"
#include "testsupport/core/log_capture.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;

// Fixture shared by the whole table: the rows run one after another in a single world, so actors
// and clock time left by one row are still there for the next.
class AwkwardKinds : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    // Built after the base world and released before it in TearDown, the reverse order.
    ground_ = std::make_unique<ChassisTests::eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    // The pivots lie 40 either side of the body and the links 60, so a wagon at x reaches x-40 to
    // x+40 on its pivots and 20 further with its links. The rail rows choose their positions from
    // these numbers.
    DescribeActor("wagon", R"({Props "vehicle"} {Skeleton {Bone "body"
        {Bone revolute "pivot_front" {Position 40 0 0}} {Bone revolute "pivot_back" {Position -40 0 0}}
        {Bone "link" {Position 60 0 0}} {Bone "link" {Position -60 0 0}}}})");
    DescribeActor("skiff", R"({Props "vehicle"} {Skeleton {Bone "body"}}
        {Volume "hull" {Bone "body"} {Box 20 10 6} {Position 0 0 -3} {able clear {contact_ground}}})");
    DescribeActor("fish", R"({Props "vehicle"})");
    // One straight path from x 0 to x 380, relative to where the line is spawned.
    Write("entity/line.def",
          R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 380 0} {Path 0 1}}})");
    Describe();
    // This world's interaction types are doubles: nothing is raised.
    kept_ = Physics::InteractionCalls().raise.Current();
    // The hook outlives the fixture, so its earlier binding is kept first and put back in
    // TearDown; saving it after this call would keep the empty handler instead.
    Physics::InteractionCalls().raise.Bind([](Interaction::eInfo&, const eTag&) {});
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Restore(kept_);
    ground_.reset();
    ChassisWorld::TearDown();
  }


 public:
  // The actor of the description with a chassis of the kind read from the
  // items, without driver places.
  eChassis& Unit(const char* name, const char* kind, const std::string& items, const Vec3& at) {
    eActor* actor = SpawnActor(name, at);
    tRef<eChassis> made = Actor::CreateChassisByName(kind);
    ReadInto(*made, items);
    // The items are read into the made chassis before it is instantiated, and it is the instance,
    // not the made one, that goes to the actor.
    tRef<eChassis> chassis = made->Instantiate(actor);
    // The local references end with this function, so the actor's hold on the chassis is what
    // keeps the returned reference valid.
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    // The chassis's own request is taken and only its places emptied, then set and locked in that
    // order.
    Entity::ePlacer::eCrewRequest none = chassis->GetDriverPlaces();
    none.places.clear();
    chassis->SetDriverGroup(none);
    chassis->LockDriverPlaces();
    return *chassis;
  }
  // Checks all twelve numbers of the matrix; isfinite rejects infinities as well as NaN.
  static bool Finite(const Mat34& m) {
    for (const Vec3* v : {&m.R0, &m.R1, &m.R2, &m.T}) {
      if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
    }
    return true;
  }

 protected:
  std::unique_ptr<ChassisTests::eGround> ground_;
  decltype(Physics::InteractionCalls().raise.Current()) kept_ = nullptr;
};

TEST_F(AwkwardKinds, NothingMovesThatShouldNotAndNoNaNReachesATransform) {
  // The rows call Unit through an AwkwardKinds reference, which the class derived by TEST_F could
  // not do if Unit were protected.
  struct eRow {
    const char* name;
    // Makes the unit, runs it, and answers whether it behaved.
    std::function<bool(AwkwardKinds&, std::string&)> run;
  };
  const eRow rows[] = {
      {"a train at rest steps nothing and inserts no track",
       [](AwkwardKinds& world, std::string& why) {
         (void)Entity::eSpawn().SetName("line").SetPosition(Vec3(0, 100, 0)).Spawn();
         // Spawned before the wagon so that there are rails under it. With the wagon at 200 its
         // pivots stand at 160 and 240, well inside 0 to 380.
         eChassis& chassis = world.Unit("wagon", "railway", "{Locomotive 1}", Vec3(200, 100, 0));
         auto& train = dynamic_cast<Actor::eChassisRailway&>(chassis);
         const Vec3 before = train.GetOwner()->GetPosition();
         for (int i = 0; i < 25; ++i) {
           train.Tick();
           // Moves the clock by the quant step set in SetUp; 25 rounds take it from 1000 to 1500.
           Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 20);
         }
         why = "off its rails, moved or inserted a track";
         // The position is compared exactly, so even a tiny creep along the rails fails the row.
         return train.IsOnRails() && train.GetOwner()->GetPosition().x == before.x && !train.HasFlag(eChassis::FlagTrackInserted) &&
                Finite(train.GetOwner()->GetWorldMatrix());
       }},
      {"a train at its rails' end with speed 0 starts no physics",
       [](AwkwardKinds& world, std::string& why) {
         (void)Entity::eSpawn().SetName("line").SetPosition(Vec3(0, 300, 0)).Spawn();
         // The front pivot stands at 378, 2 short of the end at 380, while the front link at 398
         // is already past it. The line at y 300 keeps clear of the one the first row left at y
         // 100.
         eChassis& chassis = world.Unit("wagon", "railway", "{Locomotive 1} {Gear 1}", Vec3(338, 300, 0));
         auto& train = dynamic_cast<Actor::eChassisRailway&>(chassis);
         // Simulation is allowed on purpose: otherwise a missing FlagSimulated at the end would
         // say little about the train.
         train.GetOwner()->SetFlag(eGameEntity::FlagSimulationAble, true);
         for (int i = 0; i < 25; ++i) {
           train.Tick();
           Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 20);
         }
         why = "off its rails or fell into physics";
         return train.IsOnRails() && !train.GetOwner()->HasFlag(eGameEntity::FlagSimulated) && Finite(train.GetOwner()->GetWorldMatrix());
       }},
      {"a water line that is no number is warned about and changes nothing",
       [](AwkwardKinds& world, std::string& why) {
         eChassis& chassis = world.Unit("skiff", "water", "{WaterLine 0.25}", Vec3(350, 100, 0));
         auto& boat = dynamic_cast<Actor::eChassisWater&>(chassis);
         // Must exist before the value is set, so that the warning is counted.
         const CoreTests::eWarnings warnings;
         DDA::eValue value;
         value.Set<float>(std::numeric_limits<float>::infinity());
         (void)DDA::Set(*boat.GetOwner(), DDA::ePath("chassis/waterline"), value, &typeid(float));
         boat.Tick();
         why = "took the value or warned otherwise";
         // 5.0 is the line held before the write, so equality shows that the infinity was not
         // stored.
         return warnings.Count("waterline is not a number") == 1 && boat.GetWaterLine() == 5.0f &&
                Finite(boat.GetOwner()->GetWorldMatrix());
       }},
      {"a boat exactly at the water's edge: the terrain under the point decides",
       [](AwkwardKinds& world, std::string& why) {
         eChassis& chassis = world.Unit("skiff", "water", "", Vec3(320, 100, 0));
         auto& boat = dynamic_cast<Actor::eChassisWater&>(chassis);
         boat.MoveTo(Vec3(300.0f, 100, 0), Vec2(-1, 0), 20.0f);
         // Kept now, because the second move changes the refusal state that is read here.
         const bool water = boat.GetOwner()->GetPosition().x == 300.0f && !boat.IsRefusingNextMove();
         // The nearest float below 300, about 299.99997: x 300 itself still counts as water, the
         // very next value down does not, and the boat must stay at 300.
         boat.MoveTo(Vec3(std::nextafter(300.0f, 0.0f), 100, 0), Vec2(-1, 0), 1.0f);
         why = "the edge went the wrong way";
         return water && boat.IsRefusingNextMove() && boat.GetOwner()->GetPosition().x == 300.0f &&
                Finite(boat.GetOwner()->GetWorldMatrix());
       }},
      {"a torpedo launched straight up runs level along x",
       [](AwkwardKinds& world, std::string& why) {
         eChassis& chassis = world.Unit("fish", "torpedo", "{MaxSpeed 10} {Acceleration 5}", Vec3(350, 100, -10));
         // The heading R0 has no x or y part, so it offers no level direction to run in. The three
         // axes still form a proper right-handed rotation.
         Mat34& m = chassis.GetOwner()->GetTransform();
         m.R0 = Vec3(0, 0, 1);
         m.R1 = Vec3(0, 1, 0);
         m.R2 = Vec3(-1, 0, 0);
         chassis.Tick();
         chassis.Tick();
         const Mat34& now = chassis.GetOwner()->GetWorldMatrix();
         why = "not level along x";
         // Finite also covers the entries that are not compared, such as R1.
         return Finite(now) && now.R0.x == 1.0f && now.R2.z == 1.0f && now.T.x > 350.0f && now.T.y == 100.0f;
       }},
      {"a torpedo without speed stays where it is",
       [](AwkwardKinds& world, std::string& why) {
         // A depth is given but no speed or acceleration; z must stay exactly -20, so the depth
         // alone may not shift it.
         eChassis& chassis = world.Unit("fish", "torpedo", "{Depth 0.5}", Vec3(350, 100, -20));
         for (int i = 0; i < 5; ++i) chassis.Tick();
         const Mat34& now = chassis.GetOwner()->GetWorldMatrix();
         why = "moved";
         return Finite(now) && now.T.x == 350.0f && now.T.y == 100.0f && now.T.z == -20.0f;
       }},
  };
  for (const eRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    // EXPECT rather than ASSERT, so a failing row does not stop the later ones; why is printed
    // only on failure.
    EXPECT_TRUE(row.run(*this, why)) << why;
  }
}

}  // namespace
