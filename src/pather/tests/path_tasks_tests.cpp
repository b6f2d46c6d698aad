// The path requests in the test world: the straight-line shortcut and its
// 1.5 rule, straight-line profiles, the area requests, and the goal
// adjustment for people (its reach, the rings, the fallback to the
// farthest reachable point).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "actor/actor.h"
#include "actor/services.h"
#include "geometry/bounding_area.h"
#include "pather/console_variables.h"
#include "pather/path_buffer.h"
#include "pather/path_tasks.h"
#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/tests/search_world.h"
#include "pather/unit.h"
#include "testsupport/core/log_capture.h"

namespace PathTasksTests {

namespace {

using Pather::eUnit;
using Pather::kImpassableCost;

class PathTasks : public PatherTests::eSearchWorld {
 protected:
  static eUnit Unit(uint8_t profile) {
    eUnit unit;
    unit.Init(profile);
    return unit;
  }
  // Runs the request and counts the grid searches it made.
  static int32_t Searches(Pather::Task::eGeneric& task, const eUnit& unit, Pather::ePathBuffer& path,
                          const Vec2& start) {
    const CoreTests::eConsoleLines lines({"con_debugs"});
    Pather::Vars::pathStat.SetInt(1);
    task.FindPath(unit, path, start);
    Pather::Vars::pathStat.SetInt(0);
    return static_cast<int32_t>(lines.Count("nodes:"));
  }
};

TEST_F(PathTasks, TheStraightLineIsTakenWhileItCostsAtMostOneAndAHalfItsLength) {
  // A bush (cost 5) under the footprint: a line of length L costs L + 5.
  AddBox(Vec2(495, 495), Vec2(505, 505), PatherTests::kBush);
  struct eCase {
    const char* name;
    float length;
    int32_t searches;
  };
  const eCase cases[] = {
      {"cost 1.5 x length", 10.0f, 0},
      {"cost 1.5 x length + 1", 8.0f, 1},
  };
  for (const eCase& c : cases) {
    Pather::ePathBuffer path;
    Pather::Task::ePoint task(Vec2(500.0f + c.length, 500.0f), true);
    EXPECT_EQ(Searches(task, Unit(PatherTests::kWalker), path, Vec2(500, 500)), c.searches) << c.name;
    EXPECT_TRUE(path.valid) << c.name;
    if (c.searches == 0) {
      ASSERT_EQ(path.points.size(), 2u);
      EXPECT_EQ(path.cost, c.length + 5.0f);
    }
  }
  // A straight-line profile never searches, even through a wall.
  AddBox(Vec2(700, 400), Vec2(710, 600), PatherTests::kWall);
  Pather::ePathBuffer path;
  Pather::Task::ePointExact task(Vec2(800, 500));
  EXPECT_EQ(Searches(task, Unit(PatherTests::kLine), path, Vec2(600, 500)), 0);
  EXPECT_TRUE(path.valid);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_EQ(path.cost, kImpassableCost);
  // The walker goes round the wall.
  EXPECT_EQ(Searches(task, Unit(PatherTests::kWalker), path, Vec2(600, 500)), 1);
  ASSERT_TRUE(path.valid);
  EXPECT_GT(path.points.size(), 2u);
  EXPECT_LT(path.cost, kImpassableCost);
  EXPECT_EQ(path.points.front().x, 800.0f);
}

TEST_F(PathTasks, AreaRequestsStartInsideOrLeaveTheArea) {
  const eBoundingCircle2 area(Vec2(1000, 1000), 100);
  Pather::Task::eAreaInside inside(area);
  Pather::ePathBuffer path;
  EXPECT_TRUE(inside.FindPath(Unit(PatherTests::kWalker), path, Vec2(1020, 1000)));
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_EQ(path.cost, 0.0f);
  EXPECT_EQ(path.points[0].x, 1020.0f);
  EXPECT_EQ(path.points[1].x, 1020.0f);
  // From outside, the straight way to the rim (within 8 units).
  EXPECT_TRUE(inside.FindPath(Unit(PatherTests::kWalker), path, Vec2(700, 1000)));
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_TRUE(area.Contains2(Vec2(path.points[0].x, path.points[0].y)));
  EXPECT_GT(path.points[0].x, 900.0f - 8.0f - 1e-3f);
  // A copy owns its own area.
  const std::unique_ptr<Pather::Task::eGeneric> copy = inside.Clone();
  EXPECT_TRUE(copy->Accepts(Vec2(1000, 1050)));
  EXPECT_FALSE(copy->Accepts(Vec2(1000, 1150)));

  // Out of the area: always a search, from the actor.
  Actor::ChassisCalls().getPosition.Bind([](const eResource*) { return Vec3(1000, 1000, 0); });
  eUnit unit;
  unit.InitFromActor(actors_.Make(PatherTests::kWalker));
  Pather::Task::eAreaOutside outside(area);
  EXPECT_EQ(Searches(outside, unit, path, Vec2(1000, 1000)), 1);
  Actor::ChassisCalls().getPosition.Unbind();
  ASSERT_TRUE(path.valid);
  EXPECT_FALSE(area.Contains2(Vec2(path.points[0].x, path.points[0].y)));
  // A unit of a profile alone has no start: no path.
  EXPECT_FALSE(outside.FindPath(Unit(PatherTests::kWalker), path, Vec2(1000, 1000)));
  EXPECT_TRUE(path.points.empty());
}

TEST_F(PathTasks, PeopleNearABlockedGoalTakeAFreeRingPoint) {
  const Vec2 goal(1000, 1000);
  // People stand on the goal: blocked for a person, who gets HumansBlock.
  AddBox(Vec2(995, 995), Vec2(1005, 1005), PatherTests::kPeople);
  // The first ring point (20 units east at offset 0) is walled off.
  AddBox(Vec2(1018, 998), Vec2(1022, 1002), PatherTests::kWall);
  const eUnit person = Unit(PatherTests::kPerson);
  struct eCase {
    const char* name;
    Vec2 start;
    Vec2 expected;
  };
  const float angle = 2.0f * std::numbers::pi_v<float> / 6.0f;
  const eCase cases[] = {
      {"15 m away: the goal stays", Vec2(700, 1000), goal},
      {"9 m away: the second point of ring 1", Vec2(820, 1000),
       Vec2(1000 + 20 * std::cos(angle), 1000 + 20 * std::sin(angle))},
  };
  for (const eCase& c : cases) {
    Vec2 adjusted = goal;
    Pather::Task::eGeneric::AdjustGoal(person, c.start, adjusted);
    EXPECT_NEAR(adjusted.x, c.expected.x, 1e-3f) << c.name;
    EXPECT_NEAR(adjusted.y, c.expected.y, 1e-3f) << c.name;
  }
  // Other profiles keep the goal.
  Vec2 walker = goal;
  Pather::Task::eGeneric::AdjustGoal(Unit(PatherTests::kWalker), Vec2(820, 1000), walker);
  EXPECT_EQ(walker.x, goal.x);
  // Every ring point (out to 120 units) blocked: the farthest reachable
  // point of the way.
  AddBox(Vec2(850, 850), Vec2(1150, 1150), PatherTests::kPeople);
  Vec2 far = goal;
  Pather::Task::eGeneric::AdjustGoal(person, Vec2(820, 1000), far);
  EXPECT_LT(far.x, 850.0f - 10.0f + 1e-3f);
  EXPECT_GT(far.x, 850.0f - 10.0f - 17.0f);
  EXPECT_EQ(far.y, 1000.0f);
}

TEST_F(PathTasks, TheRingOffsetFollowsTheActorsMid) {
  const Vec2 goal(1000, 1000);
  AddBox(Vec2(995, 995), Vec2(1005, 1005), PatherTests::kPeople);
  eActor& actor = actors_.Make(PatherTests::kPerson);
  actor.SetMid(3);
  eUnit person;
  person.InitFromActor(actor);
  Vec2 adjusted = goal;
  Pather::Task::eGeneric::AdjustGoal(person, Vec2(820, 1000), adjusted);
  const float angle = 0.3f * 2.0f * std::numbers::pi_v<float>;
  EXPECT_NEAR(adjusted.x, 1000 + 20 * std::cos(angle), 1e-3f);
  EXPECT_NEAR(adjusted.y, 1000 + 20 * std::sin(angle), 1e-3f);
}

}  // namespace

}  // namespace PathTasksTests
