// A game entity's zones built from and kept in step with its hit volumes:
// world shapes placed from local ones (checked point by point against the
// shape itself), the body box and size, the automatic obstacle, the two
// distances between entities and the obstacles handed to pathfinding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "math/rotation.h"
#include "testsupport/core/raised_errors.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// --- Placing shapes -------------------------------------------------------------------------

std::vector<std::function<std::unique_ptr<eBoundingObject>()>> AreaMakers() {
  // The makers are stored instead of the shapes, since each round of the placement test wants a
  // fresh source and a unique_ptr could not be copied out of this list. Every shape is built away
  // from the origin or off balance, so a placement that forgets a centre, an axis or a radius
  // changes which points it holds.
  return {
      [] { return std::make_unique<eBoundingCircle2>(Vec2(1, 2), 3.0f); },
      [] { return std::make_unique<eBoundingCapsule2>(Vec2(-2, 1), Vec2(3, 2), 1.5f); },
      [] { return std::make_unique<eBoundingObb2>(Vec2(1, -1), Vec2(0.6f, 0.8f), 4.0f, 1.0f); },
      [] {
        auto polygon = std::make_unique<eBoundingPolygon2>();
        // The second argument of Init below is the mean of these four corners: (0+4+5+1)/4 = 2.5
        // and (0+0+3+4)/4 = 1.75. Keep the two in step when a corner changes.
        const Vec2 points[] = {Vec2(0, 0), Vec2(4, 0), Vec2(5, 3), Vec2(1, 4)};
        polygon->outline.Init(points, Vec2(2.5f, 1.75f));
        return polygon;
      },
      [] {
        // A compound has a position of its own beside those of its members. The offset of 0.5 is
        // nonzero so that a placement which handles the members but not the compound, or the
        // reverse, is noticed.
        auto compound = std::make_unique<eCompoundArea>();
        compound->AddMember(std::make_unique<eBoundingCircle2>(Vec2(-3, 0), 1.0f));
        compound->AddMember(std::make_unique<eBoundingObb2>(Vec2(3, 1), Vec2(1, 0), 2.0f, 1.0f));
        compound->position = Vec2(0, 0.5f);
        return compound;
      },
  };
}

// The solid counterparts of the areas, with the same return type so that the placement test can
// pick either list in one expression. Note the argument order: a sphere or capsule takes its
// radius first, while the circle and the flat capsule take it last.
std::vector<std::function<std::unique_ptr<eBoundingObject>()>> VolumeMakers() {
  return {
      [] { return std::make_unique<eBoundingSphere3>(2.0f, Vec3(1, 2, 3)); },
      [] { return std::make_unique<eBoundingCapsule3>(1.0f, Vec3(-2, 0, 1), Vec3(3, 1, 2)); },
      [] {
        auto lozenge = std::make_unique<eBoundingLozenge3>();
        lozenge->radius = 0.5f;
        lozenge->core.length = 4.0f;
        lozenge->core.width = 2.0f;
        lozenge->core.frame = Mat34::Identity;
        lozenge->core.frame.T = Vec3(-1, -1, 0);
        return lozenge;
      },
      [] {
        auto compound = std::make_unique<eCompoundVolume>();
        compound->AddMember(std::make_unique<eBoundingSphere3>(3.0f, Vec3(-3, 0, 0)));
        compound->AddMember(std::make_unique<eBoundingCapsule3>(2.0f, Vec3(1, 0, 0), Vec3(4, 1, 1)));
        // As with the compound area, the position is nonzero, so the compound's own offset is
        // tested together with its members'.
        compound->position = Vec3(0, 0, 1);
        return compound;
      },
  };
}

// A rigid matrix: a turn about z for areas (they live on the map plane), a
// turn about any axis for volumes; a mirror when asked.
Mat34 RandomMatrix(std::mt19937& random, bool areas, bool mirror) {
  // One range from -1 to 1 serves for everything below: times pi it gives an angle of up to half a
  // turn either way, times 50 a shift along an axis.
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Mat34 m = Mat34::Identity;
  if (areas) {
    const float angle = unit(random) * std::numbers::pi_v<float>;
    // The rows are the images of the axes: a point p lands at p.x * R0 + p.y * R1 + p.z * R2 + T.
    // R2 stays the z axis here, so an area stays on the map plane.
    m.R0 = Vec3(std::cos(angle), std::sin(angle), 0);
    m.R1 = Vec3(-std::sin(angle), std::cos(angle), 0);
  } else {
    Vec3 axis(unit(random), unit(random), unit(random));
    // A random axis may come out close to zero length, and scaling that to length one would divide
    // by almost nothing. Below a squared length of 0.01 the z axis takes its place.
    if (axis.LengthSquared() < 0.01f) axis = Vec3::UnitZ;
    (void)axis.ScaleToLength(1.0f);
    MakeAxisAngleRotation(m, axis, unit(random) * std::numbers::pi_v<float>);
  }
  // Negating one row turns the matrix into a reflection. Lengths and angles are kept, so a placed
  // shape must still hold exactly the placed points, but the handedness is reversed.
  if (mirror) m.R1 = Vec3(-m.R1.x, -m.R1.y, -m.R1.z);
  m.T = Vec3(unit(random) * 50.0f, unit(random) * 50.0f, areas ? 0.0f : unit(random) * 50.0f);
  return m;
}

// Inside, and still so a little to every side: the point is no borderline
// case of the shape.
bool ClearlyInside(const eBoundingObject& shape, const Vec3& p, bool& clear) {
  // The answer for p itself is returned, while clear tells whether six neighbours, 0.001 away
  // along each axis, agree with it. Rounding during placement could tip a point nearer to the edge
  // than that, so the caller skips points that are not clear.
  const bool inside = shape.Contains(p);
  clear = true;
  for (const Vec3& d : {Vec3(1e-3f, 0, 0), Vec3(-1e-3f, 0, 0), Vec3(0, 1e-3f, 0), Vec3(0, -1e-3f, 0), Vec3(0, 0, 1e-3f),
                        Vec3(0, 0, -1e-3f)}) {
    Vec3 q;
    p.Plus(q, d);
    if (shape.Contains(q) != inside) clear = false;
  }
  return inside;
}

// The source shape is its own reference: a point is in the source exactly when the placed point is
// in the target. No expected coordinates are needed, so a new kind of shape is covered by adding a
// maker to one of the lists.
TEST(EntityBounding, MovedAndTurnedShapesHoldExactlyTheMovedAndTurnedPoints) {
  std::mt19937 random(2024);
  for (const bool areas : {true, false}) {
    for (const auto& make : areas ? AreaMakers() : VolumeMakers()) {
      for (int round = 0; round < 6; ++round) {
        const std::unique_ptr<eBoundingObject> source = make();
        // The target has to be of the same kind as the source, as a mismatch is fatal. Being a
        // clone, it starts at the old place, so a field the placement forgets to write keeps its
        // old value and shows up in the comparison.
        const std::unique_ptr<eBoundingObject> target = source->Clone();
        // Even rounds test the plain shift and odd rounds the full matrix. Round 5 is odd, so its
        // mirrored matrix does reach TransformBounding.
        const bool move = round % 2 == 0;
        const Mat34 m = RandomMatrix(random, areas, round == 5);
        if (move) {
          Entity::MoveBounding(*source, m.T, *target);
        } else {
          Entity::TransformBounding(*source, m, *target);
        }
        // Points around the shape, a unit beyond its bounds.
        eBoundingBox3 bounds;
        source->GetBoundingBox(bounds);
        // Sampling one unit beyond the bounds on both sides yields points outside the shape as
        // well, so a target that has grown too large fails just like one that is too small.
        const auto within = [&](float low, float high) {
          return std::uniform_real_distribution<float>(low - 1.0f, high + 1.0f)(random);
        };
        int tested = 0;
        for (int i = 0; i < 2000; ++i) {
          const Vec3 p(within(bounds.min.x, bounds.max.x), within(bounds.min.y, bounds.max.y),
                       areas ? 0.0f : within(bounds.min.z, bounds.max.z));
          bool clear = false;
          const bool inside = ClearlyInside(*source, p, clear);
          if (!clear) continue;
          Vec3 placed;
          if (move) {
            // The shifting rounds move the point by the translation alone, since MoveBounding was
            // given nothing else. The turn that RandomMatrix also drew is left unused there.
            p.Plus(placed, m.T);
          } else {
            TransformPoint(placed, p, m);
          }
          EXPECT_EQ(target->Contains(placed), inside) << source->GetType() << " round " << round;
          tested += inside;
        }
        // Guards against an empty success: if the source held nothing, every comparison would be
        // false against false. More than 20 of the 2000 points must lie clearly inside.
        EXPECT_GT(tested, 20) << source->GetType();
      }
    }
  }
}

TEST(EntityBounding, BoxesMoveAndTurnIntoTheBoxAroundTheirTurnedCorners) {
  std::mt19937 random(7);
  const Mat34 m = RandomMatrix(random, false, false);
  const Box3 box(Vec3(-1, -2, -3), Vec3(4, 1, 2));
  // The reference: the bounds of the eight turned corners.
  Box3 expected(Vec3(1e30f, 1e30f, 1e30f), Vec3(-1e30f, -1e30f, -1e30f));
  // The three low bits of i choose min or max for x, y and z: i = 5 is binary 101 and gives max.x,
  // min.y, max.z. The expected box starts inside out, so the first corner sets both of its ends.
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                      (i & 4) ? box.max.z : box.min.z);
    Vec3 turned;
    TransformPoint(turned, corner, m);
    expected.Extend(turned);
  }
  // The same expectations run for the plain box and for the handler, which the cast below reads as
  // a box too.
  for (const bool handler : {false, true}) {
    const std::unique_ptr<eBoundingBox3> source =
        handler ? std::make_unique<eBoundingHandler>(box) : std::make_unique<eBoundingBox3>(box);
    const std::unique_ptr<eBoundingObject> target = source->Clone();
    Entity::TransformBounding(*source, m, *target);
    // A reference into the target, not a copy, so after the MoveBounding call below it shows the
    // shifted box.
    const auto& turned = static_cast<const eBoundingBox3&>(*target);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR((&turned.min.x)[axis], (&expected.min.x)[axis], 1e-4f) << handler << axis;
      EXPECT_NEAR((&turned.max.x)[axis], (&expected.max.x)[axis], 1e-4f) << handler << axis;
    }
    // The target still holds the turned box at this point. The result must come from the source
    // alone: min.x is -1 + 1 = 0 and max.z is 2 + 3 = 5, small whole numbers that can be compared
    // exactly.
    Entity::MoveBounding(*source, Vec3(1, 2, 3), *target);
    EXPECT_EQ(turned.min.x, box.min.x + 1);
    EXPECT_EQ(turned.max.z, box.max.z + 3);
  }
  // The map-plane box under a quarter turn about z at (10, 0).
  const eBoundingBox2 flat(Vec2(0, 0), Vec2(4, 2));
  eBoundingBox2 placed;
  Mat34 quarter = Mat34::Identity;
  // Under these rows x turns into y and y into -x. The corner (4, 2) lands at (10 - 2, 4) = (8, 4)
  // and (0, 0) at (10, 0), hence the box from (8, 0) to (10, 4).
  quarter.R0 = Vec3(0, 1, 0);
  quarter.R1 = Vec3(-1, 0, 0);
  quarter.T = Vec3(10, 0, 0);
  Entity::TransformBounding(flat, quarter, placed);
  EXPECT_NEAR(placed.min.x, 8.0f, 1e-5f);
  EXPECT_NEAR(placed.max.x, 10.0f, 1e-5f);
  EXPECT_NEAR(placed.min.y, 0.0f, 1e-5f);
  EXPECT_NEAR(placed.max.y, 4.0f, 1e-5f);
  // The z part of the shift, 5, has no meaning for a flat box and must not disturb it: min.x is 0
  // + 1 and max.y is 2 + 1.
  Entity::MoveBounding(flat, Vec3(1, 1, 5), placed);
  EXPECT_EQ(placed.min.x, 1.0f);
  EXPECT_EQ(placed.max.y, 3.0f);

  // Shapes of different kinds are a fault.
  const eBoundingCircle2 circle(Vec2(0, 0), 1.0f);
  eBoundingSphere3 sphere(1.0f, Vec3::Zero);
  EXPECT_EQ(CoreTests::FatalMessage([&] { Entity::MoveBounding(circle, Vec3::Zero, sphere); }),
            "bounding objects type doesn't match");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Entity::TransformBounding(circle, Mat34::Identity, sphere); }),
            "bounding objects type doesn't match");
}

// --- Zones built from volumes ---------------------------------------------------------------

class EntityAreas : public ::testing::Test {
 protected:
  // A placed, refreshed copy of a description with a bone "hull" lifted by
  // the height (world units) and the volume keys on it.
  tRef<eGameEntity> Placed(const std::string& volume, float height, const std::string& more = "",
                           const Vec3& at = Vec3::Zero) {
    // The volume text goes inside the volume's own block and the further text after it, at entity
    // level. Abilities such as {able {obstacle 0}} therefore belong in the first argument, and
    // props, areas and extra volumes in the second.
    prototypes_.push_back(ParseGameEntity(R"({game_entity {Skeleton {Bone "hull" {Position 0 0 )" +
                                          std::to_string(height) + R"(}}} {Volume "hull" {Bone "hull"} )" + volume +
                                          "} " + more + "}"));
    tRef<eGameEntity> entity = GameCopyOf(*prototypes_.back());
    // The order matters: the place is set first, then the change is announced, and the refresh
    // comes last, so that what the tests read belongs to the final position.
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->Refresh();
    return entity;
  }

  // Members are destroyed in reverse order, so the prototypes go before the services and the scene
  // they were created under. Keep the two doubles declared first.
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  std::vector<tRef<eGameEntity>> prototypes_;
};

TEST_F(EntityAreas, TheBodyBoxAndTheSizeComeFromTheVolumes) {
  const tRef<eGameEntity> crate = Placed("{Box 40 20 10}", 5.0f, "", Vec3(100, 0, 0));
  const auto* box = dynamic_cast<const eBoundingHandler*>(crate->GetBodyZone().GetLocal());
  ASSERT_NE(box, nullptr);
  // The volume's sizes are full lengths around the bone: 40 gives x from -20 to 20. The bone is
  // lifted by 5, half the height of 10, so z runs from 0 to 10. The local box knows nothing of the
  // entity's place at x = 100.
  EXPECT_NEAR(box->min.x, -20.0f, 1e-4f);
  EXPECT_NEAR(box->max.y, 10.0f, 1e-4f);
  EXPECT_NEAR(box->min.z, 0.0f, 1e-4f);
  EXPECT_NEAR(box->max.z, 10.0f, 1e-4f);
  // The size is the half diagonal on the map plane, sqrt(400 + 100), about 22.4; the height of the
  // box does not enter.
  EXPECT_NEAR(crate->GetGeneric()->sizeFactor, std::sqrt(20.0f * 20.0f + 10.0f * 10.0f), 1e-3f);
  // The world box stands where the entity stands.
  const auto* world = dynamic_cast<const eBoundingHandler*>(crate->GetBodyZone().GetWorld());
  ASSERT_NE(world, nullptr);
  EXPECT_NEAR(world->min.x, 80.0f, 1e-3f);
}

TEST_F(EntityAreas, AnObstacleZoneIsMadeOnlyFromVolumesReachingFromTheGroundToKneeHeight) {
  struct eCase {
    const char* volume;
    float height;
    const char* more;
    bool zone;
  };
  const float metre = Core::UnitsPerMetre;
  // The 20 high box reaches 10 below its bone, so a bone at 1.2 m + 11 leaves the bottom one unit
  // above the limit and 1.2 m + 9 one unit below it. The 4 high box ends at 4 units, too low to
  // block. The prop lifts both height rules, but an obstacle ability switched off on the volume
  // still leaves no zone.
  const eCase cases[] = {
      {"{Box 40 20 20}", 10.0f, "", true},
      {"{Box 40 20 20}", 1.2f * metre + 10.0f + 1.0f, "", false},  // floats above 1.2 m
      {"{Box 40 20 20}", 1.2f * metre + 10.0f - 1.0f, "", true},
      {"{Box 40 20 4}", 2.0f, "", false},  // stays below 0.4 m
      {"{Box 40 20 20}", 60.0f, R"({Props "obstacle_ignore_height"})", true},
      {"{Box 40 20 4}", 2.0f, R"({Props "obstacle_ignore_height"})", true},
      {"{Box 40 20 20} {able {obstacle 0}}", 10.0f, "", false},
  };
  for (const eCase& c : cases) {
    const tRef<eGameEntity> crate = Placed(c.volume, c.height, c.more);
    EXPECT_EQ(crate->GetObstacleArea() != nullptr, c.zone) << c.volume << " at " << c.height << " " << c.more;
    // The flag is expected in the cases without a zone too: it says that the question has been
    // settled, not that there is an obstacle.
    EXPECT_TRUE(crate->HasFlag(eGameEntity::FlagObstacleZoneBuilt));
  }
}

TEST_F(EntityAreas, TheObstacleShapeIsTheSmallerOfACircleAndABoxAndTurnsOnlyWithAnUprightEntity) {
  const tRef<eGameEntity> crate = Placed("{Box 40 20 20}", 10.0f);
  eGameEntityZone* zone = crate->GetObstacleArea();
  ASSERT_NE(zone, nullptr);
  const auto* box = dynamic_cast<const eBoundingObb2*>(zone->GetLocal());
  ASSERT_NE(box, nullptr);
  // Length times width is 40 x 20 = 800, whichever side the box calls its long one. A circle
  // around the same outline would need a radius of about 22.4 and cover some 1571, so the box
  // wins.
  EXPECT_NEAR(box->halfAlong * box->halfAcross * 4.0f, 800.0f, 1e-2f);
  EXPECT_EQ(zone->GetMotion(), eGameEntityZone::MotionRotate);
  EXPECT_EQ(zone->GetObstacleId(), crate->GetObstacleId());

  // For a round outline the choice flips: a circle of radius 10 covers about 314, the square
  // around it 400.
  const tRef<eGameEntity> drum = Placed("{Cylinder 10 20}", 10.0f);
  const auto* circle = dynamic_cast<const eBoundingCircle2*>(drum->GetObstacleArea()->GetLocal());
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->radius, 10.0f, 0.5f);

  // The prop "part" keeps the zone from turning even though this entity stands upright like the
  // crate above.
  const tRef<eGameEntity> part = Placed("{Box 40 20 20}", 10.0f, R"({Props "part"})");
  EXPECT_EQ(part->GetObstacleArea()->GetMotion(), eGameEntityZone::MotionMove);

  // Lying on its side (up axis along y), and upside down: the one orientation
  // test decides at creation and at refresh alike.
  for (const auto& [up, motion] : {std::pair{Vec3(0, 1, 0), eGameEntityZone::MotionMove},
                                   std::pair{Vec3(0, 0, -1), eGameEntityZone::MotionRotate}}) {
    prototypes_.push_back(
        ParseGameEntity(R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20}}})"));
    const tRef<eGameEntity> lying = GameCopyOf(*prototypes_.back());
    // The orientation is written straight into the matrix, and the SetPlacement call below then
    // passes a position alone. R1 is picked so that R0 x R1 = R2 in both cases, which keeps the
    // matrix a pure turn and not a mirror.
    Mat34& m = lying->WorldMatrix();
    m.R2 = up;
    m.R1 = up.z < 0.0f ? Vec3(0, -1, 0) : Vec3(0, 0, -1);
    m.R0 = Vec3(1, 0, 0);
    m.T = Vec3(0, 0, 10);
    lying->SetPlacement(&m.T, nullptr, eEntity::PlacePosition);
    lying->NotifyTransform();
    lying->Refresh();
    ASSERT_NE(lying->GetObstacleArea(), nullptr);
    EXPECT_EQ(lying->GetObstacleArea()->GetMotion(), motion) << up.z;
    // Runs the decision a second time on the finished entity. The zone is fetched again afterwards
    // instead of being held in a pointer across the refresh.
    lying->RefreshObstacleZone(true);
    ASSERT_NE(lying->GetObstacleArea(), nullptr);
    EXPECT_EQ(lying->GetObstacleArea()->GetMotion(), motion) << up.z;
  }
}

TEST_F(EntityAreas, MovingTwiceBeforeAnUpdateMovesEachZoneOnce) {
  const tRef<eGameEntity> crate =
      Placed("{Box 40 20 20}", 10.0f, R"({Area "porch" {Circle2 {Center 0 30} {Radius 5}}})");
  // A missing or differently shaped world area yields a far-off centre, so the comparison fails
  // with a readable value instead of reading through a null pointer.
  const auto centreOf = [&](const char* name) {
    const auto* circle = dynamic_cast<const eBoundingCircle2*>(crate->FindZone(eTag(name))->GetWorld());
    return circle ? circle->centre : Vec2(-1e9f, -1e9f);
  };
  // Taken once, before the moves, and read after both updates: the test relies on the zone
  // rewriting its world shape in place.
  const auto* obstacle = dynamic_cast<const eBoundingObb2*>(crate->GetObstacleArea()->GetWorld());
  ASSERT_NE(obstacle, nullptr);
  // The moves change the matrix in place and tell the zones afterwards.
  crate->WorldMatrix().T = Vec3(50, 0, 0);
  // Only the last matrix counts. The porch lies at (0, 30) locally, so it must end at (70, 40),
  // with no trace of the stop at x = 50.
  crate->WorldMatrix().T = Vec3(70, 10, 0);
  crate->UpdateZones();
  EXPECT_NEAR(centreOf("porch").x, 70.0f, 1e-4f);
  EXPECT_NEAR(centreOf("porch").y, 40.0f, 1e-4f);
  EXPECT_NEAR(obstacle->centre.x, 70.0f, 1e-3f);
  // Nothing has moved since the last update, so this one must leave the zones where they are; a
  // shift added a second time would show here.
  crate->UpdateZones();
  EXPECT_NEAR(centreOf("porch").x, 70.0f, 1e-4f);
  EXPECT_NEAR(obstacle->centre.y, 10.0f, 1e-3f);
}

TEST_F(EntityAreas, ObstacleZonesTurnWithTheCannonWhenTheEntityAsksSo) {
  const tRef<eGameEntity> tank = Placed("{Box 40 20 20}", 10.0f, "", Vec3(50, 0, 0));
  eBone* turret = tank->GetSkeleton()->FindBone(eTag("hull"));
  // A quarter turn about z in the bone's own matrix: its x axis now points along y, while the
  // entity itself keeps facing along x.
  Mat34 turned = turret->GetLocalMatrix();
  turned.R0 = Vec3(0, 1, 0);
  turned.R1 = Vec3(-1, 0, 0);
  turret->SetLocalMatrix(turned);
  // Stands in for the actor code and names the bone as cannon for this one entity. The function
  // refers to locals of the test, so it is unbound at the end.
  Entity::ActorCalls().getCannonBone.Bind([&](eGameEntity* actor) { return actor == tank.Get() ? turret : nullptr; });
  const auto axisOf = [&] {
    // The world shape has to be worked out again before reading it, since neither turning the bone
    // nor setting the flag is followed by an update in this test.
    tank->UpdateZone(*tank->GetObstacleArea());
    const auto* box = dynamic_cast<const eBoundingObb2*>(tank->GetObstacleArea()->GetWorld());
    return box ? box->axis : Vec2(0, 0);
  };
  // The absolute value is taken because a box is the same with its axis reversed. Without the flag
  // the bone's turn is ignored and the axis stays along x.
  EXPECT_NEAR(std::fabs(axisOf().x), 1.0f, 1e-4f);
  tank->SetFlag(eGameEntity::FlagCannonObstacles, true);
  EXPECT_NEAR(std::fabs(axisOf().y), 1.0f, 1e-4f);
  const auto* box = dynamic_cast<const eBoundingObb2*>(tank->GetObstacleArea()->GetWorld());
  // The turn is about the entity's place and not the world origin, so the centre stays at x = 50.
  EXPECT_NEAR(box->centre.x, 50.0f, 1e-3f);
  Entity::ActorCalls().getCannonBone.Unbind();
}

TEST_F(EntityAreas, TheObstacleDistanceMeasuresBetweenEnabledObstacleZones) {
  const tRef<eGameEntity> a = Placed("{Box 40 20 20}", 10.0f);
  const tRef<eGameEntity> b = Placed("{Box 40 20 20}", 10.0f, "", Vec3(100, 0, 0));
  // The centres are 100 apart and each box reaches 20 towards the other, which leaves 60, the same
  // from either side.
  EXPECT_NEAR(Entity::ObstacleDistance(*a, *b), 60.0f, 1e-3f);
  EXPECT_NEAR(Entity::ObstacleDistance(*b, *a), 60.0f, 1e-3f);
  const tRef<eGameEntity> none = Placed("{Box 40 20 20} {able {obstacle 0}}", 10.0f, "", Vec3(200, 0, 0));
  // 1e38 is the answer when one of the two has no obstacle zone to measure from. It is larger than
  // any real distance, so a caller looking for the nearest needs no special case.
  EXPECT_EQ(Entity::ObstacleDistance(*a, *none), 1e38f);
  EXPECT_EQ(Entity::ObstacleDistance(*none, *none), 1e38f);
  // Here the zone had been built and was measured a moment ago; switching the obstacles off is
  // enough to take it out.
  b->EnableObstacles(false);
  EXPECT_EQ(Entity::ObstacleDistance(*a, *b), 1e38f);
}

TEST_F(EntityAreas, TheVolumeDistanceMeasuresBetweenActiveVolumesOnly) {
  const tRef<eGameEntity> a = Placed("{Box 20 20 20}", 10.0f);
  const tRef<eGameEntity> b = Placed("{Box 20 20 20}", 10.0f, "", Vec3(50, 0, 0));
  // Centres 50 apart less a half width of 10 on each side leave 30.
  EXPECT_NEAR(a->GetVolumeDistance(*b), 30.0f, 0.05f);
  // A nearer volume without "blast" does not count.
  const tRef<eGameEntity> c =
      Placed("{Box 20 20 20}", 10.0f,
             R"({Volume "near" {Bone "hull"} {Box 20 20 20} {Position -25 0 0} {able {blast 0}}})", Vec3(50, 0, 0));
  // The extra volume stands at x = 50 - 25 = 25, a gap of just 5. The result remains 30 because
  // its blast ability is off.
  EXPECT_NEAR(a->GetVolumeDistance(*c), 30.0f, 0.05f);
  const tRef<eGameEntity> inactive = Placed("{Box 20 20 20} {able {blast 0}}", 10.0f, "", Vec3(50, 0, 0));
  EXPECT_EQ(a->GetVolumeDistance(*inactive), 1e38f);
  EXPECT_EQ(inactive->GetVolumeDistance(*a), 1e38f);
}

TEST_F(EntityAreas, ARestingEntityHandsItsObstaclesToPathfindingAndAMovingOneWithdrawsThem) {
  std::vector<std::pair<int32_t, uint8_t>> added;
  std::vector<int32_t> removed;
  Entity::ePathfindingCalls& paths = Entity::PathfindingCalls();
  const eGameEntity* owner = nullptr;
  // The double numbers its shapes from 40 upwards, so a path shape id cannot be mistaken for a
  // count or for the obstacle id. It must be bound before the crate is made, as the refresh in
  // Placed already hands the obstacle over.
  paths.addObstacleAll.Bind([&](const eBoundingObject* shape, uint8_t id, const eGameEntity* entity) {
    EXPECT_NE(shape, nullptr);
    owner = entity;
    added.emplace_back(static_cast<int32_t>(added.size()) + 40, id);
    return added.back().first;
  });
  paths.removeObstacleAll.Bind([&](int32_t id) { removed.push_back(id); });
  const tRef<eGameEntity> crate = Placed("{Box 40 20 20}", 10.0f, R"({ObstacleId "building"})");
  ASSERT_TRUE(crate->HasFlag(eGameEntity::FlagObstaclesStatic));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].second, 3);  // "building"
  EXPECT_EQ(crate->GetObstacleArea()->GetPathShapeId(), 40);
  EXPECT_EQ(owner, crate.Get());  // the own-actor test needs the owner
  // Leaving the static state gives back the very id received on adding, and the zone forgets its
  // path shape, so it cannot be withdrawn twice by that pointer.
  crate->SetObstaclesStatic(false);
  EXPECT_EQ(removed, std::vector<int32_t>{40});
  EXPECT_EQ(crate->GetObstacleArea()->GetPathShape(), nullptr);
}

}  // namespace
