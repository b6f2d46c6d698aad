// The danger scanners and the avoid-grenade order on the fake world: when
// a vehicle's track endangers a unit and the escape it gets, the danger
// zone ahead of a standing vehicle, when a unit counts as stuck, which
// explosives the grenade scanner sees, a retreat beyond the play area, and
// the avoid-grenade order's waiting, failing and stopping.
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
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "order/complex_order.h"
#include "scene/camera/clip_regions.h"
#include "scene/play_flag.h"
#include "scene/scene_storage.h"

namespace DangerScannerTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

class Scanners : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewHuman();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->position = Vec3(200.0f, 200.0f, 0.0f);
    actor_->ChangePlayer(0);
    Actor::ChassisCalls().setFlagBits.Bind([this](eResource*, uint32_t bits, bool on) {
      flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
      flagCalls_.push_back((on ? "+" : "-") + std::to_string(bits));
    });
    Actor::PathfindingCalls().collisionTracks.Bind(
        [this]() { return std::span<const Actor::ePathfindingCalls::eCollisionTrack>(tracks_); });
  }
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
    vehicle->SetId(static_cast<uint16_t>(0x300 + vehicles_.size()));
    vehicles_.push_back(vehicle);
    Actor::ePathfindingCalls::eCollisionTrack track;
    track.entity = vehicle.Get();
    track.unitId = vehicle->GetId();
    track.points = {Vec2(100.0f, 200.0f), Vec2(300.0f, 200.0f)};
    track.halfWidth = 20.0f;
    track.boxMin = Vec2(100.0f, 180.0f);
    track.boxMax = Vec2(300.0f, 220.0f);
    tracks_.push_back(track);
    return vehicle.Get();
  }
  // The owner brain of a scanner.
  template <class tScanner>
  void Own(tScanner& scanner) {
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
    float offset;
    bool hostile;
    bool danger;
  };
  const eCase cases[] = {{27.9f, false, true},  {28.1f, false, false}, {57.9f, true, true},
                         {58.1f, true, false},  {0.0f, true, true},     {0.0f, false, true}};
  world_.SetRelation(0, 1, Scene::RelationEnemy);
  world_.SetRelation(1, 0, Scene::RelationEnemy);
  for (const eCase& c : cases) {
    tracks_.clear();
    (void)Vehicle(c.hostile ? 1 : 0);
    chassis_->position = Vec3(200.0f, 200.0f + c.offset, 0.0f);
    Actor::eCrushScannerVehicle scanner;
    Own(scanner);
    flags_ = 0x8;
    scanner.Scan();
    EXPECT_EQ(scanner.IsFound(), c.danger) << c.offset << " " << c.hostile;
    EXPECT_EQ(scanner.GetVehicles().size(), c.danger ? 1u : 0u);
    // No danger clears the avoiding bit.
    EXPECT_EQ((flags_ & 0x8) != 0, c.danger) << c.offset;
  }
}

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
  EXPECT_NEAR(std::hypot(goal.x - 200.0f, goal.y - 200.0f), 30.0f, 1e-3f);
  EXPECT_GT(move->GetRoute().cost, 0.0f);
}

TEST_F(Scanners, ACrushEscapeFromOutsideEveryCapsuleIsAZeroLengthZeroCostMove) {
  Actor::eCrushScannerVehicle scanner;
  Own(scanner);
  scanner.Scan();
  EXPECT_FALSE(scanner.IsFound());
  const tRef<Order::eOrder> order = scanner.MakeOrder();
  const auto* move = dynamic_cast<const Order::eMove*>(static_cast<Order::eComplexOrder&>(*order).GetChild(1));
  ASSERT_NE(move, nullptr);
  ASSERT_EQ(move->GetRoute().points.size(), 2u);
  EXPECT_EQ(move->GetRoute().points[0].x, move->GetRoute().points[1].x);
  EXPECT_EQ(move->GetRoute().points[0].y, move->GetRoute().points[1].y);
  EXPECT_EQ(move->GetRoute().cost, 0.0f);
}

TEST_F(Scanners, WithNoFreeSpotTheCrushEscapeIsARandomStepOfTwoDraws) {
  (void)Vehicle(1);
  Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2&, const Vec2&,
                                                 const eGameEntity*) {
    Actor::ePathfindingCalls::eStraightPath path;
    path.cost = 100000.0f;
    return path;
  });
  Actor::eCrushScannerVehicle scanner;
  Own(scanner);
  scanner.Scan();
  const uint32_t before = Core::g_CurrentRandom->GetCount();
  const tRef<Order::eOrder> order = scanner.MakeOrder();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - before, 2u);
  const auto* task = dynamic_cast<const Order::eMoveTask*>(static_cast<Order::eComplexOrder&>(*order).GetChild(1));
  ASSERT_NE(task, nullptr);
  const Vec2 to = task->GetTask().point;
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
  for (const eCase& c : {eCase{50.0f, false}, eCase{0.0f, false}, eCase{50.0f, true}}) {
    eBoundingCapsule2 zone;
    const float length = Actor::eCrushScanner::MakeDangerZone(zone, *actor_, *vehicle, c.minimum, 1000.0f, c.addWidth);
    EXPECT_FLOAT_EQ(length, std::max(w, c.minimum) + (c.addWidth ? w : 0.0f));
    EXPECT_FLOAT_EQ(zone.radius, actor_->GetRadius() + 30.0f + w);
    EXPECT_FLOAT_EQ(zone.core.start.x, zone.core.end.x);
    EXPECT_FLOAT_EQ(zone.core.start.y, zone.core.end.y);
  }
}

// --- Stuck -------------------------------------------------------------------------------------

TEST_F(Scanners, OnlyARestingFreeUnitWithoutCoverCountsAsStuckAndItsTriesGrow) {
  // Inside the fake world's obstacle block.
  chassis_->position = Vec3(512.0f, 512.0f, 0.0f);
  const tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*actor_);
  struct eCase {
    bool resting;
    bool inCover;
    bool stuck;
  };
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
    chassis_->position = Vec3(512.0f, 512.0f, 0.0f);
  }
}

// --- Fire --------------------------------------------------------------------------------------------

TEST_F(Scanners, OnlyAFireSphereTouchingTheUnitsBoxBurnsAndNoFreeSpotGivesNoOrder) {
  const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(map);
  const float edge = 200.0f + actor_->GetRadius();
  struct eCase {
    float gap;  // from the unit's box to the sphere's surface
    bool found;
  };
  // Beyond 8 m the sphere is not even queried; within, only touching counts.
  const eCase cases[] = {{-1.0f, true}, {1.0f, false}, {161.0f, false}};
  for (const eCase& c : cases) {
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
      EXPECT_FLOAT_EQ(scanner.GetCircles()[0].radius, 30.0f);
      const tRef<Order::eOrder> escape = scanner.MakeOrder();
      const auto* move = dynamic_cast<const Order::eMove*>(escape.Get());
      ASSERT_NE(move, nullptr);
      EXPECT_FALSE(scanner.GetCircles()[0].Contains2(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y)));
      Actor::PathfindingCalls().straightPath.Bind([](const Actor::ePatherUnit&, const Vec2&, const Vec2&,
                                                     const eGameEntity*) {
        Actor::ePathfindingCalls::eStraightPath path;
        path.cost = 100000.0f;
        return path;
      });
      EXPECT_EQ(scanner.MakeOrder(), nullptr) << "nothing free after ring 8";
    }
    handle.Unregister();
  }
  Scene::GetSpatialStorage(0).Clear();
}

// --- Grenades and explosives -------------------------------------------------------------------------

TEST_F(Scanners, AnExplosiveCountsWithinDetectBoomOrSeenAndInsideTheDangerZone) {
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
  const eCase cases[] = {{79.0f, false, true}, {81.0f, false, false}, {139.0f, true, true}, {141.0f, true, false}};
  for (const eCase& c : cases) {
    const Vec3 at(200.0f + c.distance, 200.0f, 0.0f);
    barrel->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    Actor::Sensor::eEntry record;
    record.unit = barrel.Get();
    record.entity = barrel.Get();
    record.status = c.seen ? 0x20000000u : 0u;
    sensor->memory[1] = {record};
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
  Scene::SetManagerProbe(&Playing);
  Actor::HumanCalls().isHumanBrain.Bind([](const eActor*) { return true; });
  Actor::HumanCalls().stance.Bind([](const eActor*) { return 0; });
  world_.SetTime(10000);
  // Far outside any play area.
  chassis_->position = Vec3(-100000.0f, -100000.0f, 0.0f);
  Vec3 probe = chassis_->position;
  ASSERT_TRUE(Scene::Clippers().GetForEntity(actor_.Get()).ClampPoint(probe, 0.0f));
  for (bool user : {false, true}) {
    actor_->GetBrain()->SetControl(user ? 1 : 0);
    Actor::eRetreatOutOfWorldBoundScanner scanner;
    Own(scanner);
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
  tRef<eActor> dud = world_.NewActor(false);
  {
    const tRef<Order::eOrder> order = Order::eAvoidGrenade::Create(dud.Get());
    order->SetOwner(actor_.Get());
    world_.SetTime(1000);
    EXPECT_EQ(order->Update(), 0);
    auto& avoid = static_cast<Order::eAvoidGrenade&>(*order);
    EXPECT_EQ(avoid.GetStage(), Order::eAvoidGrenade::StageWaiting);
    EXPECT_GE(avoid.GetWaitEnd(), 1500);
    EXPECT_LT(avoid.GetWaitEnd(), 2500);
    EXPECT_NE(flags_ & 0x100, 0u);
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
  EXPECT_NEAR(move->GetRoute().Goal().x, 160.0f, 1e-3f);
  EXPECT_NEAR(move->GetRoute().Goal().y, 200.0f, 1e-3f);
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
    path.cost = end.x > start.x + 1.0f && std::fabs(end.y - start.y) < 1e-3f ? 10.0f : 100000.0f;
    return path;
  });
  Actor::eCoverCalls::eSearchSettings seen;
  int searches = 0;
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
  EXPECT_EQ(seen.options & 0x100u, 0u);
  const float row[8] = {10.0f, 0.0f, 10.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(seen.tuning[i], row[i]) << i;
  order->Stop();
}

}  // namespace

}  // namespace DangerScannerTests
