// The path entries of the areas below, answered in the test world: the
// movement orders' routes round an obstacle block, escape routes, the
// look-ahead's three answers, smoothing, straight ways and touch paths;
// boarding's blocked exit door; the editor's route preview.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "actor/actor.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "editor/services.h"
#include "entity/placement/placement_services.h"
#include "geometry/bounding_area.h"
#include "pather/pather.h"
#include "pather/route_conversion.h"
#include "pather/straight_path.h"
#include "pather/tests/search_world.h"
#include "pather/unit.h"

namespace SearchBindingsTests {

namespace {

using Pather::kImpassableCost;

class SearchBindings : public PatherTests::eSearchWorld {
 protected:
  SearchBindings() {
    Actor::ChassisCalls().getPosition.Bind([this](const eResource* chassis) {
      const auto it = positions_.find(chassis);
      return it == positions_.end() ? Vec3() : it->second;
    });
  }
  ~SearchBindings() override { Actor::ChassisCalls().getPosition.Unbind(); }

  eActor& Place(uint8_t profile, const Vec3& at) {
    eActor& actor = actors_.Make(profile);
    positions_[actor.GetChassis()] = at;
    return actor;
  }
  Actor::ePatherUnit Unit(const eActor& actor) { return Actor::PathfindingCalls().makeUnit(actor, 0x2 | 0x8); }
  static bool Inside(const Box2& box, const Vec3& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
  }
  // The walker's obstacles grown by its radius hold no leg of the path.
  static void ExpectClearOf(const std::vector<Vec3>& points, const Box2& block) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      for (int k = 0; k <= 16; ++k) {
        const float t = static_cast<float>(k) / 16.0f;
        const Vec3 p(points[i].x + (points[i + 1].x - points[i].x) * t,
                     points[i].y + (points[i + 1].y - points[i].y) * t, 0.0f);
        EXPECT_FALSE(Inside(block, p)) << i << " " << p.x << "," << p.y;
      }
    }
  }

  std::map<const eResource*, Vec3> positions_;
};

TEST_F(SearchBindings, AMoveGetsARouteRoundTheBlockAndAnEscapeFromABlockedCell) {
  const Box2 block(Vec2(900, 800), Vec2(1000, 1200));
  AddBox(block.min, block.max, PatherTests::kWall);
  eActor& actor = Place(PatherTests::kWalker, Vec3(800, 1000, 0));
  Actor::eRoute route;
  const Actor::ePathTask task = Actor::ePathTask::ToPoint(Vec2(1100, 1000));
  ASSERT_TRUE(Actor::PathfindingCalls().findPath(Unit(actor), task, Vec3(800, 1000, 0), route));
  ASSERT_GE(route.points.size(), 3u);
  EXPECT_EQ(route.Goal().x, 1100.0f);
  EXPECT_EQ(route.Start().x, 800.0f);
  ExpectClearOf(route.points, block);
  EXPECT_LT(route.cost, kImpassableCost);
  // A goal inside the block: no route.
  const Actor::ePathTask inside = Actor::ePathTask::ToPoint(Vec2(950, 1000), Actor::ePathTask::ExactPoint);
  EXPECT_FALSE(Actor::PathfindingCalls().findPath(Unit(actor), inside, Vec3(800, 1000, 0), route));
  EXPECT_TRUE(route.points.empty());

  // Standing in the block's edge: blocked, and the escape leads out.
  eActor& stuck = Place(PatherTests::kWalker, Vec3(905, 1000, 0));
  ASSERT_TRUE(Actor::PathfindingCalls().isBlocked(Unit(stuck), Vec2(905, 1000)));
  ASSERT_TRUE(Actor::PathfindingCalls().findEscapeRoute(Unit(stuck), route, 20, 7));
  ASSERT_EQ(route.points.size(), 2u);
  EXPECT_FALSE(Actor::PathfindingCalls().isBlocked(Unit(stuck), Vec2(route.Goal().x, route.Goal().y)));
  EXPECT_EQ(route.Start().x, 905.0f);
}

TEST_F(SearchBindings, TheLookAheadTellsAnObstacleFromGround) {
  eActor& actor = Place(PatherTests::kWalker, Vec3(100, 1000, 0));
  eActor& tank = Place(PatherTests::kTank, Vec3(700, 1000, 0));
  AddBox(Vec2(690, 990), Vec2(710, 1010), PatherTests::kWall, &tank);
  Paint(40, 0, 42, 256, PatherTests::kGround, 14);  // a cliff at x 400 to 420 on another row
  struct eCase {
    const char* name;
    float y;
    float from;
    int32_t answer;
  };
  const eCase cases[] = {
      {"a free stretch", 1000.0f, 100.0f, 0},
      {"a parked tank", 1000.0f, 500.0f, 1},
      {"a cliff", 1500.0f, 300.0f, 2},
  };
  for (const eCase& c : cases) {
    if (c.answer == 2) Paint(40, 0, 42, 256, PatherTests::kGround, 14);
    Actor::eRoute route;
    route.points = {Vec3(c.from + 300.0f, c.y, 0), Vec3(c.from, c.y, 0)};
    Actor::eRouteCursor cursor;
    cursor.length = 300.0f;
    const int32_t ahead = Actor::PathfindingCalls().checkPathAhead(Unit(actor), route, cursor, 250.0f);
    EXPECT_EQ(ahead, c.answer) << c.name;
  }
}

TEST_F(SearchBindings, StraightWaysClipAtTheEntityAndTouchPathsStopBeforeIt) {
  eActor& walker = Place(PatherTests::kWalker, Vec3(100, 1000, 0));
  eActor& building = Place(PatherTests::kWalker, Vec3(0, 0, 0));
  auto zone = std::make_unique<eGameEntityZone>();
  zone->SetKind(eGameEntityZone::KindObstacle);
  zone->SetCopyFlags(true, true);
  zone->SetMasks(eGameEntityZone::MaskObstacle, 0);
  zone->SetFlag(eGameEntityZone::FlagEnabled, true);
  zone->SetBounding(std::make_unique<eBoundingBox2>(Vec2(600, 900), Vec2(700, 1100)));
  zone->Attach(&building);
  building.AddZone(std::move(zone));
  const Actor::ePathfindingCalls::eStraightPath way =
      Actor::PathfindingCalls().straightPath(Unit(walker), Vec2(100, 1000), Vec2(900, 1000), &building);
  EXPECT_NEAR(way.end.x, 590.0f, 8.0f);
  EXPECT_LE(way.end.x, 590.0f);
  EXPECT_NEAR(way.length, way.end.x - 100.0f, 1e-3f);
  EXPECT_NEAR(way.cost, way.length, 1e-2f);

  Actor::eRoute route;
  ASSERT_TRUE(Actor::PathfindingCalls().findTouchPath(Unit(walker), building, Vec3(100, 1000, 0), route));
  const Vec3& end = route.Goal();
  EXPECT_LT(end.x, 590.0f);
  EXPECT_GT(end.x, 590.0f - 2.0f * 46.0f);
}

TEST_F(SearchBindings, BoardingRefusesADoorInsideAnObstacle) {
  eActor& actor = Place(PatherTests::kWalker, Vec3(100, 100, 0));
  AddBox(Vec2(300, 300), Vec2(400, 400), PatherTests::kWall);
  EXPECT_TRUE(Entity::BoardingPathCalls().isBlocked(&actor, Vec3(350, 350, 0)));
  EXPECT_FALSE(Entity::BoardingPathCalls().isBlocked(&actor, Vec3(200, 200, 0)));
}

TEST_F(SearchBindings, ThePreviewGoesRoundAWallOrReportsNoPath) {
  const Box2 wall(Vec2(1000, 850), Vec2(1020, 1150));
  AddBox(wall.min, wall.max, PatherTests::kWall);
  eActor& actor = Place(PatherTests::kWalker, Vec3(800, 1000, 0));
  std::vector<Vec3> points;
  ASSERT_TRUE(SceneEditor::Services::Pathfinding().findPath(&actor, Vec3(800, 1000, 0), Vec3(1200, 1000, 0), points));
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front().x, 800.0f);  // start first
  EXPECT_EQ(points.back().x, 1200.0f);
  for (const Vec3& p : points) EXPECT_EQ(p.z, 0.0f);  // the ground, not the cost
  ExpectClearOf(points, wall);
  // No path (a closed line to a goal so far that the search box is
  // refused): false and no points, so the preview keeps its straight leg.
  // The line is 149,200 units long: 1.5 times that passes the impassable
  // cost, yet a blocked line is never taken.
  Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(200000, 200000));
  Paint(150, 0, 156, 256, PatherTests::kNoPass);
  EXPECT_FALSE(
      SceneEditor::Services::Pathfinding().findPath(&actor, Vec3(800, 1000, 0), Vec3(150000, 1000, 0), points));
  EXPECT_TRUE(points.empty());
}

}  // namespace

}  // namespace SearchBindingsTests
