// The danger scanners and the avoid-grenade order on the fake world: when
// a vehicle's track endangers a unit and the escape it gets, the danger
// zone ahead of a standing vehicle, when a unit counts as stuck, which
// explosives and grenades the grenade scanner sees, a retreat beyond the
// play area, and the avoid-grenade order: waiting, failing and stopping,
// the kick, running to a grenade, the user's turn and lie, and the escape
// directions it skips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/avoid_grenade_order.h"
#include "actor/brain.h"
#include "actor/danger_scanners.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/fsm.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "core/random.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "geometry/c_rigid_body.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "order/complex_order.h"
#include "scene/camera/clip_regions.h"
#include "scene/play_flag.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace DangerScannerTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

// Puts a human of player 0 at (200, 200) in a fake world and runs the danger scanners and the
// avoid-grenade order against replaced chassis, pathfinding and cover hooks. A scanner test places
// a danger, calls Scan and then usually MakeOrder; an order test sets an owner and calls Update,
// then reads the stage, the child order and the flag bits. The hooks are shared by the whole
// process and point back into the fixture, so they are bound in SetUp and removed in TearDown.
// Distances are world units, 20 to the metre, and times are milliseconds.
class Scanners : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->position = Vec3(200.0f, 200.0f, 0.0f);
    actor_->ChangePlayer(0);
    // The hook ignores which entity it is called for, so the bits of all actors in a test land in
    // the one mask flags_. The tests read two of them: 0x8 for the crush scanner and 0x100 for the
    // avoid-grenade order.
    Actor::ChassisCalls().setFlagBits.Bind([this](eResource*, uint32_t bits, bool on) {
      flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
      flagCalls_.push_back((on ? "+" : "-") + std::to_string(bits));
    });
    // The span is made anew on each call and views tracks_ without copying it. A test may
    // therefore add or clear tracks between scans, but must not change the vector while a scan is
    // using it.
    Actor::PathfindingCalls().collisionTracks.Bind(
        [this]() { return std::span<const Actor::ePathfindingCalls::eCollisionTrack>(tracks_); });
  }
  // Both hooks capture this, so they have to go before the fixture is destroyed; a call left bound
  // would write into freed members.
  void TearDown() override {
    Actor::ChassisCalls().setFlagBits.Unbind();
    Actor::PathfindingCalls().collisionTracks.Unbind();
  }
  // A vehicle of the player with its track along y = 200 from x = 100 to
  // 300, half width 20, nothing behind or ahead.
  eActor* Vehicle(uint8_t player) {
    tRef<eActor> vehicle = world_.NewActor();
    vehicle->ChangePlayer(player);
    vehicle->UpdateOperatable();
    eTags tags;
    tags.FromString("vehicle", ' ');
    vehicle->SetTags(tags);
    // Both ids count up from the size of vehicles_, so they must be set before the push below: the
    // first vehicle gets 0x300 and 0x500, the second 0x301 and 0x501. Clearing tracks_ does not
    // restart the count.
    vehicle->SetId(static_cast<uint16_t>(0x300 + vehicles_.size()));
    // The unit id of a track is the actor's MID, apart from the entity's id.
    vehicle->SetMid(static_cast<uint16_t>(0x500 + vehicles_.size()));
    // The reference kept here is what lets the function return a bare pointer that stays valid
    // until the fixture goes.
    vehicles_.push_back(vehicle);
    Actor::ePathfindingCalls::eCollisionTrack track;
    track.entity = vehicle.Get();
    track.unitId = vehicle->GetMid();
    track.points = {Vec2(100.0f, 200.0f), Vec2(300.0f, 200.0f)};
    track.halfWidth = 20.0f;
    // The box is the segment widened across its direction only: 200 - 20 = 180 to 200 + 20 = 220
    // in y, with x ending where the points end. A changed half width needs a changed box.
    track.boxMin = Vec2(100.0f, 180.0f);
    track.boxMax = Vec2(300.0f, 220.0f);
    tracks_.push_back(track);
    return vehicle.Get();
  }
  // The owner brain of a scanner.
  template <class tScanner>
  void Own(tScanner& scanner) {
    // A scanner works through a brain, not an actor, so this must run before Scan. Tests with
    // another soldier hand over that soldier's brain themselves.
    scanner.SetOwner(actor_->GetBrain());
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<eActor>> vehicles_;
  std::vector<Actor::ePathfindingCalls::eCollisionTrack> tracks_;
  uint32_t flags_ = 0;
  std::vector<std::string> flagCalls_;
};

// --- Crush -----------------------------------------------------------------------------------

TEST_F(Scanners, AUnitOnAHostileTrackIsInDangerWithinTheMarginAFriendlyOneOnlyWithinItsWidth) {
  // Half width 20, unit radius 8; a hostile vehicle adds 30.
  struct eCase {
    // Distance from the centre line of the track, measured along y, since the track runs along x.
    float offset;
    bool hostile;
    bool danger;
  };
  // A friendly track endangers up to 20 + 8 = 28 units and a hostile one up to 28 + 30 = 58. Each
  // limit is tried 0.1 to either side, and offset 0 shows that a friendly vehicle is a danger too
  // when it drives straight at the unit.
  const eCase cases[] = {{27.9f, false, true},  {28.1f, false, false}, {57.9f, true, true},
                         {58.1f, true, false},  {0.0f, true, true},     {0.0f, false, true}};
  // The relation is set in both directions, so the result does not depend on which side the
  // scanner asks about.
  world_.SetRelation(0, 1, Scene::RelationEnemy);
  world_.SetRelation(1, 0, Scene::RelationEnemy);
  for (const eCase& c : cases) {
    // Leaves one track per case. Without this the hostile track of an earlier case would still
    // endanger the unit in the friendly cases.
    tracks_.clear();
    (void)Vehicle(c.hostile ? 1 : 0);
    chassis_->position = Vec3(200.0f, 200.0f + c.offset, 0.0f);
    Actor::eCrushScannerVehicle scanner;
    Own(scanner);
    // The avoiding bit is set by hand before the scan. Starting from 0, the check that a scan
    // without danger clears it would pass even if the scan did nothing.
    flags_ = 0x8;
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.danger) << c.offset << " " << c.hostile;
    EXPECT_EQ(scanner.GetVehicles().size(), c.danger ? 1u : 0u);
    // No danger clears the avoiding bit.
    EXPECT_EQ((flags_ & 0x8) != 0, c.danger) << c.offset;
  }
}

// The unit stands on the centre line of the track. The order has three parts in a fixed sequence:
// a movement change, the move itself and a brain update at the end, which makes the unit look at
// its situation again after the short step.
TEST_F(Scanners, TheCrushEscapeMovesAtMost30UnitsOutOfTheCapsulesAndThinksAgain) {
  (void)Vehicle(1);
  Actor::eCrushScannerVehicle scanner;
  Own(scanner);
  scanner.Scan();
  ASSERT_TRUE(scanner.IsFound());
  const tRef<Order::eOrder> order = scanner.MakeOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_NE(flags_ & 0x8, 0u) << "avoiding";
  auto& complex = static_cast<Order::eComplexOrder&>(*order);
  ASSERT_EQ(complex.Count(), 3u);
  EXPECT_STREQ(complex.GetChild(0)->GetClassName(), "eMovementChange");
  EXPECT_STREQ(complex.GetChild(2)->GetClassName(), "eBrainUpdate");
  const auto* move = dynamic_cast<const Order::eMove*>(complex.GetChild(1));
  ASSERT_NE(move, nullptr);
  const Vec3& goal = move->GetRoute().Goal();
  // Only the length of the step is pinned, not its direction: 30 units in the plane from the start
  // at (200, 200).
  EXPECT_NEAR(std::hypot(goal.x - 200.0f, goal.y - 200.0f), 30.0f, 1e-3f);
  EXPECT_GT(move->GetRoute().cost, 0.0f);
}

// With no vehicle there are no capsules, yet MakeOrder still returns the full three-part order. A
// caller has to go by IsFound, because an order that is not null says nothing about danger here.
TEST_F(Scanners, ACrushEscapeFromOutsideEveryCapsuleIsAZeroLengthZeroCostMove) {
  Actor::eCrushScannerVehicle scanner;
  Own(scanner);
  scanner.Scan();
  EXPECT_FALSE(scanner.IsFound());
  const tRef<Order::eOrder> order = scanner.MakeOrder();
  const auto* move = dynamic_cast<const Order::eMove*>(static_cast<Order::eComplexOrder&>(*order).GetChild(1));
  ASSERT_NE(move, nullptr);
  // The route keeps two points even when there is nowhere to go; both are the same spot, which is
  // what gives the zero length.
  ASSERT_EQ(move->GetRoute().points.size(), 2u);
  EXPECT_EQ(move->GetRoute().points[0].x, move->GetRoute().points[1].x);
  EXPECT_EQ(move->GetRoute().points[0].y, move->GetRoute().points[1].y);
  EXPECT_EQ(move->GetRoute().cost, 0.0f);
}

TEST_F(Scanners, WithNoFreeSpotTheCrushEscapeIsARandomStepOfTwoDraws) {
  (void)Vehicle(1);
  // Every straight path costs 100000, which is too much for a candidate spot to count as free, so
  // the search for an escape comes back empty.
  Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2&, const Vec2&,
                                                 const eGameEntity*) {
    Actor::ePathfindingCalls::eStraightPath path;
    path.cost = 100000.0f;
    return path;
  });
  Actor::eCrushScannerVehicle scanner;
  Own(scanner);
  scanner.Scan();
  // The draws are counted because the generator is shared: one draw more or less would shift every
  // value taken from it afterwards.
  const uint32_t before = Core::g_CurrentRandom->GetCount();
  const tRef<Order::eOrder> order = scanner.MakeOrder();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - before, 2u);
  // The fallback puts a move task with a target point in the middle slot, where a found escape has
  // an eMove with a finished route.
  const auto* task = dynamic_cast<const Order::eMoveTask*>(static_cast<Order::eComplexOrder&>(*order).GetChild(1));
  ASSERT_NE(task, nullptr);
  const Vec2 to = task->GetTask().point;
  // The step is random, so only its upper bound of 30 can be checked; the small addition allows
  // for float rounding.
  EXPECT_LE(std::hypot(to.x - 200.0f, to.y - 200.0f), 30.0f + 1e-3f);
}

TEST_F(Scanners, AStandingVehiclesDangerZoneHasCoincidingEndsAndTheWidthInItsRadius) {
  eActor* vehicle = Vehicle(1);
  // No obstacle area: the half width is the footprint radius.
  const float w = Actor::eCrushScanner::GetHalfWidth(*vehicle);
  EXPECT_EQ(w, vehicle->GetRadius());
  struct eCase {
    float minimum;
    bool addWidth;
  };
  // With w as the half width, the three cases expect max(w, 50), then w alone because the minimum
  // is 0, then max(w, 50) + w. The width is added after the maximum is taken, so it counts even
  // when the minimum wins.
  for (const eCase& c : {eCase{50.0f, false}, eCase{0.0f, false}, eCase{50.0f, true}}) {
    eBoundingCapsule2 zone;
    const float length = Actor::eCrushScanner::MakeDangerZone(zone, *actor_, *vehicle, c.minimum, 1000.0f, c.addWidth);
    EXPECT_FLOAT_EQ(length, std::max(w, c.minimum) + (c.addWidth ? w : 0.0f));
    // The radius does not depend on the minimum or on addWidth; those change the returned length
    // alone. As both ends of the core coincide, the capsule is a plain circle of this radius.
    EXPECT_FLOAT_EQ(zone.radius, actor_->GetRadius() + 30.0f + w);
    EXPECT_FLOAT_EQ(zone.core.start.x, zone.core.end.x);
    EXPECT_FLOAT_EQ(zone.core.start.y, zone.core.end.y);
  }
}

// --- Stuck -------------------------------------------------------------------------------------

TEST_F(Scanners, OnlyARestingFreeUnitWithoutCoverCountsAsStuckAndItsTriesGrow) {
  // Inside the fake world's obstacle block.
  chassis_->position = Vec3(512.0f, 512.0f, 0.0f);
  // The cover object is shared by the cases, and its spot field is what switches the unit between
  // being in cover and not.
  const tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*actor_);
  struct eCase {
    bool resting;
    bool inCover;
    bool stuck;
  };
  // The first case meets all the conditions. Each of the others breaks exactly one, so a failure
  // tells which condition was lost.
  const eCase cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const eCase& c : cases) {
    actor_->SetFlag(eGameEntity::FlagResting, c.resting);
    cover->spot = c.inCover;
    Actor::eInObstacleScanner scanner;
    Own(scanner);
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.stuck) << c.resting << c.inCover;
    if (!c.stuck) continue;
    (void)scanner.MakeOrder();
    (void)scanner.MakeOrder();
    EXPECT_EQ(scanner.GetAttempts(), 2);
    // Free again: the count restarts.
    chassis_->position = Vec3(200.0f, 200.0f, 0.0f);
    scanner.Scan();
    EXPECT_EQ(scanner.GetAttempts(), 0);
    // Puts the unit back into the obstacle. Otherwise the remaining cases would find nothing
    // simply because the ground is free, whatever their flags say.
    chassis_->position = Vec3(512.0f, 512.0f, 0.0f);
  }
}

// --- Fire --------------------------------------------------------------------------------------------

TEST_F(Scanners, OnlyAFireSphereTouchingTheUnitsBoxBurnsAndNoFreeSpotGivesNoOrder) {
  const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
  // The storage is shared and has to be initialised with bounds before a handle can register in
  // it; it is cleared again at the end of the test.
  Scene::GetSpatialStorage(0).Init(map);
  // The east side of the unit's box, from which the gaps below are measured.
  const float edge = 200.0f + actor_->GetRadius();
  struct eCase {
    float gap;  // from the unit's box to the sphere's surface
    bool found;
  };
  // Beyond 8 m the sphere is not even queried; within, only touching counts.
  const eCase cases[] = {{-1.0f, true}, {1.0f, false}, {161.0f, false}};
  for (const eCase& c : cases) {
    // The sphere has radius 10, so a centre 10 + gap east of the edge leaves its surface exactly
    // gap away from the box.
    eBoundingSphere3 fire(10.0f, Vec3(edge + 10.0f + c.gap, 200.0f, 0.0f));
    eSpatialStorage::eHandle handle;
    handle.Init(&Scene::GetSpatialStorage(0), &fire, Actor::eBurnScanner::kFireCategory, 0);
    handle.Register(-1);
    Actor::eBurnScanner scanner;
    Own(scanner);
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.found) << c.gap;
    ASSERT_EQ(scanner.GetCircles().size(), c.found ? 1u : 0u) << c.gap;
    if (c.found) {
      // The circle to be left is larger than the fire itself, 30 against 10, so an escape has to
      // keep some distance from the flames.
      EXPECT_FLOAT_EQ(scanner.GetCircles()[0].radius, 30.0f);
      const tRef<Order::eOrder> escape = scanner.MakeOrder();
      const auto* move = dynamic_cast<const Order::eMove*>(escape.Get());
      ASSERT_NE(move, nullptr);
      EXPECT_FALSE(scanner.GetCircles()[0].Contains2(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y)));
      // The second MakeOrder works on the circles of the same scan, but now every path is too
      // dear. Unlike the crush scanner, this one has no random step to fall back on and returns
      // null, so its caller must check for that.
      Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2&, const Vec2&,
                                                     const eGameEntity*) {
        Actor::ePathfindingCalls::eStraightPath path;
        path.cost = 100000.0f;
        return path;
      });
      EXPECT_EQ(scanner.MakeOrder(), nullptr) << "nothing free after ring 8";
    }
    // The handle was given the address of a sphere local to this loop pass, so it must leave the
    // storage before the sphere dies. It would also still be there for the next case to find.
    handle.Unregister();
  }
  Scene::GetSpatialStorage(0).Clear();
}

// --- Grenades and explosives -------------------------------------------------------------------------

TEST_F(Scanners, AnExplosiveCountsWithinDetectBoomOrSeenAndInsideTheDangerZone) {
  // The scanner learns of explosives through the unit's sensor, so placing the barrel in the world
  // is not enough: each case also writes a record for it.
  const tRef<ActorTests::eFakeSensor> sensor = world_.GiveSensor(*actor_);
  Actor::eGrenadeScanner scanner;
  Own(scanner);
  // Without constants: 7, 4 and 1 metres.
  EXPECT_FLOAT_EQ(scanner.GetDangerZone(), 140.0f);
  EXPECT_FLOAT_EQ(scanner.GetDetectBoom(), 80.0f);
  EXPECT_FLOAT_EQ(scanner.GetDetectGrenade(), 20.0f);
  tRef<eActor> barrel = world_.NewActor(false);
  barrel->SetFlag(eGameEntity::FlagExplosive, true);
  struct eCase {
    float distance;
    bool seen;
    bool found;
  };
  // An unseen explosive counts up to 80 units, so 79 is found and 81 is not. Being seen lifts that
  // limit but not the danger zone of 140, so 139 is found and 141 is not.
  const eCase cases[] = {{79.0f, false, true}, {81.0f, false, false}, {139.0f, true, true}, {141.0f, true, false}};
  for (const eCase& c : cases) {
    const Vec3 at(200.0f + c.distance, 200.0f, 0.0f);
    barrel->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    Actor::Sensor::eEntry record;
    record.unit = barrel.Get();
    record.entity = barrel.Get();
    // This bit marks the record as seen; with 0 the barrel is known to the sensor but not in
    // sight.
    record.status = c.seen ? 0x20000000u : 0u;
    sensor->memory[1] = {record};
    // One scanner serves all the cases, so each scan must also forget what the one before it
    // found: 81 comes right after the hit at 79.
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.found) << c.distance;
    if (c.found) {
      EXPECT_EQ(scanner.GetFound(), barrel.Get());
    }
  }
}

// --- Leaving the play area ---------------------------------------------------------------------

bool Playing(Scene::eManagerFacts& facts) {
  facts.playing = true;
  return true;
}

TEST_F(Scanners, ARetreatingAISoldierOutsideThePlayAreaForMoreThanASecondIsFound) {
  // The probe makes the scene report a running game; it is taken out at the end so that later
  // tests do not inherit it.
  Scene::SetManagerProbe(&Playing);
  Actor::HumanCalls().isHumanBrain.Bind([](const eActor*) { return true; });
  Actor::HumanCalls().stance.Bind([](const eActor*) { return 0; });
  world_.SetTime(10000);
  // Far outside any play area.
  chassis_->position = Vec3(-100000.0f, -100000.0f, 0.0f);
  // ClampPoint changes the point it is given, so it gets a copy. Its return value of true confirms
  // that the position really is outside; without that the test could pass or fail for the wrong
  // reason.
  Vec3 probe = chassis_->position;
  ASSERT_TRUE(Scene::Clippers().GetForEntity(actor_.Get()).ClampPoint(probe, 0.0f));
  // The same situation is run for an AI soldier and then for one under user control, who must not
  // be found however long he stays outside.
  for (bool user : {false, true}) {
    actor_->GetBrain()->SetControl(user ? 1 : 0);
    Actor::eRetreatOutOfWorldBoundScanner scanner;
    Own(scanner);
    // Each pass starts at 10000 again, so the scans fall at 11000 and 11001. The limit is strict:
    // exactly 1000 ms is not enough, and one millisecond more is.
    world_.SetTime(10000);
    world_.Advance(1000);
    scanner.Scan();
    EXPECT_FALSE(scanner.IsFound()) << "1000 ms is not more than a second";
    world_.Advance(1);
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), !user) << user;
  }
  Actor::HumanCalls().isHumanBrain.Unbind();
  Actor::HumanCalls().stance.Unbind();
  Scene::SetManagerProbe(nullptr);
}

// --- Avoiding a grenade ------------------------------------------------------------------------

TEST_F(Scanners, AHarmlessGrenadeIsWaitedOutAndNoPossibleReactionFails) {
  // Neither flagged explosive nor holding a grenade item, so the order sees nothing that can go
  // off.
  tRef<eActor> dud = world_.NewActor(false);
  {
    const tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(dud.Get());
    order->SetOwner(actor_.Get());
    world_.SetTime(1000);
    // Update returns 0 while the order goes on, 1 when it has finished and 2 when it has failed;
    // the checks below meet all three.
    EXPECT_EQ(order->Update(), 0);
    auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
    EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageWaiting);
    // The wait is drawn at random: at least 500 ms and less than 1500 ms from the start at 1000.
    // The checks therefore use the range and then the end that was actually drawn.
    EXPECT_GE(avoid.GetWaitEnd(), 1500);
    EXPECT_LT(avoid.GetWaitEnd(), 2500);
    EXPECT_NE(flags_ & 0x100, 0u);
    // One millisecond before the end the order still waits, and at the end itself it finishes, so
    // the end counts as reached.
    world_.SetTime(avoid.GetWaitEnd() - 1);
    EXPECT_EQ(order->Update(), 0);
    world_.SetTime(avoid.GetWaitEnd());
    EXPECT_EQ(order->Update(), 1);
    EXPECT_EQ(flags_ & 0x100, 0u) << "the stop clears the flag";
  }
  // An explosive with every way blocked: no escape, no cover, no way out.
  dud->SetFlag(eGameEntity::FlagExplosive, true);
  const Vec3 at(205.0f, 200.0f, 0.0f);
  dud->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  for (int x = 0; x < eFakeWorld::kGrid; ++x) {
    for (int y = 0; y < eFakeWorld::kGrid; ++y) world_.SetCellBlocked(x, y, true);
  }
  const tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(dud.Get());
  order->SetOwner(actor_.Get());
  // The failure comes on the first Update, without any waiting, and it clears the flag just as a
  // normal finish does.
  EXPECT_EQ(order->Update(), 2);
  EXPECT_EQ(flags_ & 0x100, 0u);
}

TEST_F(Scanners, AnExplosiveWithAWayOutOfItsCircleIsRunFrom) {
  tRef<eActor> barrel = world_.NewActor(false);
  barrel->SetFlag(eGameEntity::FlagExplosive, true);
  const Vec3 at(205.0f, 200.0f, 0.0f);
  barrel->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  const tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(barrel.Get());
  order->SetOwner(actor_.Get());
  EXPECT_EQ(order->Update(), 0);
  auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
  // Of the free directions the one farthest from the explosive wins: away
  // from it, 2 m along.
  EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageEscaping);
  const auto* move = dynamic_cast<const Order::eMove*>(avoid.GetChild());
  ASSERT_NE(move, nullptr);
  // 2 m are 40 units, so running due west from 200 ends at 160, with the explosive at 205 behind
  // him.
  EXPECT_NEAR(move->GetRoute().Goal().x, 160.0f, 1e-3f);
  EXPECT_NEAR(move->GetRoute().Goal().y, 200.0f, 1e-3f);
  // The escape is still under way, so the flag is cleared by the stop here and not by the order
  // finishing.
  order->Stop();
  EXPECT_EQ(flags_ & 0x100, 0u);
}

TEST_F(Scanners, WithOneUsableDirectionCoverIsSearchedWithTheGrenadeSettings) {
  tRef<eActor> barrel = world_.NewActor(false);
  barrel->SetFlag(eGameEntity::FlagExplosive, true);
  const Vec3 at(205.0f, 200.0f, 0.0f);
  barrel->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  // Every direction but east (k = 0) is blocked by a straight path that
  // costs too much.
  Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2& start, const Vec2& end,
                                                 const eGameEntity*) {
    Actor::ePathfindingCalls::eStraightPath path;
    // East is recognised by an end more than 1 unit further in x at the same y. Cost 10 passes as
    // free and 100000 does not.
    path.cost = end.x > start.x + 1.0f && std::fabs(end.y - start.y) < 1e-3f ? 10.0f : 100000.0f;
    return path;
  });
  Actor::eCoverCalls::eSearchSettings seen;
  int searches = 0;
  // The hook captures seen and searches by reference, so it is unbound right after the one Update
  // that needs it. Returning false means that no cover was found.
  Actor::CoverCalls().searchSpots.Bind([&](eActor*, const Vec2&, float radius, const Actor::eCoverCalls::eSearchSettings& s,
                                           std::vector<Cover::eSpot>&) {
    ++searches;
    EXPECT_FLOAT_EQ(radius, 100.0f);
    seen = s;
    return false;
  });
  const tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(barrel.Get());
  order->SetOwner(actor_.Get());
  (void)order->Update();
  Actor::CoverCalls().searchSpots.Unbind();
  // The single direction scores 0: cover is asked, with the ninth option
  // off and the grenade's tuning row.
  EXPECT_EQ(searches, 1);
  // The ninth option is bit 8 of the search options. It has the same value as the flag bit 0x100
  // that the order sets on the unit, but the two have nothing to do with each other.
  EXPECT_EQ(seen.options & 0x100u, 0u);
  const float row[8] = {10.0f, 0.0f, 10.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(seen.tuning[i], row[i]) << i;
  order->Stop();
}

// --- Grenades on the ground ---------------------------------------------------------------

// A soldier with a state machine whose postures can be asked for, and
// grenades: live ones (an item of a stuff tagged "grenade" in the stuff
// holder) or bare explosives, lying still or rolling along x.
class Grenades : public Scanners {
 protected:
  void SetUp() override {
    // The base comes first because it binds the hooks and sets up the actor that the rest of this
    // fixture stands beside.
    Scanners::SetUp();
    stuff_ = tRef<eStuff>(new eStuff(), kAdoptRef);
    eTags tags;
    tags.FromString("grenade", ' ');
    stuff_->AddAllTags(tags);
    holderPrototype_ = EntityTests::ParseGameEntity(R"({game_entity {Extender "stuff"}})");
    ASSERT_NE(holderPrototype_, nullptr);
    // The one state "down" carries the tags of all four requests. The tests must therefore ask for
    // the status of a request by name; the current state would not tell a kick from lying down.
    soldierPrototype_ = ActorTests::ReadDescription(R"({actor {Brain "actor"} {Fsm "test"
        {state "stand" {tag "stand"} {to "down"}}
        {state "down" {tag "ground-drop"} {tag "grenade-lie"} {tag "grenade-cover"} {tag "hold-nothing"} {to "stand"}}
        {start "stand"}
        {request "ground-drop"} {request "grenade-lie"} {request "grenade-cover"} {request "hold-nothing"}}})");
    ASSERT_NE(soldierPrototype_, nullptr);
    soldier_ = ActorTests::Spawn(*soldierPrototype_);
    soldier_->GetFsm()->Update();
    legs_ = world_.GiveChassis(*soldier_);
    legs_->position = Vec3(200.0f, 200.0f, 0.0f);
    soldier_->ChangePlayer(0);
    sensor_ = world_.GiveSensor(*soldier_);
    // A fixed seed makes the random choices the same on each run, whatever tests ran before.
    Core::g_CurrentRandom->SetSeed(17);
  }
  void TearDown() override {
    // Links are cut before the references are dropped, since a test may have left a grenade linked
    // to a thrower who no longer exists in the test's own scope.
    for (const tRef<eGameEntity>& grenade : grenades_) grenade->CreateLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
    grenades_.clear();
    // The soldier is released while the base hooks are still bound, so flag changes made on his
    // way out still have somewhere to go.
    soldier_.Reset();
    Scanners::TearDown();
  }
  // Makes a grenade from the holder prototype and keeps it until TearDown, so those of earlier
  // cases stay in the world. A live one holds an item tagged "grenade"; otherwise it is merely
  // flagged explosive. A speed of 0 leaves it without a simulation.
  eGameEntity* Grenade(const Vec3& at, float metresPerSecond, bool live) {
    tRef<eGameEntity> grenade = EntityTests::GameCopyOf(*holderPrototype_);
    if (live) {
      auto* holder = dynamic_cast<Entity::eStuffExtender*>(grenade->GetExtenders().GetQuickSlot(1));
      auto* item = new Inventory::eItem(eStuffObject{stuff_.Get(), 1});
      item->SetEntity(grenade.Get());
      holder->SetItem(item, true);
    } else {
      grenade->SetFlag(eGameEntity::FlagExplosive, true);
    }
    grenade->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    grenade->SetFlag(eGameEntity::FlagSimulationAble, true);
    if (metresPerSecond > 0.0f) {
      EXPECT_TRUE(grenade->StartSimulation(1, "test"));
      // Body velocities are in units per millisecond: 1 m/s is 20 units in 1000 ms, or 0.02. A
      // speed of 0.6 m/s becomes 0.012.
      grenade->GetSimulator()->GetBody().SetVelocity(Vec3(metresPerSecond * 0.02f, 0.0f, 0.0f));
    }
    grenades_.push_back(grenade);
    return grenade.Get();
  }
  // Returns the order with its owner set but not yet updated, so the caller can note the state
  // before the first Update decides on a reaction.
  tRef<Order::eOrder> Avoid(eGameEntity* grenade) {
    tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(grenade);
    order->SetOwner(soldier_.Get());
    return order;
  }
  int32_t Status(const char* request) const { return soldier_->GetFsm()->RequestStatus(eTag(request)); }
  // The null position leaves him where he stands; only the direction he faces changes.
  void Face(const Vec3& direction) { soldier_->SetPlacement(nullptr, &direction, eEntity::PlaceOrientation); }

  tRef<eStuff> stuff_;
  tRef<eGameEntity> holderPrototype_;
  tRef<eActor> soldierPrototype_;
  // The soldier the grenade tests act on. The base's actor_ also stands at (200, 200) but gets
  // none of these orders, and legs_ and sensor_ belong to this one.
  tRef<eActor> soldier_;
  tRef<eScriptedChassis> legs_;
  tRef<ActorTests::eFakeSensor> sensor_;
  std::vector<tRef<eGameEntity>> grenades_;
};

TEST_F(Grenades, AStillLiveGrenadeAtTheFeetIsKickedOneLyingCloseIsRunToOthersAreEscaped) {
  // The soldier at (200, 200) faces +x; the mean of his stage-2 records
  // lies north of him, so a kick goes along (1, -1).
  struct eCase {
    const char* name;
    float distance;  // east of the soldier
    float speed;     // m/s
    bool live;
    const char* reaction;  // "kick", "run to", "escape"
  };
  // At 20 units to the metre the kick reaches 6 units but not 10, and running to the grenade
  // reaches 30 but not 40. Speed and kind matter as well: at the same 6 units, a rolling grenade
  // or a bare explosive is run from.
  const eCase cases[] = {
      {"still live at 0.3 m", 6.0f, 0.0f, true, "kick"},
      {"rolling at 0.6 m/s", 6.0f, 0.6f, true, "escape"},
      {"an explosive at 0.3 m", 6.0f, 0.0f, false, "escape"},
      {"still live at 1.5 m", 30.0f, 0.0f, true, "run to"},
      {"still live at 0.5 m", 10.0f, 0.0f, true, "run to"},
      {"still live at 2 m", 40.0f, 0.0f, true, "escape"},
  };
  Actor::Sensor::eEntry seen;
  seen.point = Vec3(200.0f, 300.0f, 0.0f);
  Actor::Sensor::eEntry other;
  other.point = Vec3(200.0f, 260.0f, 0.0f);
  // The mean of the two points is (200, 280), due north of him. Away from it is (0, -1), which
  // together with his facing (1, 0) gives the expected (1, -1).
  sensor_->memory[2] = {seen, other};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The kick case leaves the loop body without a stop, so its posture request would still be
    // active in the next case and look like a second kick.
    soldier_->GetFsm()->ReleaseAll();
    eGameEntity* grenade = Grenade(Vec3(200.0f + c.distance, 200.0f, 0.0f), c.speed, c.live);
    // Noted before the order runs, because the rolling grenade has a speed of its own and "not
    // kicked" means unchanged, not zero.
    const Vec3 before = grenade->GetVelocity();
    const tRef<Order::eOrder> order = Avoid(grenade);
    const uint32_t draws = Core::g_CurrentRandom->GetCount();
    EXPECT_EQ(order->Update(), 0);
    EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws) << "no draws while a reaction is possible";
    auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
    const std::string reaction = c.reaction;
    // Compares two truths, so it checks both that a kick asks for the posture and that the other
    // reactions do not.
    EXPECT_EQ(Status("ground-drop") == Actor::eFsm::StatusActive, reaction == "kick");
    const Vec3 v = grenade->GetVelocity();
    if (reaction == "kick") {
      // 9 m/s, 45 degrees up, along (1, -1) / sqrt 2.
      EXPECT_EQ(avoid.GetChild(), nullptr);
      EXPECT_TRUE(avoid.IsPostureRequested());
      // 9 m/s is 0.18 units per millisecond. At 45 degrees the upward and the level part are each
      // 0.18 / sqrt 2, about 0.127, and the level part split over x and y gives about 0.09 and
      // -0.09.
      const float s = 0.18f / std::sqrt(2.0f);
      EXPECT_NEAR(v.x, s / std::sqrt(2.0f), 1e-6f);
      EXPECT_NEAR(v.y, -s / std::sqrt(2.0f), 1e-6f);
      EXPECT_NEAR(v.z, s, 1e-6f);
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.18f, 1e-6f);
      continue;
    }
    EXPECT_EQ(v.x, before.x) << "not kicked";
    EXPECT_EQ(v.z, before.z);
    const auto* move = dynamic_cast<const Order::eMove*>(avoid.GetChild());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(legs_->movementMode, 2);
    const Vec3& goal = move->GetRoute().Goal();
    if (reaction == "run to") {
      EXPECT_FLOAT_EQ(goal.x, 200.0f + c.distance);
      EXPECT_FLOAT_EQ(goal.y, 200.0f);
      // Running to the grenade leaves the order in the deciding stage, while an escape moves it on
      // to the escaping stage.
      EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageDeciding);
    } else {
      // The free direction farthest from the grenade: west, 2 m along.
      EXPECT_NEAR(goal.x, 160.0f, 1e-3f);
      EXPECT_NEAR(goal.y, 200.0f, 1e-3f);
      EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageEscaping);
    }
    // No posture was asked for: the stop asks for none.
    order->Stop();
    EXPECT_EQ(Status("hold-nothing"), Actor::eFsm::StatusInactive);
    EXPECT_EQ(flags_ & 0x100, 0u);
  }
}

TEST_F(Grenades, AUserControlledSoldierOnlyTurnsThenLiesDownFacingAwayAndTheStopReleasesIt) {
  soldier_->GetBrain()->SetControl(Actor::ControlUser);
  // Still and live, beyond running-to reach: east is within 2.5 m of it.
  eGameEntity* grenade = Grenade(Vec3(245.0f, 200.0f, 0.0f), 0.0f, true);
  const tRef<Order::eOrder> order = Avoid(grenade);
  auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
  EXPECT_EQ(order->Update(), 0);
  EXPECT_NE(flags_ & 0x100, 0u);
  EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageEscaping);
  const auto* turn = dynamic_cast<const Order::eRotate*>(avoid.GetChild());
  ASSERT_NE(turn, nullptr) << "a user-controlled soldier is not moved";
  EXPECT_EQ(turn->GetTolerance(), 0.0f);
  // The farthest of the points 2.5 m round him: west.
  EXPECT_NEAR(turn->GetTarget().GetPoint().x, 150.0f, 1e-3f);
  EXPECT_NEAR(turn->GetTarget().GetPoint().y, 200.0f, 1e-3f);
  EXPECT_EQ(turn->GetTarget().GetPoint().z, 0.0f);
  EXPECT_EQ(legs_->movementMode, 2);
  EXPECT_EQ(Status("grenade-lie"), Actor::eFsm::StatusInactive);
  // The turn done, the grenade behind him 2.25 m away: he lies down.
  Face(Vec3(-1.0f, 0.0f, 0.0f));
  // The change of stage may take more than one Update. The limit of 5 keeps the test from hanging
  // if it never comes; the check after the loop then fails.
  for (int i = 0; i < 5 && avoid.GetStage() == Order::eAvoidGrenade::StageEscaping; ++i) EXPECT_EQ(order->Update(), 0);
  EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageDown);
  EXPECT_EQ(Status("grenade-lie"), Actor::eFsm::StatusActive);
  const Actor::Fsm::eRequest* lie = soldier_->GetFsm()->FindRequest(eTag("grenade-lie"));
  ASSERT_NE(lie, nullptr);
  EXPECT_NE(lie->ownerText, Actor::Fsm::kOwnerNone) << "under the order's own owner";
  // The two requests differ in owner mode: 0 for the lying, which the order takes back when it
  // stops, and 2 for the empty hands, which stay asked for after the stop.
  EXPECT_EQ(lie->ownerMode, 0);
  EXPECT_EQ(order->Update(), 0) << "down, it stays";
  // The stop releases the lying and asks for empty hands.
  order->Stop();
  EXPECT_EQ(flags_ & 0x100, 0u);
  EXPECT_EQ(Status("grenade-lie"), Actor::eFsm::StatusInactive);
  EXPECT_EQ(Status("hold-nothing"), Actor::eFsm::StatusActive);
  EXPECT_EQ(soldier_->GetFsm()->FindRequest(eTag("hold-nothing"))->ownerMode, 2);
}

TEST_F(Grenades, AnEscapeEndingWithin50OfTheGrenadeIsNotTaken) {
  // Only east and north are free; with east skipped the one left scores 0
  // and no escape is chosen (the way out of the circle is run instead).
  Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2& start, const Vec2& end,
                                                 const eGameEntity*) {
    Actor::ePathfindingCalls::eStraightPath path;
    const bool east = end.x > start.x + 1.0f && std::fabs(end.y - start.y) < 1e-3f;
    const bool north = end.y > start.y + 1.0f && std::fabs(end.x - start.x) < 1e-3f;
    // Two directions are left open so that skipping one still leaves a usable one; the test can
    // then tell a skipped escape from a blocked one.
    path.cost = east || north ? 10.0f : 100000.0f;
    return path;
  });
  struct eCase {
    float gap;  // from the east end (290, 200) to the explosive, south of it
    bool escapes;
  };
  // The end tested is 90 units out, at (290, 200), although the move itself goes just 40. At 49
  // units from the explosive the east is dropped; at 51 both directions count, and north wins
  // because its end is much farther off.
  for (const eCase& c : {eCase{49.0f, false}, eCase{51.0f, true}}) {
    eGameEntity* barrel = Grenade(Vec3(290.0f, 200.0f - c.gap, 0.0f), 0.0f, false);
    const tRef<Order::eOrder> order = Avoid(barrel);
    // The order goes on in both cases: without an escape it still finds the way out of the circle,
    // so only the stage tells them apart.
    EXPECT_EQ(order->Update(), 0) << c.gap;
    auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
    EXPECT_EQ(avoid.GetStage() == Order::eAvoidGrenade::StageEscaping, c.escapes) << c.gap;
    if (c.escapes) {
      // North ends farther from it: 2 m north.
      const auto* move = dynamic_cast<const Order::eMove*>(avoid.GetChild());
      ASSERT_NE(move, nullptr);
      EXPECT_NEAR(move->GetRoute().Goal().x, 200.0f, 1e-3f);
      EXPECT_NEAR(move->GetRoute().Goal().y, 240.0f, 1e-3f);
    }
    order->Stop();
  }
  Actor::PathfindingCalls().straightPath.Unbind();
}

TEST_F(Grenades, AnEscapeClimbingASlopeOf6UnitsOrMoreIsNotTaken) {
  // Flat ground with a step up to a plateau from x = 150 on; the soldier at
  // (100, 200), the explosive 1.5 m west of him. The escapes eastwards run
  // from the flat onto the plateau.
  legs_->position = Vec3(100.0f, 200.0f, 0.0f);
  eGameEntity* barrel = Grenade(Vec3(70.0f, 200.0f, 0.0f), 0.0f, false);
  struct eCase {
    int step;
    Vec2 goal;
  };
  // 67.5 degrees from east. An end 90 units out at this angle lies at x of about 134, still on the
  // flat, while one at 45 degrees would reach about 164, on the plateau.
  const float a = 67.5f * 3.14159265358979f / 180.0f;
  const eCase cases[] = {
      {5, Vec2(140.0f, 200.0f)},  // east, farthest from the explosive
      {6, Vec2(100.0f + 40.0f * std::cos(a), 200.0f + 40.0f * std::sin(a))},  // the farthest on the flat
  };
  for (const eCase& c : cases) {
    // Each case builds its own ground and releases it at the end of the pass, so the step of 5 is
    // gone before the step of 6 is read.
    Scene::CreateTerritory();
    const int step = c.step;
    // A net cell is 10 units wide, so the cells from 15 on put the edge of the plateau at x = 150.
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40, [step](int x, int) { return SceneTests::eNetCell{x >= 15 ? step : 0, 1, 1}; }));
    ASSERT_EQ(Scene::GetTerrainHeight(Vec3(165.0f, 200.0f, 0.0f)), static_cast<float>(c.step));
    // The goal of the eastward move at x = 140 is still on the flat. The climb is met only farther
    // along the tested path, so checking the height at the goal alone would miss it.
    ASSERT_EQ(Scene::GetTerrainHeight(Vec3(140.0f, 200.0f, 0.0f)), 0.0f);
    const tRef<Order::eOrder> order = Avoid(barrel);
    EXPECT_EQ(order->Update(), 0) << c.step;
    auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
    EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageEscaping) << c.step;
    const auto* move = dynamic_cast<const Order::eMove*>(avoid.GetChild());
    ASSERT_NE(move, nullptr);
    EXPECT_NEAR(move->GetRoute().Goal().x, c.goal.x, 1e-3f) << c.step;
    EXPECT_NEAR(move->GetRoute().Goal().y, c.goal.y, 1e-3f) << c.step;
    order->Stop();
    Scene::ReleaseTerritory();
  }
}

TEST_F(Grenades, TheScannerIgnoresAGrenadeRollingAt3MetresASecondOrHeld) {
  Actor::eGrenadeScanner scanner;
  scanner.SetOwner(soldier_->GetBrain());
  // Someone for the held grenade to be linked to; he takes no other part.
  const tRef<eActor> thrower = world_.NewActor();
  struct eCase {
    const char* name;
    float speed;
    bool held;
    int stage;
    bool found;
  };
  // The speed limit is strict: 2.9 m/s is found and exactly 3 is not. The last two cases lie still
  // at the same place, so the link or the stage of the record is the sole reason they are ignored.
  const eCase cases[] = {
      {"still", 0.0f, false, 3, true},          {"at 2.9 m/s", 2.9f, false, 3, true},
      {"at 3 m/s", 3.0f, false, 3, false},      {"at 3.1 m/s", 3.1f, false, 3, false},
      {"in a hand", 0.0f, true, 3, false},      {"in stage 2", 0.0f, false, 2, false},
  };
  for (const eCase& c : cases) {
    // Seen, 1 m away (inside the danger zone).
    eGameEntity* grenade = Grenade(Vec3(220.0f, 200.0f, 0.0f), c.speed, true);
    if (c.held) grenade->CreateLinker().SetLink(thrower.Get(), Entity::eLinker::LinkHeld);
    Actor::Sensor::eEntry record;
    record.entity = grenade;
    record.status = 0x20000000u;
    // Every stage is emptied, not just the one about to be filled. Otherwise a stage 3 record from
    // an earlier case would still be found in the case that uses stage 2.
    for (auto& stage : sensor_->memory) stage.clear();
    sensor_->memory[static_cast<size_t>(c.stage)] = {record};
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.found) << c.name;
    if (c.found) {
      // Grenades of earlier cases still lie at the same spot, so the check is for this very
      // entity.
      EXPECT_EQ(scanner.GetFound(), grenade) << c.name;
    }
  }
}

}  // namespace

}  // namespace DangerScannerTests
