// The open list on its own (ties, the fatal misuses, a random run against a
// sorted reference), and the fine grid search in the test world: costs
// against a brute-force shortest path on random terrain, the five goals,
// the end point's join, the enclosure stop, the refused box, the console
// variables' logs, smoothing and optimisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <cmath>
#include <limits>
#include <queue>
#include <set>
#include <vector>

#include "actor/services.h"
#include "core/console.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "pather/console_variables.h"
#include "pather/grid_search.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/priority_queue.h"
#include "pather/straight_path.h"
#include "pather/tests/search_world.h"
#include "pather/unit.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace GridSearchTests {

namespace {

using Pather::eSearchCell;
using Pather::eUnit;

// Coordinates are compared exactly, with no tolerance, and z counts too. Use it where both sides
// should hold the very same floats, not where two calculations merely come close.
bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool SamePoints(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  // The sizes are compared first because std::equal walks the whole of a and would read past the
  // end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Same);
}

// Seven entries with one key show that only a strictly smaller key moves an entry. Pushes land in
// slots 0 to 6 in order, and the pop puts cell 6 in the root slot. Lowering cell 3 to 0.5 then
// lifts it from slot 3 through slot 1 to slot 0.
TEST(PriorityQueue, EqualKeysNeverMoveAnEntry) {
  Pather::ePriorityQueue queue;
  std::vector<eSearchCell> cells(7);
  for (size_t i = 0; i < cells.size(); ++i) queue.Push(1.0f, &cells[i]);
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].HeapIndex(), i);
  EXPECT_EQ(queue.GetCapacity(), Pather::ePriorityQueue::kFirstCapacity);
  // The last entry moves to the root and stays there among equal keys.
  EXPECT_EQ(queue.Pop().cell, &cells[0]);
  EXPECT_EQ(cells[0].HeapIndex(), eSearchCell::kNotInHeap);
  EXPECT_EQ(cells[6].HeapIndex(), 0u);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(cells[i].HeapIndex(), i);
  // A key updated to its parent's key stays.
  queue.Update(&cells[3], 1.0f);
  EXPECT_EQ(cells[3].HeapIndex(), 3u);
  queue.Update(&cells[3], 0.5f);
  EXPECT_EQ(cells[3].HeapIndex(), 0u);
}

// Cell 2 is never pushed. It is given index 2 while the queue holds two entries, in slots 0 and 1,
// so the first index past the end must already be refused.
TEST(PriorityQueue, MisuseIsFatal) {
  Pather::ePriorityQueue queue;
  std::vector<eSearchCell> cells(3);
  queue.Push(1.0f, &cells[0]);
  queue.Push(2.0f, &cells[1]);
  cells[2].SetHeapIndex(2);  // at the count
  EXPECT_EQ(CoreTests::FatalMessage([&] { queue.Update(&cells[2], 0.0f); }), "Attempting to update past end of heap!");
  EXPECT_EQ(CoreTests::FatalMessage([&] { queue.Grow(1); }), "bad memory allocation for PQ");
}

TEST(PriorityQueue, ARandomRunPopsInKeyOrderAndKeepsEveryIndex) {
  Pather::ePriorityQueue queue;
  std::vector<eSearchCell> cells(3000);
  // A multiset, because keys are drawn from 0 to 499 for up to 3000 entries and so repeat often.
  // Its first element is the smallest key still queued.
  std::multiset<float> reference;
  eRandom random(3u, 0u);
  size_t next = 0;
  for (int round = 0; round < 6000; ++round) {
    const uint32_t r = random.Next();
    // About two rounds in three push until the 3000 cells are used up, and each cell is pushed at
    // most once. After that every round falls through to the pop, so the run covers a growing heap
    // and then a shrinking one.
    if (r % 3 != 0 && next < cells.size()) {
      const float key = static_cast<float>(random.Next() % 500);
      queue.Push(key, &cells[next], static_cast<uint32_t>(next));
      ++next;
      reference.insert(key);
    } else if (!queue.IsEmpty()) {
      const Pather::ePriorityQueue::eEntry top = queue.Pop();
      // Only the key is compared with the reference, since entries with equal keys may come out in
      // any order.
      ASSERT_EQ(top.key, *reference.begin());
      ASSERT_EQ(top.record, static_cast<uint32_t>(top.cell - cells.data()));  // the record rides along
      // Erasing by iterator removes one entry. Erasing by value would remove every duplicate of
      // the key and put the reference out of step with the queue.
      reference.erase(reference.begin());
    }
    if (round % 500 == 0) {
      for (uint32_t i = 0; i < queue.GetCount(); ++i) ASSERT_EQ(queue.At(i).cell->HeapIndex(), i);
    }
  }
  // Roughly 4500 rounds use up the cells with 3000 pushes against some 1500 pops, so the queue
  // peaks well above 1024 entries and must have grown to hold them.
  EXPECT_GE(queue.GetCapacity(), 1024u);
}

class GridSearch : public PatherTests::eSearchWorld {
 protected:
  // The unit is built from a profile and has no actor behind it, so it has no position of its own.
  // Goals that take their start from the unit cannot use it.
  static eUnit Walker() {
    eUnit unit;
    unit.Init(PatherTests::kWalker);
    return unit;
  }
  // The walker's per-length cost at a point, or a negative value where it
  // cannot go, written out from the fixture's profile text.
  static double Factor(double x, double y) {
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    // Terrain cells are 10 units wide, so x 1495 falls in column 149. The clamp gives points
    // beyond the map the type of the border cell.
    const int column = std::clamp(static_cast<int>(std::floor(x / 10.0)), 0, PatherTests::kCells - 1);
    const int row = std::clamp(static_cast<int>(std::floor(y / 10.0)), 0, PatherTests::kCells - 1);
    // The terrain type sits in the low four bits of the cell's kind, and the mask drops whatever
    // the higher bits hold.
    const uint32_t type = map.GetCell(0, column, row)->kind & 0xF;
    if (type == PatherTests::kNoPass) return -1.0;
    return type == PatherTests::kShallow ? 4.0 : 1.0;
  }
};

TEST_F(GridSearch, CostsMatchABruteForceShortestPathOnRandomTerrain) {
  // Patches of dear ground among cheap, no closed cells: a target on dear
  // ground is entered after its cheaper neighbours have been closed on all
  // four arms, and the search must go on to it.
  eRandom layout(5u, 0u);
  for (int trial = 0; trial < 20; ++trial) {
    for (int y = 40; y < 100; ++y) {
      for (int x = 40; x < 100; ++x) {
        // The whole block is painted afresh in each trial, so nothing of the last layout remains.
        // About four cells in ten come out shallow.
        const uint32_t r = layout.Next() % 10;
        Paint(x, y, x + 1, y + 1, r < 4 ? PatherTests::kShallow : PatherTests::kGround);
      }
    }
    const Vec2 start(600.0f + static_cast<float>(layout.Next() % 20) * 3.0f, 600.0f);
    // The offsets are whole multiples of the 32 unit search step. The target therefore lies on a
    // cell centre of the lattice that runs through the start, and no odd remainder separates the
    // two costs.
    const Vec2 target(start.x + 32.0f * static_cast<float>(layout.Next() % 7),
                      start.y + 32.0f * static_cast<float>(5 + layout.Next() % 6));
    Pather::ePathBuffer path;
    Pather::Goal::eSinglePoint goal(path, Walker(), start, target);
    Pather::eGridSearch search;
    search.Run(goal);
    // Dijkstra in double over the same cells and steps.
    const int32_t w = search.GetWidth();
    const int32_t h = search.GetHeight();
    const int32_t from = search.CellOf(start);
    const int32_t to = search.CellOf(target);
    std::vector<double> best(static_cast<size_t>(w) * h, std::numeric_limits<double>::infinity());
    using eItem = std::pair<double, int32_t>;
    std::priority_queue<eItem, std::vector<eItem>, std::greater<>> open;
    best[static_cast<size_t>(from)] = 0.0;
    open.emplace(0.0, from);
    while (!open.empty()) {
      const auto [d, cell] = open.top();
      open.pop();
      // The queue has no way to lower a key, so a cell is pushed again whenever its cost improves.
      // An item dearer than the best known cost is such a leftover and is skipped.
      if (d > best[static_cast<size_t>(cell)]) continue;
      const Vec2 c = search.CellCentre(cell);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int32_t nx = cell % w + dx;
          const int32_t ny = cell / w + dy;
          // Columns and rows are checked apart, before they are joined into one index. Otherwise a
          // step off the right edge would wrap to the first cell of the next row.
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          // A step is priced by the ground at the centre of the cell it enters, not the one it
          // leaves. Entering shallow water straight on costs 4 x 32 = 128, and diagonally about
          // 181.
          const double factor = Factor(c.x + 32.0 * dx, c.y + 32.0 * dy);
          if (factor < 0.0) continue;
          const double nd = d + factor * 32.0 * std::sqrt(static_cast<double>(dx * dx + dy * dy));
          const int32_t n = ny * w + nx;
          if (nd < best[static_cast<size_t>(n)]) {
            best[static_cast<size_t>(n)] = nd;
            open.emplace(nd, n);
          }
        }
      }
    }
    const double expected = best[static_cast<size_t>(to)];
    ASSERT_TRUE(path.valid) << trial << " " << expected << " popped " << search.GetPopped() << " of " << w * h
                            << " start " << start.x << "," << start.y << " target " << target.x << "," << target.y;
    // The tolerance is relative, one part in ten thousand, because the path's cost is a float
    // summed over many steps and the reference is a double.
    EXPECT_NEAR(path.cost, expected, 1e-4 * expected) << trial;
    // Points are stored from the target back to the start, so the start is the last one.
    EXPECT_EQ(path.points.back().x, start.x);
    EXPECT_EQ(path.points.back().y, start.y);
  }
}

// The two points lie 5 and 3 units apart, inside one 32 unit cell. The path is then just the
// target and the start, and both carry a z of 0: the hop is not priced.
TEST_F(GridSearch, StartAndTargetInOneCellGiveTheHop) {
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1000, 1000), Vec2(1005, 1003));
  Pather::eGridSearch search;
  search.Run(goal);
  ASSERT_TRUE(path.valid);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_TRUE(Same(path.points[0], Vec3(1005, 1003, 0)));
  EXPECT_TRUE(Same(path.points[1], Vec3(1000, 1000, 0)));
}

TEST_F(GridSearch, ATargetBeyondTheGridIsJoinedOnlyWithinADiagonalStep) {
  // The bounds end at x 1200: the last cell's centre is x 1160.
  Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(1201, 2560));
  // The optimisation would drop points from the path, and this test looks at the raw ones. The
  // variable outlives the test, so it is set back to 1 at the end.
  Pather::Vars::pathOptimize.SetInt(0);
  struct eCase {
    float x;
    float first;
  };
  // Centres run from the start in steps of 32, so the last one is 1000 + 5 x 32 = 1160. A diagonal
  // step is about 45.25: the target at 1200 is 40 away and is joined, the one at 1210 is 50 away
  // and the path ends at 1160. The cost is 160 both times, so the join adds nothing.
  for (const eCase c : {eCase{1200.0f, 1200.0f}, eCase{1210.0f, 1160.0f}}) {
    Pather::ePathBuffer path;
    Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1000, 1000), Vec2(c.x, 1000));
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.valid) << c.x;
    EXPECT_EQ(path.points[0].x, c.first) << c.x;
    EXPECT_EQ(path.cost, 160.0f) << c.x;
  }
  Pather::Vars::pathOptimize.SetInt(1);
}

TEST_F(GridSearch, ATargetOnDearGroundAmongCheapIsStillReached) {
  Paint(149, 149, 152, 152, PatherTests::kShallow);  // the target's cell only
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1500, 1180), Vec2(1500, 1500));
  Pather::eGridSearch search;
  search.Run(goal);
  ASSERT_TRUE(path.valid);
  EXPECT_EQ(path.points.front().y, 1500.0f);
  // The 320 units make ten steps. Nine enter cheap ground at 32 each and the last enters the
  // shallow target cell at 128, 416 in all.
  EXPECT_EQ(path.cost, 9.0f * 32.0f + 4.0f * 32.0f);
}

TEST_F(GridSearch, AnEnclosedTargetStopsTheSearchEarlyWithNoPath) {
  // A ring of closed ground round (1500, 1500), 80 units out.
  Paint(140, 140, 160, 160, PatherTests::kNoPass);
  // The order matters, as this fills the middle of the closed square and leaves a ring three
  // cells, or 30 units, thick. That is less than a step, but the search centres at x 1416 and 1576
  // and at y 1404 and 1596 fall inside it, so no straight or diagonal step jumps over.
  Paint(143, 143, 157, 157, PatherTests::kGround);
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1000, 1500), Vec2(1500, 1500));
  Pather::eGridSearch search;
  search.Run(goal);
  EXPECT_FALSE(path.valid);
  EXPECT_TRUE(path.points.empty());
  EXPECT_LT(search.GetPopped(), static_cast<int64_t>(search.GetWidth()) * search.GetHeight());
}

TEST_F(GridSearch, TheNearestPointKeepsAUnitThatStandsNearEnough) {
  Paint(97, 97, 103, 103, PatherTests::kNoPass);  // 60 units about (1000, 1000)
  struct eCase {
    Vec2 start;
    bool takeNearest;
    bool staysAtStart;
  };
  // The target itself is on closed ground. From 50 units away the unit stays put unless the
  // nearest point is asked for, and from 300 away it has to move even without asking.
  const eCase cases[] = {
      {Vec2(950, 1000), false, true},
      {Vec2(950, 1000), true, false},
      {Vec2(700, 1000), false, false},
  };
  for (const eCase& c : cases) {
    Pather::ePathBuffer path;
    Pather::Goal::eNearestPoint goal(path, Walker(), c.start, Vec2(1000, 1000), c.takeNearest);
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.valid) << c.start.x;
    const Vec3& end = path.points.front();
    // Both sides are bools, so the check also fails when a unit that should have moved is left at
    // its start.
    EXPECT_EQ(end.x == c.start.x && end.y == c.start.y, c.staysAtStart) << c.start.x << " " << c.takeNearest;
    EXPECT_TRUE(Same(path.points.back(), Vec3(c.start.x, c.start.y, 0))) << c.start.x;
  }
}

TEST_F(GridSearch, AreaGoalsEndInsideBeforeTouchingAndOutside) {
  Pather::Vars::pathOptimize.SetInt(0);
  // On the straight line from the start, centre x 1384 is 116 from the middle and x 1416 is 84
  // from it. The rim at 100 lies between these two steps.
  const eBoundingCircle2 area(Vec2(1500, 1000), 100);
  const eUnit walker = Walker();
  {
    Pather::ePathBuffer path;
    Pather::Goal::eSingleArea goal(path, walker, Vec2(1000, 1000), area);
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.valid);
    EXPECT_TRUE(area.Contains2(Vec2(path.points[0].x, path.points[0].y)));
    // In the raw path the end cell's centre comes twice, so index 2 is the first point that
    // differs from the end: the cell before it, still outside.
    EXPECT_FALSE(area.Contains2(Vec2(path.points[2].x, path.points[2].y)));
  }
  {
    Pather::ePathBuffer path;
    Pather::Goal::eTouchArea goal(path, walker, Vec2(1000, 1000), area);
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.valid);
    const eBoundingCircle2 footprint(Vec2(path.points[0].x, path.points[0].y), walker.GetRadius());
    EXPECT_FALSE(eBoundingArea::Intersects(area.GetType(), area, footprint.GetType(), footprint));
    // One step further would touch: the end lies within a diagonal step
    // and a radius of the rim.
    EXPECT_LT(std::hypot(path.points[0].x - 1500.0f, path.points[0].y - 1000.0f), 100.0f + 10.0f + 46.0f);
  }
  {
    eActor& actor = actors_.Make(PatherTests::kWalker);
    // This goal is given no start point, so the position has to come from the actor. The bound
    // call puts it in the middle of the area and must be in place before the unit and the goal are
    // used.
    Actor::ChassisCalls().getPosition.Bind([](const eResource*) { return Vec3(1500, 1000, 0); });
    eUnit unit;
    unit.InitFromActor(actor);
    Pather::ePathBuffer path;
    Pather::Goal::eAvoidArea goal(path, unit, area, 200);
    Pather::eGridSearch search;
    search.Run(goal);
    // Unbound before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the call bound for later tests.
    Actor::ChassisCalls().getPosition.Unbind();
    ASSERT_TRUE(path.valid);
    EXPECT_FALSE(area.Contains2(Vec2(path.points[0].x, path.points[0].y)));
    // The end cell's centre comes twice (as the end point and as the
    // cell); every cell before it lies inside.
    for (size_t i = 2; i < path.points.size(); ++i) {
      EXPECT_TRUE(area.Contains2(Vec2(path.points[i].x, path.points[i].y))) << i;
    }
    // Without an actor there is no start: no path.
    Pather::ePathBuffer none;
    Pather::Goal::eAvoidArea refused(none, walker, area, 200);
    search.Run(refused);
    EXPECT_FALSE(none.valid);
  }
  Pather::Vars::pathOptimize.SetInt(1);
}

// A goal that starts another search from inside the first.
class eNestingGoal : public Pather::Goal::eSinglePoint {
 public:
  using eSinglePoint::eSinglePoint;
  // The inner search is a separate object with its own buffer and goal, so the check it trips must
  // rest on state that all searches share, not on a member of one search.
  bool IsGoal(const Vec2& point, float g, int32_t cell) override {
    Pather::ePathBuffer inner;
    Pather::Goal::eSinglePoint goal(inner, unit, start, target);
    Pather::eGridSearch().Run(goal);
    return eSinglePoint::IsGoal(point, g, cell);
  }
};

TEST_F(GridSearch, ASearchInsideASearchIsFatalAndTheNextSearchRuns) {
  Pather::ePathBuffer path;
  eNestingGoal nesting(path, Walker(), Vec2(1000, 1000), Vec2(1100, 1000));
  EXPECT_EQ(CoreTests::FatalMessage([&] { Pather::eGridSearch().Run(nesting); }),
            "Pather: grid search entered during a search");
  // An ordinary search straight after the fatal one shows that leaving a search through the error
  // does not keep later searches locked out.
  Pather::Goal::eSinglePoint plain(path, Walker(), Vec2(1000, 1000), Vec2(1100, 1000));
  Pather::eGridSearch().Run(plain);
  EXPECT_TRUE(path.valid);
}

TEST_F(GridSearch, AHugeBoxIsRefusedOncePerUnit) {
  // The world is made far larger than the box, so that clipping to it does not bring the box down
  // to an acceptable size.
  Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(200000, 200000));
  const CoreTests::eWarnings warnings;
  // Each round builds a new unit from the same profile, a new goal and a new search. The note that
  // the warning was given must therefore live outside all of these.
  for (int i = 0; i < 2; ++i) {
    Pather::ePathBuffer path;
    // A box of (64000 + 2 x 32100) / 32 = 4006 cells a side.
    Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1000, 1000), Vec2(65000, 1000 + 64000));
    Pather::eGridSearch search;
    search.Run(goal);
    EXPECT_FALSE(path.valid);
    EXPECT_EQ(search.GetPopped(), 0);
  }
  EXPECT_EQ(warnings.Count("Pather: search box of"), 1u);
  EXPECT_EQ(warnings.Count("cells refused"), 1u);
}

TEST_F(GridSearch, ConsoleVariablesLogStatisticsAndTheHeuristic) {
  const CoreTests::eConsoleLines lines({"con_debugs"});
  Pather::Vars::pathStat.SetInt(1);
  Pather::Vars::pathHeuristic.SetInt(1);
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), Vec2(1000, 1000), Vec2(1320, 1000));
  Pather::eGridSearch search;
  search.Run(goal);
  // Both variables are switched off before anything is asserted, so a failure cannot leave the
  // logging on for later tests.
  Pather::Vars::pathStat.SetInt(0);
  Pather::Vars::pathHeuristic.SetInt(0);
  ASSERT_TRUE(path.valid);
  const int64_t cells = static_cast<int64_t>(search.GetWidth()) * search.GetHeight();
  EXPECT_EQ(lines.Count("nodes:        " + std::to_string(cells)), 1u);
  const double coverage = static_cast<double>(search.GetPopped()) * 100.0 / static_cast<double>(cells);
  char expected[64];
  // The coverage goes through float before it is printed, since the expected text must match the
  // logged line digit for digit.
  std::snprintf(expected, sizeof expected, "map coverage: %g%%", static_cast<double>(static_cast<float>(coverage)));
  EXPECT_EQ(lines.Count(expected), 1u) << expected;
  // The way is ten straight steps over cheap ground, 1320 - 1000 = 320, so distance and cost
  // agree.
  EXPECT_EQ(lines.Count("path distance = 320 cost = 320 heuristic = 1"), 1u);
}

TEST_F(GridSearch, SmoothingPassesRunBeforeTheOptimisationWhichKeepsBothEnds) {
  // The wall stands across the straight line between start and target. The path has to bend round
  // it, which gives the smoothing and the optimisation something to change.
  AddBox(Vec2(1150, 900), Vec2(1170, 1100), PatherTests::kWall);
  const Vec2 start(1000, 1000);
  const Vec2 target(1320, 1000);
  // A copy of the generator as it stands before the first search. Putting it back before the
  // second lets both runs draw the same numbers, so their points can be compared exactly.
  const eRandom seed = random_;
  Pather::Vars::pathOptimize.SetInt(0);
  Pather::ePathBuffer raw;
  {
    Pather::Goal::eSinglePoint goal(raw, Walker(), start, target);
    Pather::eGridSearch().Run(goal);
  }
  ASSERT_TRUE(raw.valid);
  ASSERT_GT(raw.points.size(), 4u);
  Pather::ePathBuffer twice = raw;
  twice.Smooth();
  twice.Smooth();
  // Guards the comparison further down: if smoothing changed nothing, a search that skipped its
  // passes would match as well.
  EXPECT_FALSE(SamePoints(twice.points, raw.points));
  random_ = seed;
  Pather::Vars::pathSmooth.SetInt(2);
  Pather::ePathBuffer smoothed;
  {
    Pather::Goal::eSinglePoint goal(smoothed, Walker(), start, target);
    Pather::eGridSearch().Run(goal);
  }
  Pather::Vars::pathSmooth.SetInt(0);
  Pather::Vars::pathOptimize.SetInt(1);
  EXPECT_TRUE(SamePoints(smoothed.points, twice.points));

  Pather::ePathBuffer optimised = raw;
  optimised.Optimize();
  EXPECT_LT(optimised.points.size(), raw.points.size());
  EXPECT_TRUE(Same(optimised.points.front(), raw.points.front()));
  EXPECT_TRUE(Same(optimised.points.back(), raw.points.back()));
  // Every kept leg is passable and no leg crosses the wall.
  for (size_t i = 0; i + 1 < optimised.points.size(); ++i) {
    Pather::eStraightPath leg;
    // Points run from target to start, so going from i + 1 to i prices the leg in the direction
    // the unit walks it.
    leg.Init(Walker(), Vec2(optimised.points[i + 1].x, optimised.points[i + 1].y),
             Vec2(optimised.points[i].x, optimised.points[i].y));
    EXPECT_LT(leg.GetCost(nullptr), Pather::kImpassableCost) << i;
  }
}

// The optimisation as its rule reads: from the start, each point one
// farther priced in full from the last kept point.
std::vector<Vec3> OptimiseByFullPrices(const Pather::ePathBuffer& path) {
  // Works on points stored target first, walking from the back, and needs at least two of them:
  // with one, the loop's first index would wrap round. With exactly two the loop does not run and
  // both ends are kept.
  const std::vector<Vec3>& points = path.points;
  std::vector<Vec3> kept = {points.back()};
  size_t anchor = points.size() - 1;
  // Point s is the one on trial, and the line goes past it to s - 1. With five points the first
  // line runs from 4 to 2. If it is cheap enough 3 is dropped and 4 to 1 comes next, otherwise 3
  // is kept and becomes the new anchor.
  for (size_t s = points.size() - 2; s >= 1; --s) {
    const Vec3& a = points[anchor];
    const Vec3& b = points[s - 1];
    Pather::eStraightPath line;
    line.Init(path.unit, Vec2(a.x, a.y), Vec2(b.x, b.y));
    // The z of a point is the running cost from the start, so the difference is what the path
    // itself pays between the two. For a stretch of 100, a line at 149 drops the point and one at
    // 150 keeps it.
    if (!(line.GetCost(nullptr) < 1.5f * (b.z - a.z))) {
      kept.push_back(points[s]);
      anchor = s;
    }
  }
  kept.push_back(points.front());
  // The points were gathered from the start onwards, so they are turned round to the target first
  // order of the path.
  return std::vector<Vec3>(kept.rbegin(), kept.rend());
}

TEST_F(GridSearch, OptimisationKeepsThePointsAndDrawsOfPricingEveryShortcutInFull) {
  // Long paths over ground alone, ground with scattered dear cells, dear
  // patches, closed blobs (walks that stop inside a line), bushes and
  // walls: the same kept points and the generator where the full prices
  // leave it.
  struct eMap {
    const char* name;
    uint32_t dearEvery;  // one cell in this many is shallow water (0: none)
    int32_t patches;     // dear squares of 15 cells
    int32_t blobs;       // closed squares of 6 cells
    int32_t obstacles;   // bushes and walls
  };
  const eMap maps[] = {{"ground", 0, 0, 0, 0},
                       {"scattered", 8, 0, 0, 0},
                       {"patches", 0, 12, 0, 0},
                       {"blobs", 8, 0, 25, 0},
                       {"obstacles", 6, 4, 10, 30}};
  Pather::Vars::pathOptimize.SetInt(0);
  eRandom layout(41u, 0u);
  int64_t dropped = 0;
  for (const eMap& map : maps) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << map.name << " " << trial);
      Paint(0, 0, PatherTests::kCells, PatherTests::kCells, PatherTests::kGround);
      if (map.dearEvery > 0) {
        for (int y = 0; y < PatherTests::kCells; ++y) {
          for (int x = 0; x < PatherTests::kCells; ++x) {
            if (layout.Next() % map.dearEvery == 0) Paint(x, y, x + 1, y + 1, PatherTests::kShallow);
          }
        }
      }
      // The range stops short of the far edge by the square's size, so the whole square fits on
      // the map.
      const auto corner = [&](int size) { return static_cast<int>(layout.Next() % (PatherTests::kCells - size)); };
      for (int i = 0; i < map.patches; ++i) {
        const int x = corner(15);
        const int y = corner(15);
        Paint(x, y, x + 15, y + 15, PatherTests::kShallow);
      }
      for (int i = 0; i < map.blobs; ++i) {
        const int x = corner(6);
        const int y = corner(6);
        Paint(x, y, x + 6, y + 6, PatherTests::kNoPass);
      }
      // Obstacles outlive the loop body unless they are unregistered. Both ways out of a trial
      // call clear for that, or the walls would pile up in the following layouts.
      std::vector<Entity::eZoneHandle*> placed;
      for (int i = 0; i < map.obstacles; ++i) {
        const Vec2 at(static_cast<float>(100 + layout.Next() % 2300), static_cast<float>(100 + layout.Next() % 2300));
        const bool across = layout.Next() % 2 == 0;
        const Vec2 size = across ? Vec2(120, 12) : Vec2(12, 120);
        placed.push_back(&AddBox(at, Vec2(at.x + size.x, at.y + size.y),
                                 i % 3 == 0 ? PatherTests::kBush : PatherTests::kWall));
      }
      // Start and target lie near opposite sides, at least 2061 units apart in x, so even a direct
      // path has dozens of points.
      const Vec2 start(static_cast<float>(40 + layout.Next() % 200), static_cast<float>(40 + layout.Next() % 2400));
      const Vec2 target(static_cast<float>(2300 + layout.Next() % 200), static_cast<float>(40 + layout.Next() % 2400));
      Pather::ePathBuffer raw;
      Pather::Goal::eSinglePoint goal(raw, Walker(), start, target);
      Pather::eGridSearch().Run(goal);
      const auto clear = [&] {
        for (Entity::eZoneHandle* handle : placed) handle->Unregister();
      };
      // Closed ground or walls can cut off either end. Such a layout has no path to optimise and
      // is passed over.
      if (!raw.valid) {
        clear();
        continue;
      }
      const eRandom before = random_;
      const std::vector<Vec3> expected = OptimiseByFullPrices(raw);
      const eRandom after = random_;
      // The reference has already drawn from the generator. It is wound back so that the real
      // optimisation starts from the same state and can be held to the same final one.
      random_ = before;
      Pather::ePathBuffer optimised = raw;
      optimised.Optimize();
      EXPECT_TRUE(SamePoints(optimised.points, expected)) << optimised.points.size() << " " << expected.size();
      EXPECT_EQ(random_.GetSeed(), after.GetSeed());
      EXPECT_EQ(random_.GetCount(), after.GetCount());
      // If pricing had drawn nothing, the two generator checks above would hold whatever the
      // optimisation did.
      EXPECT_GT(after.GetCount(), before.GetCount());
      dropped += static_cast<int64_t>(raw.points.size() - expected.size());
      clear();
    }
  }
  Pather::Vars::pathOptimize.SetInt(1);
  // Summed over all trials, since a single layout may keep every point. A total of zero would mean
  // that no shortcut was ever taken and the comparisons showed little.
  EXPECT_GT(dropped, 0);
}

}  // namespace

}  // namespace GridSearchTests
