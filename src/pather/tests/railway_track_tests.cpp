// Railway pieces through the entities' locomotion entries as the program
// binds them: a straight path becomes a line and a three-point path the arc
// through its middle point, both between the piece's link points in the
// world, and nothing of the group stands in any more.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "pather/trajectory.h"

namespace {

using Entity::eRailway;

constexpr char kRailPiece[] = R"({game_entity {Skeleton {Bone "track"}}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 80 0} {LinkPoint 40 12} {Path 0 1} {Path 0 2 1}}})";

TEST(RailwayTracks, PiecesGetALineAndAnArcBetweenTheirLinkPoints) {
  const Entity::eLocomotionCalls& locomotion = Entity::LocomotionCalls();
  EXPECT_TRUE(locomotion.AllBound());
  EXPECT_TRUE(locomotion.StandIns().empty());

  EntityTests::eSceneDouble scene;
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(kRailPiece);
  const tRef<eGameEntity> piece = EntityTests::GameCopyOf(*prototype);
  piece->WorldMatrix().T = Vec3(100, 50, 0);
  piece->SetState(eEntity::StatePositionGiven, true);
  piece->OnTransformChanged(eEntity::ChangedPosition, 0);
  const eRailway* rail = eRailway::Find(piece.Get());
  ASSERT_NE(rail, nullptr);
  const Trajectory::eBasic* line = rail->GetSegment(0);
  const Trajectory::eBasic* arc = rail->GetSegment(1);
  ASSERT_NE(dynamic_cast<const Trajectory::eLine*>(line), nullptr);
  ASSERT_NE(dynamic_cast<const Trajectory::eArc*>(arc), nullptr);

  struct Case {
    const char* name;
    const Trajectory::eBasic* segment;
    float t;
    Vec2 at;
  };
  const Case cases[] = {{"line start", line, 0, {100, 50}},
                        {"line end", line, 1, {180, 50}},
                        {"arc start", arc, 0, {100, 50}},
                        {"arc end", arc, 1, {180, 50}}};
  for (const Case& c : cases) {
    const Vec2 at = locomotion.getPoint(c.segment, c.t);
    EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.name;
    EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.name;
  }
  EXPECT_FLOAT_EQ(locomotion.getLength(line), 80.0f);
  // The arc bends through the middle link point, the short way.
  Vec2 nearest;
  EXPECT_LT(locomotion.getDistance(arc, Vec2(140, 62), nearest), 0.01f);
  EXPECT_LT(std::fabs(static_cast<const Trajectory::eArc*>(arc)->GetSweep()), 3.1416f);
  EXPECT_GT(locomotion.getLength(arc), 80.0f);
  EXPECT_FLOAT_EQ(locomotion.getDistance(line, Vec2(150, 41), nearest), 81.0f);
  EXPECT_FLOAT_EQ(nearest.x, 150.0f);
}

}  // namespace
