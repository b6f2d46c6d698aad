// The chassis' entries as their callers in the libraries below ask them:
// the colliders' blocking rule, the entities' free-place search and the
// mission commands' actor state, each run on an actor that holds a chassis
// of this library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_registry.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "entity/entity_api.h"
#include "entity/placement/boarder.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/spawn.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "actor/route.h"
#include "items/inventory.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "actor/services.h"
#include "mission/commands/actor_state_commands.h"
#include "mission/commands/command_base.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace ChassisCallersTests {

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;
using ChassisTests::eTestChassis;
using Entity::eBoarder;

// 36 km/h top (0.2 units per ms).
constexpr const char* kWheels = "{Locomotion {MaxSpeed 36} {StartTime 10} {BrakeTime 5} {StopTime 20}}";

class ChassisCallers : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    // A vehicle whose description holds a wheeled chassis, and a unit of
    // the test kind with a footprint among the pathfinding obstacles.
    DescribeActor("car", std::string(R"({Props "vehicle"} {Skeleton {Bone "body"}} {Chassis "wheel" )") + kWheels +
                             "}");
    DescribeActor("infantry", R"({Skeleton {Bone "body" {Position 0 0 12}}} {Chassis "foot" {Run {Slow 3 2 200})"
                              R"( {Normal 6 5 250} {Fast 12 10 400}}})");
    DescribeActor("footprint", R"({Skeleton {Bone "body"}} {Obstacle "footprint" {Circle2 {Center 0 0} {Radius 20}}})");
    DescribeActor("rammer", R"({Skeleton {Bone "body"}} {Collider "rammer"})");
    DescribeActor("walker", R"({Skeleton {Bone "body"}} {Collider "walker"})");
    // The collider profiles before the descriptions that name them.
    IoTests::eTextReader reader(R"({"walker" {ColliderId "man"}})"
                                R"({"rammer" {ColliderId "tank"} {Blocking {Speed 36} {Penetration 0.5}}})");
    eGameEntityColliders::Read(*reader);
    Describe();
  }
  void TearDown() override {
    eGameEntityColliders::Clear();
    ChassisWorld::TearDown();
  }

  CoreTests::eQuantControlState quant_;
};

TEST_F(ChassisCallers, TheCollidersBlockingRuleMarksTheChassisWhoseTimerThenFires) {
  eActor* rammer = SpawnActor("rammer", Vec3(100, 100, 0));
  eActor* walker = SpawnActor("walker", Vec3(110, 100, 0));
  ASSERT_TRUE(rammer && walker);
  eTestChassis& chassis = *ChassisOf(*rammer);
  // Awake (not resting), as a unit driving into another is.
  rammer->SetFlag(eGameEntity::FlagResting, false);
  Core::GetQuantControl().SetQuantStep(300);
  // Pressed into the walker, standing, 9.9 units deep (under 0.5 m): every
  // quant the rule blocks it and the chassis counts the pressing.
  bool fired = false;
  for (int quant = 0; quant < 4; ++quant) {
    chassis.SetFlag(eChassis::FlagPushBlocked, false);
    EXPECT_TRUE(eGameEntityColliders::IsBlockedBy(*rammer, *walker, 9.9f)) << quant;
    EXPECT_TRUE(chassis.HasFlag(eChassis::FlagPushBlocked)) << quant;
    fired = chassis.UpdateBlockedTimer();
    EXPECT_EQ(fired, quant == 3) << quant;
  }
  // Deeper than the rule's penetration: not blocked, the chassis not
  // marked, and its timer starts again.
  chassis.SetFlag(eChassis::FlagPushBlocked, false);
  EXPECT_FALSE(eGameEntityColliders::IsBlockedBy(*rammer, *walker, 10.0f));
  EXPECT_FALSE(chassis.HasFlag(eChassis::FlagPushBlocked));
  EXPECT_FALSE(chassis.UpdateBlockedTimer());
}

TEST_F(ChassisCallers, TheFreePlaceSearchPassesOverPointsTheChassisRefuses) {
  eActor* unit = SpawnActor("footprint", Vec3(150, 50, 0));
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->GetObstacleArea(), nullptr);
  eTestChassis& chassis = *ChassisOf(*unit);
  // The grid step is the footprint's bounding circle about its box.
  const float g = std::sqrt(20.0f * 20.0f + 20.0f * 20.0f);
  struct Case {
    float refuseBeyondX;
    Vec3 found;
  };
  // The first ring lies wholly beyond x = 100; the second is searched
  // left column first, from the bottom up.
  const Case cases[] = {
      {1e30f, Vec3(150, 50, 7)},
      {100.0f, Vec3(150 - 2 * g, 50 - g, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuseBeyondX);
    chassis.refuseBeyondX = c.refuseBeyondX;
    Vec3 point(150, 50, 7);
    ASSERT_TRUE(Entity::FindFreePlace(*unit, point, 0.0f));
    EXPECT_NEAR(point.x, c.found.x, 1e-3f);
    EXPECT_NEAR(point.y, c.found.y, 1e-3f);
    EXPECT_EQ(point.z, c.found.z);
  }
  // Refusing everywhere: no place.
  chassis.refuseBeyondX = -1e30f;
  Vec3 point(150, 50, 7);
  EXPECT_FALSE(Entity::FindFreePlace(*unit, point, 0.0f));
}

TEST_F(ChassisCallers, TheActorStateCommandSetsModeTypeMaximumSpeedAndDirectionsOfAWheeledChassis) {
  tRef<eEntity> spawned = Entity::eSpawn().SetName("car").SetPosition(Vec3(100, 100, 0)).Spawn();
  auto* car = dynamic_cast<eActor*>(spawned.Get());
  ASSERT_NE(car, nullptr);
  eChassis* chassis = eChassis::From(car->GetChassis());
  ASSERT_NE(chassis, nullptr);
  ASSERT_EQ(chassis->GetKind(), eChassis::KindWheel);
  const Helper::eCommandTarget target{car, car};

  Helper::eCmd_actor_state command;
  command.speed = Actor::MovementFast;
  command.type = Actor::TypeCrawl;
  command.maxSpeedKph = 18;
  command.forward = DDA::TriOff;
  command.ExecuteOnActor(target);
  EXPECT_EQ(chassis->GetMovementMode(), 2);
  EXPECT_EQ(chassis->GetMovementType(), 0) << "a vehicle has no postures";
  EXPECT_NEAR(chassis->GetMaxSpeed(), 0.1f, 1e-6f);
  EXPECT_TRUE(chassis->HasFlag(eChassis::FlagDisableForward));
  EXPECT_FALSE(chassis->HasFlag(eChassis::FlagDisableBackward));

  // Forward allowed again, backward forbidden; a negative maximum takes the
  // description's.
  Helper::eCmd_actor_state again;
  again.forward = DDA::TriOn;
  again.backward = DDA::TriOff;
  again.maxSpeedKph = -1;
  again.ExecuteOnActor(target);
  EXPECT_FALSE(chassis->HasFlag(eChassis::FlagDisableForward));
  EXPECT_TRUE(chassis->HasFlag(eChassis::FlagDisableBackward));
  EXPECT_NEAR(chassis->GetMaxSpeed(), 0.2f, 1e-6f);
  EXPECT_EQ(chassis->GetMovementMode(), 2) << "an unset field changes nothing";

  // A soldier is asked to go down to crawling.
  tRef<eEntity> soldier = Entity::eSpawn().SetName("infantry").SetPosition(Vec3(200, 100, 0)).Spawn();
  auto* man = dynamic_cast<eActor*>(soldier.Get());
  ASSERT_NE(man, nullptr);
  eChassis* foot = eChassis::From(man->GetChassis());
  ASSERT_TRUE(foot && foot->GetKind() == eChassis::KindFoot);
  Helper::eCmd_actor_state down;
  down.type = Actor::TypeCrawl;
  down.ExecuteOnActor(Helper::eCommandTarget{man, man});
  EXPECT_EQ(foot->GetRequestedMovementType(), 1);
}

TEST_F(ChassisCallers, ABoardingWalkerWalksAtTheChassisSpeedAndTurnsItAtItsTurnRate) {
  // A hatch and a seat 20 units on along x; the link between them is
  // walked under the soldier's own chassis.
  Write("entity/tank.def", R"({game_entity {Skeleton {Bone "hatch" {Position 0 0 0}} {Bone "seat" {Position 20 0 0}}}
                      {Placer {Place "driver" {LinkBone "seat"}}}
                      {Boarder {Door "hatch"} {Link "hatch" "driver" {Anm "[fsm]"}}}})");
  Describe();
  Core::GetQuantControl().SetQuantStep(50);
  tRef<eEntity> made = Entity::eSpawn().SetName("tank").SetPosition(Vec3(100, 100, 0)).Spawn();
  auto* tank = dynamic_cast<eGameEntity*>(made.Get());
  tRef<eEntity> spawned = Entity::eSpawn().SetName("infantry").SetPosition(Vec3(100, 100, 0)).Spawn();
  auto* soldier = dynamic_cast<eActor*>(spawned.Get());
  ASSERT_TRUE(tank && soldier);
  eChassis* foot = eChassis::From(soldier->GetChassis());
  ASSERT_TRUE(foot && foot->GetKind() == eChassis::KindFoot);
  const float speed = foot->GetMovementSpeed();
  const float rate = foot->GetTurnRate();
  ASSERT_GT(speed, 0.0f);
  ASSERT_GT(rate, 0.0f);

  eBoarder& boarder = tank->GetBoarder();
  boarder.ReservePlace(soldier, 0);
  boarder.BoardFromDoor(soldier, eTag("hatch"));
  ASSERT_TRUE(boarder.HasWalkers());
  ASSERT_EQ(boarder.GetWalkers()[0].speed, speed);
  // Turned away from the seat at the hatch.
  foot->SetHeading(Vec2(0.0f, -1.0f));
  double angle = -3.14159265358979 / 2.0;
  for (int quant = 1; quant <= 3 && boarder.HasWalkers(); ++quant) {
    const float x = soldier->GetPosition().x;
    boarder.Quant();
    // One quant at the chassis' speed along the link.
    EXPECT_NEAR(soldier->GetPosition().x - x, speed * 50.0f, 1e-3f) << quant;
    // Turned toward the seat by the chassis' turn rate, the chassis told.
    angle = std::min(0.0, angle + rate * 50.0);
    const Vec2 heading = foot->GetHeading();
    EXPECT_NEAR(std::atan2(heading.y, heading.x), angle, 1e-4) << quant;
    EXPECT_NEAR(soldier->GetWorldMatrix().R0.x, std::cos(angle), 1e-4) << quant;
    EXPECT_NEAR(soldier->GetWorldMatrix().R0.y, std::sin(angle), 1e-4) << quant;
  }
}

TEST_F(ChassisCallers, TwoSoldiersWhosePathsCrossNeverYieldToEachOther) {
  ChassisTests::eGround ground;
  Core::GetQuantControl().SetQuantStep(100);
  // One walks east through (200, 200), the other north through it, at the
  // same speed: they would meet there.
  struct Walk {
    Vec3 from;
    Vec3 to;
  };
  const Walk walks[] = {{Vec3(100, 200, 0), Vec3(300, 200, 0)}, {Vec3(200, 100, 0), Vec3(200, 300, 0)}};
  std::vector<eActor*> soldiers;
  for (const Walk& walk : walks) {
    tRef<eEntity> spawned = Entity::eSpawn().SetName("infantry").SetPosition(walk.from).Spawn();
    auto* soldier = dynamic_cast<eActor*>(spawned.Get());
    ASSERT_NE(soldier, nullptr);
    soldier->SetMid(static_cast<uint16_t>(soldiers.size() + 1));
    eChassis* foot = eChassis::From(soldier->GetChassis());
    ASSERT_TRUE(foot && foot->GetKind() == eChassis::KindFoot);
    Pather::ePathBuffer buffer;
    buffer.points = {walk.to, walk.from};
    tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
    foot->CreateLocomotionPath(buffer, moving->path, false);
    moving->path.Prepare();
    moving->cursor.Init(&moving->path);
    foot->SetMovePath(moving);
    foot->SetDriveState(eChassis::DriveMoving);
    soldiers.push_back(soldier);
  }
  // Each quant: the cursors advance at the walking speed, the move order
  // publishes each soldier's track and asks whether he must give way.
  for (int quant = 0; quant < 8; ++quant) {
    SCOPED_TRACE(quant);
    for (eActor* soldier : soldiers) {
      eChassis* foot = eChassis::From(soldier->GetChassis());
      foot->GetMovePath()->cursor.Advance(foot->GetMovementSpeed() * 100.0f);
      Actor::ChassisCalls().insertCollisionTrack(foot, Actor::eRouteCursor());
    }
    const Pather::eCollisionTrack* first = Pather::eCollisionTracks::Find(1);
    const Pather::eCollisionTrack* second = Pather::eCollisionTracks::Find(2);
    ASSERT_TRUE(first && second);
    if (quant == 0) {
      // The tracks do meet: only their kind keeps either from yielding.
      int32_t time = 0;
      EXPECT_TRUE(Pather::eCollisionTracks::FindMeeting(*first, *second, time));
    }
    for (eActor* soldier : soldiers) EXPECT_EQ(Actor::PathfindingCalls().checkOccupancy(*soldier), 0);
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 100);
  }
  for (eActor* soldier : soldiers) eChassis::From(soldier->GetChassis())->RemoveCollisionTrackIfAny();
}

// A soldier armed with a carbine on a turret joint (the sight 5 units
// ahead of it at a height of 10), walking on a foot chassis.
class ArmedSoldier : public ChassisCallers {
 protected:
  void SetUp() override {
    ChassisCallers::SetUp();
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/carbine", R"({weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700} {Foresight "sight"}
        {Burst {Short 3 0} {Long 10 0}} {Gravity 0}})");
    DescribeActor("rifleman", R"({Skeleton {Bone "body" {Position 0 0 12}} {Bone "right_hand"} {Bone "left_hand"}
        {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
          {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
        {Extender "weaponry" {Place "gun" {Weapon "carbine"}}}
        {Chassis "foot" {Run {Slow 3 2 200} {Normal 6 5 250} {Fast 12 10 400}}})");
    Describe();
    Stuff::Init();
    Core::GetQuantControl().SetTime(1000);
    Core::GetQuantControl().SetQuantStep(100);
  }
  void TearDown() override {
    Stuff::Deinit();
    Inventory::SetLookup({});
    ChassisCallers::TearDown();
  }
};

TEST_F(ArmedSoldier, TheAimerWaitsForTheBodyOnlyWhileTheFootChassisTurnsForThatWeapon) {
  struct Case {
    const char* name;
    // 0: the chassis aims the gun, 1: another weapon, 2: none, 3: no chassis.
    int aiming;
    int32_t state;
  };
  const Case cases[] = {
      {"the chassis aims this gun", 0, Actor::Weapon::eAimer::StateAiming},
      {"the chassis aims another weapon", 1, Actor::Weapon::eAimer::StateAimed},
      {"no weapon aims", 2, Actor::Weapon::eAimer::StateAimed},
      {"no chassis of its own", 3, Actor::Weapon::eAimer::StateAimed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tRef<eEntity> spawned = Entity::eSpawn().SetName("rifleman").SetPosition(Vec3(100, 100, 0)).Spawn();
    auto* soldier = dynamic_cast<eActor*>(spawned.Get());
    ASSERT_NE(soldier, nullptr);
    Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(soldier);
    ASSERT_NE(weaponry, nullptr);
    weaponry->SetActor(soldier);
    Actor::eWeapon* gun = weaponry->GetCurrentWeapon();
    ASSERT_TRUE(gun && gun->GetAimer());
    eChassis* foot = eChassis::From(soldier->GetChassis());
    ASSERT_TRUE(foot && foot->GetKind() == eChassis::KindFoot);
    Actor::eWeapon other(nullptr);
    if (c.aiming == 0) Actor::ChassisCalls().setAimingWeapon(foot, gun);
    if (c.aiming == 1) Actor::ChassisCalls().setAimingWeapon(foot, &other);
    if (c.aiming == 3) soldier->SetChassis(tRef<eResource>());
    // The target straight ahead of the sight: aimed at once unless the
    // aimer waits for the body to turn.
    eTarget target;
    target.SetPoint(Vec3(100 + 1000, 100, 10));
    gun->Aim(target);
    int32_t state = -1;
    for (int quant = 0; quant < 3; ++quant) {
      weaponry->Update();
      state = gun->GetAimer()->GetState();
      Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 100);
    }
    EXPECT_EQ(state, c.state);
    if (c.aiming != 3) Actor::ChassisCalls().setAimingWeapon(foot, nullptr);
  }
}

}  // namespace
}  // namespace ChassisCallersTests
