// The bind orders on the fake world: each kind's candidates, when they count
// as reached and the approach it plans; the base's planning (closing in,
// re-planning for a target that moved, no progress, blocked tries); the
// candidate query; saved binds written, read and written again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/bind_bone.h"
#include "actor/bind_for_board.h"
#include "actor/bind_hand.h"
#include "actor/bind_position.h"
#include "actor/bind_tight.h"
#include "actor/bind_volume.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/wait_order.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"
#include "order/complex_order.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "testsupport/io/text_data.h"

namespace BindOrderTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

class Binds : public testing::Test {
 protected:
  void SetUp() override {
    const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    actor_ = world_.NewActor();
    chassis_ = world_.GiveChassis(*actor_);
    // Every move arrives at once where the actor stands: the plans are
    // what these tests look at.
    chassis_->moveAnswers = {6};
  }
  void TearDown() override {
    for (const tRef<eGameEntity>& entity : registered_) Scene::RegisterEntity(entity.Get(), false);
    registered_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  }

  void Place(const Vec2& at) { chassis_->position = Vec3(at.x, at.y, 0.0f); }
  // The actor faces along the direction (x, y).
  void Face(const Vec2& direction) {
    Mat34& m = actor_->WorldMatrix();
    m.R0 = Vec3(direction.x, direction.y, 0.0f);
    m.R1 = Vec3(-direction.y, direction.x, 0.0f);
    m.R2 = Vec3(0.0f, 0.0f, 1.0f);
  }
  // A placed, refreshed entity of the description body, registered with the
  // scene (so saved binds find it again).
  tRef<eGameEntity> Entity(const std::string& body, const Vec3& at) {
    prototypes_.push_back(EntityTests::ParseGameEntity("{game_entity " + body + "}"));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->Refresh();
    entity->SetId(static_cast<uint16_t>(0x200 + registered_.size()));
    Scene::RegisterEntity(entity.Get(), true);
    registered_.push_back(entity);
    return entity;
  }
  tRef<Order::eOrder> Own(tRef<Order::eOrder> order) {
    order->SetOwner(actor_.Get());
    return order;
  }
  static std::string ChildClass(const Order::eOrder& order) {
    const Order::eOrder* child = static_cast<const Order::eSingleOrder&>(order).GetChild();
    return child ? child->GetClassName() : "";
  }
  static const Order::eMove* ChildMove(const Order::eOrder& order) {
    return dynamic_cast<const Order::eMove*>(static_cast<const Order::eSingleOrder&>(order).GetChild());
  }
  static const std::vector<Vec2>& Candidates(Order::eOrder& order) {
    Order::eOrderQuery query;
    query.kind = 4;
    EXPECT_TRUE(order.Query(query));
    return *reinterpret_cast<const std::vector<Vec2>*>(query.words[0]);
  }
  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> registered_;
};

void ExpectNear(const Vec2& a, const Vec2& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

// --- The position bind ------------------------------------------------------------------------

TEST_F(Binds, APositionBindIsDoneAtItsPointAndWithin16OnceItTestedOnce) {
  struct eCase {
    Vec2 start;
    const char* firstChild;  // after the first update ("" none)
    int32_t firstResult;
    int32_t secondResult;  // -1: not updated again
  };
  const eCase cases[] = {
      {Vec2(100.0f, 100.0f), "", 1, -1},               // on the point: done at the first test (within 1)
      {Vec2(100.5f, 100.0f), "", 1, -1},               // within 1
      {Vec2(110.0f, 100.0f), "eMove", 0, 1},           // 10 off: an approach, then reached within 16
      {Vec2(130.0f, 100.0f), "eMove", 0, 2},           // 30 off, and no progress: the second plan fails
      {Vec2(800.0f, 100.0f), "eMoveTask", 0, -1},      // outside R (radius + 400 + 200): closing in
  };
  for (const eCase& c : cases) {
    Place(c.start);
    const tRef<Order::eOrder> bind = Own(Order::eBindPosition::Create(Vec3(100.0f, 100.0f, 0.0f)));
    EXPECT_EQ(bind->Update(), c.firstResult) << c.start.x;
    EXPECT_EQ(ChildClass(*bind), c.firstChild) << c.start.x;
    if (c.secondResult >= 0) {
      EXPECT_EQ(bind->Update(), c.secondResult) << c.start.x;
    }
    bind->Stop();
  }
}

TEST_F(Binds, ClosingInMovesIntoTheCircleOfTheApproachRadius) {
  Place(Vec2(900.0f, 100.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindPosition::Create(Vec3(100.0f, 100.0f, 0.0f)));
  ASSERT_EQ(bind->Update(), 0);
  const auto* task = dynamic_cast<const Order::eMoveTask*>(static_cast<Order::eSingleOrder&>(*bind).GetChild());
  ASSERT_NE(task, nullptr);
  const auto& b = static_cast<const Order::eBind&>(*bind);
  EXPECT_EQ(b.GetPhase(), Order::eBind::PhaseClosingIn);
  EXPECT_FLOAT_EQ(b.GetRadius(), actor_->GetRadius() + 400.0f + 200.0f);
  ASSERT_NE(task->GetTask().area, nullptr);
  EXPECT_TRUE(task->GetTask().area->Contains2(Vec2(100.0f + b.GetRadius() - 1.0f, 100.0f)));
  EXPECT_FALSE(task->GetTask().area->Contains2(Vec2(100.0f + b.GetRadius() + 1.0f, 100.0f)));
  bind->Stop();
}

// --- The tight bind -----------------------------------------------------------------------------

// A straight way clipped where it enters the entity's circle: the contact
// the pather's clip gives (the shared fake clips every way by the radius).
void BindContactClip(eFakeWorld& world) {
  Actor::PathfindingCalls().straightPath.Bind([&world](const Actor::ePatherUnit&, const Vec2& start,
                                                       const Vec2& end, const eGameEntity* clip) {
    Actor::ePathfindingCalls::eStraightPath path;
    Vec2 to = end;
    if (clip) {
      const Vec3& c = clip->GetPosition();
      const float r = clip->GetRadius();
      const float dx = end.x - start.x;
      const float dy = end.y - start.y;
      const float fx = start.x - c.x;
      const float fy = start.y - c.y;
      const float a = dx * dx + dy * dy;
      const float b = 2.0f * (fx * dx + fy * dy);
      const float k = fx * fx + fy * fy - r * r;
      const float d = b * b - 4.0f * a * k;
      if (a > 0.0f && d >= 0.0f) {
        const float t = (-b - std::sqrt(d)) / (2.0f * a);
        if (t >= 0.0f && t <= 1.0f) to = Vec2(start.x + dx * t, start.y + dy * t);
      }
    }
    path.end = to;
    path.length = std::hypot(to.x - start.x, to.y - start.y);
    path.cost = path.length;
    for (int i = 0; i <= 64; ++i) {
      const float t = static_cast<float>(i) / 64.0f;
      if (world.IsPointBlocked(Vec2(start.x + (to.x - start.x) * t, start.y + (to.y - start.y) * t))) {
        path.cost = Actor::ePathTask::kMaxCost;
      }
    }
    return path;
  });
}

TEST_F(Binds, ATightBindPicksItsSpotShortOfTheTarget) {
  BindContactClip(world_);
  const tRef<eGameEntity> crate = Entity("", Vec3(300.0f, 100.0f, 0.0f));
  const float radius = crate->GetRadius();
  struct eCase {
    Vec2 start;
    bool afterTouch;
    float stop;
    bool found;
    Vec2 spot;
    int32_t firstResult;
  };
  const eCase cases[] = {
      // 64 short of the target on a free line.
      {Vec2(100.0f, 100.0f), false, 64.0f, true, Vec2(236.0f, 100.0f), 0},
      // Nearer than 64: the actor's own spot, reached at once, facing it.
      {Vec2(260.0f, 100.0f), false, 64.0f, true, Vec2(260.0f, 100.0f), 1},
      // After touch: 20 short of where the way touches the target.
      {Vec2(100.0f, 100.0f), true, 20.0f, true, Vec2(300.0f - radius - 20.0f, 100.0f), 0},
      // No stop distance: right at the contact.
      {Vec2(100.0f, 100.0f), false, 0.0f, true, Vec2(300.0f - radius, 100.0f), 0},
      // Through the obstacle block: no straight way, the target's position.
      {Vec2(300.0f, 400.0f + 300.0f), false, 0.0f, false, Vec2(300.0f, 100.0f), 0},
  };
  for (const eCase& c : cases) {
    Place(c.start);
    Face(Vec2(1.0f, 0.0f));
    const tRef<Order::eOrder> bind = Own(Order::eBindTight::Create(crate.Get(), c.afterTouch, c.stop));
    const std::string what = std::to_string(c.start.x) + (c.afterTouch ? " after touch " : " ") + std::to_string(c.stop);
    const int32_t first = bind->Update();
    const auto& tight = static_cast<const Order::eBindTight&>(*bind);
    if (tight.GetPhase() == Order::eBind::PhaseClosingIn) {
      // Too far for candidates: this case closes in first.
      EXPECT_FALSE(c.found) << what;
      bind->Stop();
      continue;
    }
    EXPECT_EQ(first, c.firstResult) << what;
    EXPECT_EQ(tight.IsFound(), c.found) << what;
    ASSERT_EQ(Candidates(*bind).size(), 1u) << what;
    ExpectNear(Candidates(*bind)[0], c.spot, 0.01f, what);
    if (c.found && first == 0) {
      const Order::eMove* move = ChildMove(*bind);
      ASSERT_NE(move, nullptr) << what;
      EXPECT_EQ(move->GetMoveFlags(), Order::eMove::MoveNoLookAhead) << what;
      ExpectNear(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y), c.spot, 0.01f, what);
    }
    bind->Stop();
  }
}

TEST_F(Binds, ATightBindWithoutAStraightWayTouchesTheObstacleOrMovesToTheTarget) {
  // The crate stands right behind the obstacle block, the actor in front of
  // it: the straight way is blocked.
  const tRef<eGameEntity> crate = Entity("", Vec3(512.0f, 600.0f, 0.0f));
  Place(Vec2(512.0f, 420.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindTight::Create(crate.Get(), false, 0.0f));
  ASSERT_EQ(bind->Update(), 0);
  EXPECT_FALSE(static_cast<const Order::eBindTight&>(*bind).IsFound());
  // No obstacle area: a move task to the crate's position.
  EXPECT_EQ(ChildClass(*bind), "eMoveTask");
  bind->Stop();
}

// --- The bone bind ------------------------------------------------------------------------------

TEST_F(Binds, ABoneBindApproachesTheBoneWithTheCheaperPath) {
  // Two "examine" bones of a target in the middle of the obstacle block:
  // one beyond the block, nearer as the crow flies, one farther on open
  // ground that is cheaper to walk to.
  const tRef<eGameEntity> target =
      Entity(R"({Skeleton {Bone "root" {Bone "examine_far_side" {Position 0 -82 0}} {Bone "examine_open" {Position 188 88 0}}}})",
             Vec3(512.0f, 512.0f, 0.0f));
  Place(Vec2(512.0f, 600.0f));
  ASSERT_EQ(Order::CreateExamineBind(target.Get())->GetClassName(), std::string("eBindBone"));
  const tRef<Order::eOrder> bind = Own(Order::CreateExamineBind(target.Get()));
  ASSERT_EQ(bind->Update(), 0);
  const std::vector<Vec2>& candidates = Candidates(*bind);
  ASSERT_EQ(candidates.size(), 2u);
  ExpectNear(candidates[0], Vec2(512.0f, 430.0f), 0.01f, "the bone beyond the block");
  ExpectNear(candidates[1], Vec2(700.0f, 600.0f), 0.01f, "the bone on open ground");
  const Order::eMove* move = ChildMove(*bind);
  ASSERT_NE(move, nullptr);
  ExpectNear(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y), candidates[1], 0.01f, "approached");
  bind->Stop();

  // Standing on the bone, facing away from its axis: it turns along it.
  Place(candidates[1]);
  Face(Vec2(-1.0f, 0.0f));
  const tRef<Order::eOrder> there = Own(Order::CreateExamineBind(target.Get()));
  EXPECT_EQ(there->Update(), 0);
  EXPECT_EQ(ChildClass(*there), "eRotate");
  there->Stop();
  Face(Vec2(1.0f, 0.0f));
  const tRef<Order::eOrder> facing = Own(Order::CreateExamineBind(target.Get()));
  EXPECT_EQ(facing->Update(), 1) << "facing along the bone: nothing left to do";
  EXPECT_EQ(static_cast<const Order::eBind&>(*facing).GetChosenCandidate(), 1);
}

TEST_F(Binds, AnEntityWithoutExamineBonesIsExaminedRightUpClose) {
  const tRef<eGameEntity> crate = Entity(R"({Skeleton {Bone "root" {Bone "lid"}}})", Vec3(300.0f, 100.0f, 0.0f));
  const tRef<Order::eOrder> bind = Order::CreateExamineBind(crate.Get());
  ASSERT_EQ(bind->GetClassName(), std::string("eBindTight"));
  EXPECT_FALSE(static_cast<const Order::eBindTight&>(*bind).IsAfterTouch());
  EXPECT_EQ(static_cast<const Order::eBindTight&>(*bind).GetStopDistance(), 0.0f);
}

// --- The volume bind ----------------------------------------------------------------------------

TEST_F(Binds, AVolumeBindSamplesTheVolumesBoxAndKeepsThemWithoutObstacleArea) {
  // A 40 x 20 box with no obstacle area.
  const tRef<eGameEntity> truck = Entity(
      R"({Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20} {able {obstacle 0}}})",
      Vec3(300.0f, 300.0f, 0.0f));
  ASSERT_EQ(truck->GetObstacleArea(), nullptr);
  Place(Vec2(300.0f, 260.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindVolume::Create(truck.Get(), eTag("hull")));
  ASSERT_EQ(bind->Update(), 0);
  const auto& volume = static_cast<const Order::eBindVolume&>(*bind);
  const float s = 2.0f * actor_->GetRadius();
  EXPECT_FLOAT_EQ(volume.GetSpacing(), s);
  // Each edge of length e holds floor(e / s) + 1 samples centred on it.
  const float along = 2.0f * volume.GetBox().halfAlong;
  const float across = 2.0f * volume.GetBox().halfAcross;
  EXPECT_NEAR(std::max(along, across), 40.0f, 0.01f);
  EXPECT_NEAR(std::min(along, across), 20.0f, 0.01f);
  const size_t expected =
      2 * (static_cast<size_t>(std::floor(along / s)) + 1) + 2 * (static_cast<size_t>(std::floor(across / s)) + 1);
  const std::vector<Vec2>& candidates = Candidates(*bind);
  ASSERT_EQ(candidates.size(), expected);
  // Every sample lies on the box's outline, none pushed off it.
  for (const Vec2& c : candidates) {
    const Vec2 d(c.x - 300.0f, c.y - 300.0f);
    const float u = std::fabs(d.x * volume.GetBox().axis.x + d.y * volume.GetBox().axis.y);
    const float v = std::fabs(d.x * volume.GetBox().axis.y - d.y * volume.GetBox().axis.x);
    const bool onOutline = std::fabs(u - volume.GetBox().halfAlong) < 0.01f || std::fabs(v - volume.GetBox().halfAcross) < 0.01f;
    EXPECT_TRUE(onOutline) << c.x << " " << c.y;
  }
  bind->Stop();
}

TEST_F(Binds, AVolumeBindPushesSamplesOutOfTheObstacleArea) {
  const tRef<eGameEntity> truck =
      Entity(R"({Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20}})", Vec3(300.0f, 300.0f, 0.0f));
  const eGameEntityZone* zone = truck->GetObstacleArea();
  ASSERT_NE(zone, nullptr);
  const auto* area = dynamic_cast<const eBoundingArea*>(zone->GetWorld());
  ASSERT_NE(area, nullptr);
  Place(Vec2(300.0f, 260.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindVolume::Create(truck.Get(), eTag("hull")));
  ASSERT_EQ(bind->Update(), 0);
  const float s = 2.0f * actor_->GetRadius();
  for (const Vec2& c : Candidates(*bind)) {
    EXPECT_FALSE(area->Contains2(c)) << c.x << " " << c.y;
    const eBoundingCircle2 probe(c, s - 0.05f);
    EXPECT_FALSE(eBoundingArea::Intersects(probe.GetType(), probe, area->GetType(), *area)) << c.x << " " << c.y;
  }
  bind->Stop();
}

TEST_F(Binds, AVolumeBindIsLostWithoutItsVolume) {
  const tRef<eGameEntity> truck =
      Entity(R"({Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 20 10 10}})", Vec3(300.0f, 300.0f, 0.0f));
  Place(Vec2(300.0f, 260.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindVolume::Create(truck.Get(), eTag("turret")));
  EXPECT_EQ(bind->Update(), 2);
}

// --- The hand bind ------------------------------------------------------------------------------

TEST_F(Binds, AHandBindStopsOnTheCircleOfHandReach) {
  chassis_->unitRadius = 8.0f;
  const float reach = 10.0f;
  const float circle = 1.5f * 8.0f + reach;
  struct eCase {
    Vec2 start;
    int32_t first;
  };
  // Within 1.5 x 8 + tolerance 2 + reach + 1 = 25: done; further: straight
  // to the circle round the point.
  for (const eCase& c : {eCase{Vec2(124.0f, 100.0f), 1}, eCase{Vec2(200.0f, 100.0f), 0}}) {
    Place(c.start);
    Face(Vec2(-1.0f, 0.0f));
    const tRef<Order::eOrder> bind = Own(Order::eBindHand::Create(Vec3(100.0f, 100.0f, 0.0f), reach, 2.0f));
    EXPECT_EQ(bind->Update(), c.first) << c.start.x;
    if (c.first == 0) {
      const Order::eMove* move = ChildMove(*bind);
      ASSERT_NE(move, nullptr);
      ExpectNear(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y), Vec2(100.0f + circle, 100.0f), 0.01f,
                 "the crossing nearest the actor");
    }
    bind->Stop();
  }
}

TEST_F(Binds, AHandBindCutsAPathWhereItEntersTheCircle) {
  // The way from above the block to a point below it is not straight: the
  // path goes round the block and is cut on the circle.
  chassis_->unitRadius = 8.0f;
  Place(Vec2(512.0f, 620.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindHand::Create(Vec3(512.0f, 420.0f, 0.0f), 10.0f, 0.0f));
  ASSERT_EQ(bind->Update(), 0);
  const Order::eMove* move = ChildMove(*bind);
  ASSERT_NE(move, nullptr);
  const Vec3& goal = move->GetRoute().Goal();
  EXPECT_NEAR(std::hypot(goal.x - 512.0f, goal.y - 420.0f), 1.5f * 8.0f + 10.0f, 0.01f);
  for (size_t i = 1; i < move->GetRoute().points.size(); ++i) {
    const Vec3& p = move->GetRoute().points[i];
    EXPECT_GE(std::hypot(p.x - 512.0f, p.y - 420.0f), 1.5f * 8.0f + 10.0f - 0.01f) << i;
  }
  bind->Stop();
}

// --- The boarding bind ---------------------------------------------------------------------------

class BoardingBinds : public Binds {
 protected:
  // A car with two doors, "door_left" facing -y and "door_right" facing +y
  // (their bones' x axes point in, into the car), and a driver's place
  // reachable from both.
  tRef<eGameEntity> Car() {
    return Entity(R"({Skeleton {Bone "body"
                         {Bone "door_left" {Position 0 -30 0} {Orientation 0 1 0 -1 0 0 0 0 1}}
                         {Bone "door_right" {Position 0 30 0} {Orientation 0 -1 0 1 0 0 0 0 1}}
                         {Bone "seat" {Position 0 0 0}}}}
                     {Placer {Place "driver" {LinkBone "seat"}}}
                     {Boarder {Door "door_left"} {Door "door_right"}
                              {Link "door_left" "driver"} {Link "door_right" "driver"}})",
                  Vec3(300.0f, 300.0f, 0.0f));
  }
};

TEST_F(BoardingBinds, EachEntryWithAFreeSpotIsACandidateWithItsDoor) {
  const tRef<eGameEntity> car = Car();
  Place(Vec2(300.0f, 200.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindForBoard::Create(car.Get(), eTag("driver")));
  ASSERT_EQ(bind->Update(), 0);
  const auto& board = static_cast<const Order::eBindForBoard&>(*bind);
  EXPECT_EQ(board.GetGraphOwner(), car.Get());
  ASSERT_EQ(board.GetEntries().size(), 2u);
  EXPECT_EQ(board.GetEntries()[0], eTag("door_left"));
  EXPECT_EQ(board.GetEntries()[1], eTag("door_right"));
  // Ring 0: the spot at the door itself.
  ExpectNear(board.GetCandidates()[0], Vec2(300.0f, 270.0f), 0.01f, "left door");
  ExpectNear(board.GetCandidates()[1], Vec2(300.0f, 330.0f), 0.01f, "right door");
  // The cheapest path is to the left door, whose queue it joins.
  const Order::eMove* move = ChildMove(*bind);
  ASSERT_NE(move, nullptr);
  ExpectNear(Vec2(move->GetRoute().Goal().x, move->GetRoute().Goal().y), Vec2(300.0f, 270.0f), 0.01f, "approach");
  const Entity::eBoarder::eDoor* left = car->GetBoarder().FindDoor(eTag("door_left"));
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->queue.size(), 1u);
  EXPECT_EQ(left->queue[0].Get(), actor_.Get());
  // Stopping leaves no queue entry, door or place behind.
  bind->Stop();
  EXPECT_TRUE(left->queue.empty());
  for (const Entity::ePlacer::ePlace& place : car->GetPlacer().GetPlaces()) EXPECT_FALSE(place.reservation);
}

TEST_F(BoardingBinds, AnEntryWhoseRingIsBlockedHasNoCandidateAndTheOtherKeepsItsDoor) {
  const tRef<eGameEntity> car = Car();
  // Every spot of the left door's rings (within 24 units of (300, 270) on
  // its outer side) is blocked.
  for (int x = 17; x <= 20; ++x) {
    for (int y = 15; y <= 16; ++y) world_.SetCellBlocked(x, y, true);
  }
  // On the right door's spot, facing away from the car.
  Place(Vec2(300.5f, 330.0f));
  Face(Vec2(0.0f, 1.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindForBoard::Create(car.Get(), eTag("driver")));
  ASSERT_EQ(bind->Update(), 0);
  const auto& board = static_cast<const Order::eBindForBoard&>(*bind);
  ASSERT_EQ(board.GetEntries().size(), 1u);
  EXPECT_EQ(board.GetEntries()[0], eTag("door_right"));
  // It holds the right door while it turns to the car.
  EXPECT_EQ(ChildClass(*bind), "eRotate");
  const Entity::eBoarder::eDoor* right = car->GetBoarder().FindDoor(eTag("door_right"));
  const Entity::eBoarder::eDoor* left = car->GetBoarder().FindDoor(eTag("door_left"));
  EXPECT_EQ(right->user.Get(), actor_.Get());
  EXPECT_FALSE(left->user);
  // Facing the car now: done at candidate 0, whose entry is the right door.
  Face(Vec2(0.0f, -1.0f));
  EXPECT_EQ(bind->Update(), 1);
  EXPECT_EQ(board.GetChosenCandidate(), 0);
  EXPECT_FALSE(right->user) << "the ended bind released its door";
}

TEST_F(BoardingBinds, EveryDoorTakenMakesTheActorWaitAndTryAgain) {
  const tRef<eGameEntity> car = Car();
  const tRef<eGameEntity> other = Entity("", Vec3(600.0f, 100.0f, 0.0f));
  ASSERT_TRUE(car->GetBoarder().ClaimDoor(other.Get(), eTag("door_left")));
  ASSERT_TRUE(car->GetBoarder().ClaimDoor(other.Get(), eTag("door_right")));
  Place(Vec2(300.0f, 270.5f));
  Face(Vec2(0.0f, 1.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindForBoard::Create(car.Get(), eTag("driver")));
  ASSERT_EQ(bind->Update(), 0);
  const auto* wait = dynamic_cast<const Order::eWait*>(static_cast<Order::eSingleOrder&>(*bind).GetChild());
  ASSERT_NE(wait, nullptr);
  EXPECT_GE(wait->GetDuration(), 200);
  EXPECT_LT(wait->GetDuration(), 700);
  // Still taken after the wait: another wait.
  int updates = 0;
  while (static_cast<Order::eSingleOrder&>(*bind).GetChild() == wait && updates < 100) {
    ASSERT_EQ(bind->Update(), 0);
    ++updates;
  }
  EXPECT_EQ(ChildClass(*bind), "eWait");
  // The doors free: the next try claims the door (and turns to the car).
  car->GetBoarder().ReleaseDoorOf(other.Get());
  car->GetBoarder().ReleaseDoorOf(other.Get());
  Face(Vec2(0.0f, -1.0f));
  for (int i = 0; i < 100 && ChildClass(*bind) == "eWait"; ++i) ASSERT_EQ(bind->Update(), 0);
  EXPECT_EQ(ChildClass(*bind), "eRotate");
  EXPECT_EQ(car->GetBoarder().FindDoor(eTag("door_left"))->user.Get(), actor_.Get());
  bind->Stop();
}

// --- Blocked, lost and moving targets --------------------------------------------------------------

TEST_F(Binds, ABlockedActorGets21EscapeMovesThenTheBindFails) {
  // Inside the obstacle block, near the point.
  Place(Vec2(512.0f, 512.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindPosition::Create(Vec3(540.0f, 512.0f, 0.0f)));
  int32_t result = 0;
  int updates = 0;
  while (result == 0 && updates < 200) {
    result = bind->Update();
    ++updates;
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(world_.escapeSearches, 21);
  EXPECT_EQ(static_cast<const Order::eBind&>(*bind).GetPhase(), Order::eBind::PhaseBlocked);
}

TEST_F(Binds, ALinkedActorDoesNotTryToEscape) {
  const tRef<eGameEntity> car = Entity("", Vec3(512.0f, 512.0f, 0.0f));
  actor_->CreateLinker().SetLink(car.Get(), Entity::eLinker::LinkCarried);
  Place(Vec2(512.0f, 512.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindPosition::Create(Vec3(540.0f, 512.0f, 0.0f)));
  EXPECT_EQ(bind->Update(), 2);
  EXPECT_EQ(world_.escapeSearches, 0);
}

TEST_F(Binds, ALostTargetFailsTheBind) {
  const tRef<eGameEntity> crate = Entity("", Vec3(300.0f, 100.0f, 0.0f));
  Place(Vec2(100.0f, 100.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindTight::Create(crate.Get(), false, 0.0f));
  ASSERT_EQ(bind->Update(), 0);
  crate->SetState(eEntity::StateHidden, true);
  EXPECT_EQ(bind->Update(), 2);
  EXPECT_EQ(Own(Order::eBindTight::Create(nullptr, false, 0.0f))->Update(), 2);
}

TEST_F(Binds, ATargetThatMovesAwayDuringTheApproachIsPlannedFor) {
  // The chassis keeps following: the approach runs until the target moves
  // more than sqrt(32) and more than half its distance to the actor away.
  chassis_->moveAnswers = {2};
  const tRef<eGameEntity> target =
      Entity(R"({Skeleton {Bone "root" {Bone "examine"}}})", Vec3(150.0f, 100.0f, 0.0f));
  Place(Vec2(200.0f, 100.0f));
  struct eCase {
    float x;  // where the target goes
    float actor;  // where the actor has walked meanwhile
    bool plans;
  };
  const tRef<Order::eOrder> bind = Own(Order::CreateExamineBind(target.Get()));
  ASSERT_EQ(bind->Update(), 0);
  // 5 units (2 from the actor): not above sqrt(32); 7: not above half the
  // distance; 40: both.
  for (const eCase& c : {eCase{155.0f, 157.0f, false}, eCase{157.0f, 200.0f, false}, eCase{190.0f, 199.0f, true}}) {
    const int32_t searches = world_.pathSearches;
    Place(Vec2(c.actor, 100.0f));
    const Vec3 at(c.x, 100.0f, 0.0f);
    target->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    target->NotifyTransform();
    EXPECT_EQ(bind->Update(), 0) << c.x;
    EXPECT_EQ(world_.pathSearches > searches, c.plans) << c.x;
  }
  const Order::eMove* move = ChildMove(*bind);
  ASSERT_NE(move, nullptr);
  EXPECT_NEAR(move->GetRoute().Goal().x, 190.0f, 0.01f) << "the new plan goes to where the bone is now";
  bind->Stop();
}

TEST_F(Binds, APositionBindWalksTheActorOntoItsPoint) {
  chassis_->moveAnswers.clear();
  chassis_->speed = 10.0f;
  Place(Vec2(100.0f, 100.0f));
  const tRef<Order::eOrder> bind = Own(Order::eBindPosition::Create(Vec3(300.0f, 200.0f, 0.0f)));
  int32_t result = 0;
  for (int i = 0; i < 200 && result == 0; ++i) result = bind->Update();
  EXPECT_EQ(result, 1);
  EXPECT_NEAR(chassis_->position.x, 300.0f, 16.0f);
  EXPECT_NEAR(chassis_->position.y, 200.0f, 16.0f);
}

// --- Saved binds --------------------------------------------------------------------------------

TEST_F(Binds, SavedBindsOfEveryKindReadBackAsWritten) {
  const tRef<eGameEntity> car = Entity("", Vec3(300.0f, 100.0f, 0.0f));
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(Order::eBindForBoard::Create(car.Get(), eTag("driver")), 0);
  queue->Push(Order::eBindForBoard::Create(car.Get(), eTag()), 0);
  queue->Push(Order::eBindTight::Create(car.Get(), true, 12.5f), 0);
  queue->Push(Order::eBindTight::Create(car.Get(), false, 0.0f), 0);
  queue->Push(Order::eBindVolume::Create(car.Get(), eTag("hull")), 0);
  queue->Push(Order::eBindPosition::Create(Vec3(10.5f, 20.25f, 3.0f)), 0);
  queue->Push(Order::eBindHand::Create(Vec3(40.0f, 50.0f, 0.0f), 6.0f, 2.0f), 0);
  queue->Push(Order::eBindBone::Create(car.Get(), "examine"), 0);
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { queue->Save(writer); });
  for (const char* name :
       {"eBindForBoard", "eBindTight", "eBindVolume", "eBindPosition", "eBindHand", "eBindBone", "\"driver\"",
        "\"examine\"", "12.5"}) {
    EXPECT_NE(saved.find(name), std::string::npos) << name << " in " << saved;
  }
  tRef<Order::eComplexOrder> loaded(new Order::eComplexOrder(), kAdoptRef);
  IoTests::eTextReader reader(saved);
  loaded->Load(*reader);
  reader->Close();
  ASSERT_EQ(loaded->Count(), queue->Count());
  EXPECT_EQ(static_cast<Order::eBind*>(loaded->GetChild(0))->GetTarget().GetEntity(), car.Get());
  EXPECT_EQ(static_cast<Order::eBindForBoard*>(loaded->GetChild(0))->GetPlaceName(), eTag("driver"));
  EXPECT_TRUE(static_cast<Order::eBindTight*>(loaded->GetChild(2))->IsAfterTouch());
  EXPECT_FLOAT_EQ(static_cast<Order::eBindTight*>(loaded->GetChild(2))->GetStopDistance(), 12.5f);
  EXPECT_EQ(static_cast<Order::eBindBone*>(loaded->GetChild(7))->GetBoneName(), "examine");
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), saved);
}

}  // namespace

}  // namespace BindOrderTests
