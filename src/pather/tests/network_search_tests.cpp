// The search over the path networks and its goals against an independent
// reference: a brute-force relaxation in double over the same nodes and
// portals on random seeded maps (costly and closed terrain, walls and
// bushes on and across cell borders, points on portals and inside walls),
// the goals' rules on fixtures built to hit each branch, and the path tasks
// and the blocked-point test of network units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "pather/console_variables.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_search.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/path_buffer.h"
#include "pather/path_tasks.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/straight_path.h"
#include "pather/tests/search_world.h"
#include "pather/unit.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Pather::kImpassableCost;
using Pather::Network::eNetwork;
using Pather::Network::eNode;
using Pather::Network::ePortal;

constexpr uint8_t kNetWalker = 0;  // network, radius 1 unit
constexpr uint8_t kNetFoot = 1;    // the fine grid

const char* const kNetworkProfiles = R"({pathers
  {Profile "walker" {Network} {Radius 0.05} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
    {Terrain "ground" 1 "swamp" 0.5 0 "no_pass" -1 "shallow_water" 0.25}}
  {Profile "foot" {Radius 0.05} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0} {Terrain "ground" 1}}
})";
const char* const kNetworkKinds = R"({registry
  {obstacles
    {wall {walker "100000"} {foot "100000"}}
    {bush {walker "5"} {foot "5"}}
  }
})";
constexpr uint8_t kNetWall = 0;
constexpr uint8_t kNetBush = 1;

// The terrain type grid the networks read, in tiles of 32 units.
class eSearchTerrain : public Pather::Network::eTerrainGrid {
 public:
  eSearchTerrain(int32_t w, int32_t h) : w_(w), h_(h), kinds_(static_cast<size_t>(w * h), Ground()) {}
  static uint16_t Type(const char* name) { return Scene::GetTerrainPPId(eTag(name)); }
  static uint16_t Ground() { return Type("ground"); }
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  int32_t TileSize() const override { return 32; }
  Vec2 Origin() const override { return Vec2(0.0f, 0.0f); }
  uint16_t Kind(int32_t x, int32_t y) const override { return kinds_[static_cast<size_t>(x + y * w_)]; }
  void Set(int32_t x, int32_t y, uint16_t kind) { kinds_[static_cast<size_t>(x + y * w_)] = kind; }

 private:
  int32_t w_, h_;
  std::vector<uint16_t> kinds_;
};

struct eShapeOnMap {
  std::shared_ptr<eBoundingArea> shape;
  uint8_t kind;
};

double PlaneLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The best cost of every node from the start by plain relaxation until
// nothing changes, under the search's own rules: costs start at the
// impassable cost and fall only strictly, AI units skip closed regions,
// centres must lie within the bounds.
std::vector<double> ReferenceCosts(const eNetwork& network, int32_t start, bool ai, const Vec2& lo, const Vec2& hi) {
  const std::vector<eNode>& nodes = network.Nodes();
  std::vector<double> g(nodes.size(), kImpassableCost);
  g[static_cast<size_t>(start)] = 0.0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const ePortal& portal : network.Portals()) {
      if (portal.IsReleased()) continue;
      for (int side = 0; side < 2; ++side) {
        const int32_t from = side == 0 ? portal.a : portal.b;
        const int32_t to = side == 0 ? portal.b : portal.a;
        const eNode& next = nodes[static_cast<size_t>(to)];
        if (ai && (next.region & eNode::kAiClosed) != 0) continue;
        if (next.centre.x < lo.x || next.centre.y < lo.y || next.centre.x > hi.x || next.centre.y > hi.y) continue;
        const double candidate = g[static_cast<size_t>(from)] + portal.cost;
        if (g[static_cast<size_t>(from)] < kImpassableCost && candidate < g[static_cast<size_t>(to)]) {
          g[static_cast<size_t>(to)] = candidate;
          changed = true;
        }
      }
    }
  }
  return g;
}

// Whether the point lies on some live portal's segment at a parameter
// within [lo, hi].
bool OnPortal(const eNetwork& network, const Vec3& point, double lo, double hi) {
  for (const ePortal& portal : network.Portals()) {
    if (portal.IsReleased()) continue;
    const double ex = portal.extent.x, ey = portal.extent.y;
    const double len2 = ex * ex + ey * ey;
    if (len2 <= 0.0) continue;
    const double u = ((point.x - portal.start.x) * ex + (point.y - portal.start.y) * ey) / len2;
    const double dx = portal.start.x + ex * u - point.x, dy = portal.start.y + ey * u - point.y;
    if (u >= lo && u <= hi && PlaneLength(dx, dy) < 2e-3) return true;
  }
  return false;
}

// The point, compared exactly.
testing::AssertionResult IsAt(const Vec3& p, const Vec3& q) {
  if (p.x == q.x && p.y == q.y && p.z == q.z) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") is not (" << q.x << ", " << q.y
                                     << ", " << q.z << ")";
}

double PathLength(const Pather::ePathBuffer& path) {
  double length = 0.0;
  for (size_t i = 0; i + 1 < path.points.size(); ++i) {
    length += PlaneLength(path.points[i + 1].x - path.points[i].x, path.points[i + 1].y - path.points[i].y);
  }
  return length;
}

class NetworkSearch : public PatherTests::eSearchWorld {
 protected:
  NetworkSearch() {
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    IoTests::eTextReader reader(kNetworkProfiles);
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    eRegistry::eNode root;
    PatherTests::ReadKeyTree(root, kNetworkKinds);
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
  }
  ~NetworkSearch() override {
    Pather::Network::DestroyAll();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
    Pather::Vars::pathOptimize.SetInt(1);
  }

  // The networks over [0, side) with the terrain and the shapes; each shape
  // also blocks the straight lines through the obstacle storage.
  eNetwork& Build(float side, std::shared_ptr<const Pather::Network::eTerrainGrid> terrain,
                  const std::vector<eShapeOnMap>& shapes) {
    Pather::Network::DestroyAll();
    Pather::Network::eWorld world;
    world.area = Box2(Vec2(0, 0), Vec2(side - 1.0f, side - 1.0f));
    world.terrain = std::move(terrain);
    world.addEntityObstacles = [&shapes] {
      for (const eShapeOnMap& s : shapes) (void)Pather::Network::AddObstacleAll(*s.shape, nullptr, s.kind);
    };
    Pather::Network::BuildAll(world);
    for (const eShapeOnMap& s : shapes) AddObstacle(s.shape->CloneArea(), s.kind);
    eNetwork* network = Pather::Network::GetNetwork(kNetWalker);
    EXPECT_NE(network, nullptr);
    EXPECT_EQ(network->CheckInvariants(), "");
    return *network;
  }

  static Pather::eUnit Walker(bool ai = false) {
    Pather::eUnit unit;
    unit.Init(kNetWalker);
    if (ai) unit.flags |= Pather::eUnit::AiControlled;
    return unit;
  }

  static Pather::ePathBuffer Exact(const Pather::eUnit& unit, const Vec2& start, const Vec2& goal, bool optimize) {
    Pather::ePathBuffer path;
    path.Clear();
    Pather::Task::ePointExact task(goal);
    task.optimize = optimize;
    Pather::Network::Goal::ePointExact search(unit, path, start, goal);
    search.task = &task;
    search.Run();
    return path;
  }

  static std::shared_ptr<eBoundingArea> Box(float x0, float y0, float x1, float y1) {
    return std::make_shared<eBoundingBox2>(Vec2(x0, y0), Vec2(x1, y1));
  }
};

// A random map of 20 x 20 tiles: costly, slow, closed and impassable
// ground, walls and bushes, some on cell borders (multiples of 64).
std::vector<eShapeOnMap> RandomMap(std::mt19937& random, eSearchTerrain& terrain) {
  std::uniform_int_distribution<int> pick(0, 99);
  const uint16_t types[4] = {eSearchTerrain::Type("swamp"), eSearchTerrain::Type("shallow_water"),
                             eSearchTerrain::Type("no_pass"), eSearchTerrain::Ground()};
  for (int32_t y = 0; y < terrain.Height(); ++y) {
    for (int32_t x = 0; x < terrain.Width(); ++x) {
      const int roll = pick(random);
      if (roll < 24) terrain.Set(x, y, types[roll / 6]);
    }
  }
  std::vector<eShapeOnMap> shapes;
  std::uniform_real_distribution<float> where(0.0f, 620.0f);
  std::uniform_real_distribution<float> size(4.0f, 60.0f);
  const int count = 4 + pick(random) % 8;
  for (int k = 0; k < count; ++k) {
    float x = where(random);
    float y = where(random);
    if (pick(random) < 30) x = std::round(x / 64.0f) * 64.0f;  // on a cell border
    if (pick(random) < 30) y = std::round(y / 64.0f) * 64.0f;
    const uint8_t kind = pick(random) < 65 ? kNetWall : kNetBush;
    if (pick(random) < 25) {
      shapes.push_back({std::make_shared<eBoundingCircle2>(Vec2(x, y), size(random) * 0.5f), kind});
    } else {
      const float w = size(random);
      const float h = size(random);
      shapes.push_back({std::make_shared<eBoundingBox2>(Vec2(x, y), Vec2(x + w, y + h)), kind});
    }
  }
  return shapes;
}

TEST_F(NetworkSearch, CostsAndPathsMatchABruteForceReferenceOnRandomMaps) {
  std::mt19937 random(20261220u);
  std::uniform_real_distribution<float> where(0.0f, 639.0f);
  int reachedPairs = 0, unreachedPairs = 0;
  for (int map = 0; map < 12; ++map) {
    auto terrain = std::make_shared<eSearchTerrain>(20, 20);
    const std::vector<eShapeOnMap> shapes = RandomMap(random, *terrain);
    eNetwork& network = Build(640.0f, terrain, shapes);
    const bool ai = map % 2 == 1;
    const Pather::eUnit unit = Walker(ai);
    const Vec2 lo(0.0f, 0.0f);
    const Vec2 hi(PatherTests::kCells * PatherTests::kCellSize - 1.0f, PatherTests::kCells * PatherTests::kCellSize - 1.0f);

    // Every node priced from one start, then the limited flood.
    const float originX = where(random);
    const Vec2 origin(originX, where(random));
    const int32_t originNode = network.FindNodeIndex(origin);
    ASSERT_GE(originNode, 0);
    const std::vector<double> reference = ReferenceCosts(network, originNode, ai, lo, hi);
    Pather::Network::Goal::eEvaluateNetwork all(unit, origin, 1e30f, true);
    all.Run();
    for (size_t n = 0; n < reference.size(); ++n) {
      if (network.Nodes()[n].IsReleased()) continue;
      const bool reached = reference[n] < kImpassableCost;
      ASSERT_EQ(Pather::Network::IsSettled(network, static_cast<int32_t>(n)), reached) << "map " << map << " node " << n;
      if (reached) { EXPECT_NEAR(network.Nodes()[n].G(), reference[n], 1e-4 * std::max(1.0, reference[n])) << n; }
      // Only its own start may lie in a region closed to an AI unit.
      if (ai && reached && static_cast<int32_t>(n) != originNode) {
        EXPECT_EQ(network.Nodes()[n].region & eNode::kAiClosed, 0u);
      }
    }
    Pather::Network::Goal::eEvaluateNetwork limited(unit, origin, 500.0f, false);
    limited.Run();
    int aboveLimit = 0;
    for (size_t n = 0; n < reference.size(); ++n) {
      if (network.Nodes()[n].IsReleased()) continue;
      const bool settled = Pather::Network::IsSettled(network, static_cast<int32_t>(n));
      if (reference[n] < 499.0) { EXPECT_TRUE(settled) << n; }
      if (!settled) continue;
      EXPECT_NEAR(network.Nodes()[n].G(), reference[n], 1e-4 * std::max(1.0, reference[n]));
      if (network.Nodes()[n].G() > 500.0f) ++aboveLimit;
    }
    // The node that stopped the flood is closed before it is asked.
    const bool floodStops = std::any_of(reference.begin(), reference.end(), [](double g) { return g > 500.0 && g < kImpassableCost; });
    EXPECT_EQ(aboveLimit, floodStops ? 1 : 0) << "map " << map;

    // Exact goals, random and awkward: on cell borders, at the start,
    // inside walls.
    for (int pair = 0; pair < 14; ++pair) {
      const float sx = where(random);
      const float sy = where(random);
      const float gx = where(random);
      Vec2 start(sx, sy);
      Vec2 goal(gx, where(random));
      if (pair == 1) goal = start;
      if (pair == 2) start = Vec2(std::floor(start.x / 64.0f) * 64.0f, std::floor(start.y / 64.0f) * 64.0f);
      if (pair == 3) goal = Vec2(std::floor(goal.x / 64.0f) * 64.0f, goal.y);
      if (pair == 4 && !shapes.empty()) {
        eBoundingCircle2 circle;
        shapes[0].shape->GetBoundingCircle(circle);
        goal = circle.centre;
      }
      const int32_t startNode = network.FindNodeIndex(start);
      const int32_t goalNode = network.FindNodeIndex(goal);
      ASSERT_GE(startNode, 0);
      ASSERT_GE(goalNode, 0);
      const std::vector<double> costs = ReferenceCosts(network, startNode, ai, lo, hi);
      const bool reachable = startNode == goalNode || costs[static_cast<size_t>(goalNode)] < kImpassableCost;

      const Pather::ePathBuffer plain = Exact(unit, start, goal, false);
      ASSERT_EQ(plain.valid, reachable) << "map " << map << " pair " << pair;
      if (!reachable) {
        EXPECT_TRUE(plain.points.empty());
        ++unreachedPairs;
        continue;
      }
      ++reachedPairs;
      EXPECT_NEAR(network.Nodes()[static_cast<size_t>(goalNode)].G(), costs[static_cast<size_t>(goalNode)],
                  1e-4 * std::max(1.0, costs[static_cast<size_t>(goalNode)]));
      ASSERT_GE(plain.points.size(), 2u);
      EXPECT_EQ(plain.points.front().x, goal.x);
      EXPECT_EQ(plain.points.front().y, goal.y);
      EXPECT_EQ(plain.points.back().x, start.x);
      EXPECT_EQ(plain.points.back().y, start.y);
      EXPECT_EQ(plain.points.back().z, 0.0f);
      EXPECT_EQ(plain.cost, plain.points.front().z);
      for (size_t i = 0; i + 1 < plain.points.size(); ++i) {
        const Vec3& a = plain.points[i];
        const Vec3& b = plain.points[i + 1];
        if (i > 0) {
          ASSERT_TRUE(OnPortal(network, a, 0.499, 0.501)) << "point " << i;
        }
        // Each leg lies in one region: priced by the region under its middle.
        const double length = PlaneLength(a.x - b.x, a.y - b.y);
        if (length < 0.5) continue;
        const eNode* under = network.FindNode(Vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f));
        ASSERT_NE(under, nullptr);
        EXPECT_NEAR(a.z - b.z, length * under->cost, 2e-3 * std::max(1.0, static_cast<double>(a.z))) << "leg " << i;
      }

      const Pather::ePathBuffer refined = Exact(unit, start, goal, true);
      ASSERT_TRUE(refined.valid);
      EXPECT_LE(refined.points.size(), plain.points.size());
      EXPECT_LE(PathLength(refined), PathLength(plain) + 1e-2);
      EXPECT_EQ(refined.points.front().x, goal.x);
      EXPECT_EQ(refined.points.back().y, start.y);
      for (size_t i = 1; i + 1 < refined.points.size(); ++i) {
        ASSERT_TRUE(OnPortal(network, refined.points[i], 0.049, 0.951)) << "point " << i;
        EXPECT_LE(refined.points[i].z, refined.points[i - 1].z);
      }
    }
  }
  EXPECT_GT(reachedPairs, 60);
  EXPECT_GT(unreachedPairs, 3);
}

TEST_F(NetworkSearch, StartAndGoalInOneNodeGiveGoalThenStartPricedByTheNode) {
  // A bush over the whole cell (64..128)^2: the node there costs 1 + 5.
  eNetwork& network = Build(256.0f, nullptr, {{Box(60, 60, 132, 132), kNetBush}});
  const Vec2 start(80, 90), goal(110, 70);
  ASSERT_EQ(network.FindNodeIndex(start), network.FindNodeIndex(goal));
  const float factor = network.FindNode(start)->cost;
  EXPECT_EQ(factor, 6.0f);
  for (bool optimize : {false, true}) {
    const Pather::ePathBuffer path = Exact(Walker(), start, goal, optimize);
    ASSERT_TRUE(path.valid);
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_EQ(path.points[0].x, goal.x);
    EXPECT_EQ(path.points[0].y, goal.y);
    EXPECT_NEAR(path.points[0].z, std::hypot(30.0, 20.0) * factor, 1e-3);
    EXPECT_TRUE(IsAt(path.points[1], Vec3(start.x, start.y, 0.0f)));
    EXPECT_EQ(path.cost, path.points[0].z);
  }
}

TEST_F(NetworkSearch, WithoutRefinementEveryCrossingStaysAtItsPortalsMiddle) {
  // Two walls make a bent way; the refined path is shorter and has fewer
  // points than the one through the midpoints.
  eNetwork& network = Build(640.0f, nullptr, {{Box(150, 0, 170, 500), kNetWall}, {Box(350, 140, 370, 639), kNetWall}});
  const Vec2 start(40, 600), goal(600, 40);
  const Pather::ePathBuffer refined = Exact(Walker(), start, goal, true);
  Pather::Vars::pathOptimize.SetInt(0);
  const Pather::ePathBuffer console = Exact(Walker(), start, goal, true);
  Pather::Vars::pathOptimize.SetInt(1);
  const Pather::ePathBuffer task = Exact(Walker(), start, goal, false);
  ASSERT_TRUE(refined.valid);
  ASSERT_TRUE(console.valid);
  ASSERT_EQ(console.points.size(), task.points.size());
  for (size_t i = 0; i < task.points.size(); ++i) EXPECT_TRUE(IsAt(console.points[i], task.points[i]));
  // One point per crossed portal plus the two ends: the parent chain.
  int32_t chain = 0;
  for (int32_t n = network.FindNodeIndex(goal); network.Nodes()[static_cast<size_t>(n)].parent >= 0; ++chain) {
    const ePortal& portal = network.Portals()[static_cast<size_t>(network.Nodes()[static_cast<size_t>(n)].parent)];
    n = portal.a == n ? portal.b : portal.a;
  }
  EXPECT_EQ(console.points.size(), static_cast<size_t>(chain) + 2u);
  for (size_t i = 1; i + 1 < console.points.size(); ++i) {
    EXPECT_TRUE(OnPortal(network, console.points[i], 0.499, 0.501)) << "point " << i;
  }
  EXPECT_LT(refined.points.size(), console.points.size());
  EXPECT_LT(PathLength(refined), PathLength(console));
  // Round the walls' ends, never through them.
  for (const Vec3& p : refined.points) {
    EXPECT_FALSE(p.x > 148 && p.x < 172 && p.y < 502);
    EXPECT_FALSE(p.x > 348 && p.x < 372 && p.y > 138);
  }
}

TEST_F(NetworkSearch, ThePointGoalFallsBackToTheNearestCrossingOnlyWhenItIsWorthIt) {
  // The goal lies in a wall: unreachable. The nearest examined node and
  // its crossing nearest the goal decide.
  const Vec2 goal(330, 317);
  eNetwork& network = Build(640.0f, nullptr, {{Box(300, 290, 360, 346), kNetWall}});
  const Vec2 lo(0, 0), hi(2559, 2559);
  const std::vector<double> reached = ReferenceCosts(network, network.FindNodeIndex(Vec2(20, 20)), false, lo, hi);
  int32_t nearest = -1;
  double best = 1e38;
  for (size_t n = 0; n < reached.size(); ++n) {
    if (network.Nodes()[n].IsReleased() || reached[n] >= kImpassableCost) continue;
    const Vec2& c = network.Nodes()[n].centre;
    const double d = PlaneLength(c.x - goal.x, c.y - goal.y);
    if (d < best) {
      best = d;
      nearest = static_cast<int32_t>(n);
    }
  }
  ASSERT_GE(nearest, 0);
  const Vec2 p = network.NearestPortalPoint(network.Nodes()[static_cast<size_t>(nearest)], goal);
  const float b = std::hypot(p.x - goal.x, p.y - goal.y);
  ASSERT_GT(b, 10.0f);  // the radius is 1: b >= 10e holds
  const Vec2 away((p.x - goal.x) / b, (p.y - goal.y) / b);
  struct eCase {
    const char* name;
    Vec2 start;
    bool nearestAllowed;
    bool valid;
    Vec2 end;
  };
  // Starts on the ray from the goal through P, so that a >= b + 4e: 4b/3
  // past P (b < |start - P|) or b/2 past it (b > |start - P|).
  const Vec2 square(p.x + away.x * b * 4.0f / 3.0f, p.y + away.y * b * 4.0f / 3.0f);
  const Vec2 beyond(p.x + away.x * b * 0.5f, p.y + away.y * b * 0.5f);
  const eCase cases[] = {
      {"P nearer the goal than the start", square, true, true, p},
      {"P nearer the start than the goal", beyond, true, false, Vec2()},
      {"nearest allowed off: the node's centre", beyond, false, true, network.Nodes()[static_cast<size_t>(nearest)].centre},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(std::hypot(c.start.x - goal.x, c.start.y - goal.y), b + 4.0f);
    Pather::ePathBuffer path;
    path.Clear();
    Pather::Network::Goal::ePoint search(Walker(), path, c.start, goal, c.nearestAllowed);
    search.Run();
    EXPECT_EQ(search.nearestNode, nearest);
    ASSERT_EQ(path.valid, c.valid);
    if (!c.valid) {
      EXPECT_TRUE(path.points.empty());
      continue;
    }
    EXPECT_NEAR(path.points.front().x, c.end.x, 1e-4);
    EXPECT_NEAR(path.points.front().y, c.end.y, 1e-4);
    EXPECT_TRUE(IsAt(path.points.back(), Vec3(c.start.x, c.start.y, 0.0f)));
  }

  // A small wall: P within 10e of the goal and the start near it; the unit
  // keeps its place.
  eNetwork& small = Build(640.0f, nullptr, {{Box(317, 314, 323, 320), kNetWall}});
  const Vec2 inside(320, 317), start(320, 324);
  Pather::ePathBuffer path;
  path.Clear();
  Pather::Network::Goal::ePoint search(Walker(), path, start, inside, true);
  search.Run();
  ASSERT_GE(search.nearestNode, 0);
  const Vec2 q = small.NearestPortalPoint(small.Nodes()[static_cast<size_t>(search.nearestNode)], inside);
  const float bq = std::hypot(q.x - inside.x, q.y - inside.y);
  ASSERT_LT(bq, 10.0f);
  ASSERT_LT(7.0f, bq + 4.0f);
  ASSERT_TRUE(path.valid);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_TRUE(IsAt(path.points[0], Vec3(start.x, start.y, 0.0f)));
  EXPECT_TRUE(IsAt(path.points[1], Vec3(start.x, start.y, 0.0f)));
}

TEST_F(NetworkSearch, ThePointGoalStopsAtTheTasksCostLimit) {
  eNetwork& network = Build(640.0f, nullptr, {});
  const Vec2 start(20, 20), goal(620, 620);
  Pather::Task::ePoint task(goal, false);
  for (float limit : {100000.0f, 150.0f}) {
    SCOPED_TRACE(limit);
    task.costLimit = limit;
    Pather::ePathBuffer path;
    path.Clear();
    Pather::Network::Goal::ePoint search(Walker(), path, start, goal, false);
    search.task = &task;
    search.Run();
    ASSERT_TRUE(path.valid);
    int settled = 0;
    for (size_t n = 0; n < network.Nodes().size(); ++n) settled += Pather::Network::IsSettled(network, static_cast<int32_t>(n));
    if (limit == 100000.0f) {
      EXPECT_TRUE(IsAt(path.points.front(), Vec3(goal.x, goal.y, path.cost)));
      continue;
    }
    // Ended at the centre of a node short of the goal, the node that went
    // past the limit is the last one taken.
    const eNode& end = network.Nodes()[static_cast<size_t>(search.nearestNode)];
    EXPECT_NE(search.nearestNode, network.FindNodeIndex(goal));
    EXPECT_NEAR(path.points.front().x, end.centre.x, 1e-3);
    EXPECT_NEAR(path.points.front().y, end.centre.y, 1e-3);
    EXPECT_LT(settled, 20);
    EXPECT_LT(path.cost, 400.0f);
  }
}

TEST_F(NetworkSearch, AnAiUnitNeverEntersARegionClosedToIt) {
  // A band of swamp, closed to the walker's AI, across the map but for a
  // gap at the top: the AI goes round, the player's unit straight through.
  auto terrain = std::make_shared<eSearchTerrain>(20, 20);
  for (int32_t y = 0; y < 17; ++y) {
    terrain->Set(9, y, eSearchTerrain::Type("swamp"));
    terrain->Set(10, y, eSearchTerrain::Type("swamp"));
  }
  eNetwork& network = Build(640.0f, terrain, {});
  const Vec2 start(100, 100), goal(540, 100);
  for (bool ai : {true, false}) {
    SCOPED_TRACE(ai);
    const Pather::ePathBuffer path = Exact(Walker(ai), start, goal, false);
    ASSERT_TRUE(path.valid);
    bool closed = false;
    for (int32_t n = network.FindNodeIndex(goal); n >= 0;) {
      const eNode& node = network.Nodes()[static_cast<size_t>(n)];
      closed = closed || (node.region & eNode::kAiClosed) != 0;
      if (node.parent < 0) break;
      const ePortal& portal = network.Portals()[static_cast<size_t>(node.parent)];
      n = portal.a == n ? portal.b : portal.a;
    }
    EXPECT_EQ(closed, !ai);
    const float highest = std::max_element(path.points.begin(), path.points.end(), [](const Vec3& a, const Vec3& b) {
                            return a.y < b.y;
                          })->y;
    if (ai) { EXPECT_GT(highest, 17 * 32.0f); }
    if (!ai) { EXPECT_LT(highest, 200.0f); }
  }
}

TEST_F(NetworkSearch, TheThousandthSearchRestartsTheGenerationAndClearsEveryNode) {
  eNetwork& network = Build(640.0f, nullptr, {});
  const Vec2 start(300, 300);
  for (int k = 1; k <= 999; ++k) {
    Pather::Network::Goal::eEvaluateNetwork all(Walker(), start, 1e30f, false);
    all.Run();
  }
  EXPECT_EQ(network.GetGeneration(), 999u);
  EXPECT_TRUE(Pather::Network::IsSettled(network, network.FindNodeIndex(Vec2(20, 20))));
  // The 1000th search takes its start only.
  Pather::Network::Goal::eEvaluateNetwork none(Walker(), start, -1.0f, false);
  none.Run();
  EXPECT_EQ(network.GetGeneration(), 1u);
  const int32_t own = network.FindNodeIndex(start);
  for (size_t n = 0; n < network.Nodes().size(); ++n) {
    const eNode& node = network.Nodes()[n];
    if (static_cast<int32_t>(n) == own) {
      EXPECT_EQ(node.state, (1u << eNode::kGenerationShift) | eNode::kClosed);
    } else {
      EXPECT_EQ(node.state, 0u) << n;
    }
  }
}

// A goal that searches again from inside the search.
class eNestingNetworkGoal : public Pather::Network::Goal::eEvaluateNetwork {
 public:
  using eEvaluateNetwork::eEvaluateNetwork;
  bool IsGoal(int32_t node) override {
    Pather::Network::Goal::eEvaluateNetwork inner(unit, start, 1e30f, false);
    inner.Run();
    return eEvaluateNetwork::IsGoal(node);
  }
};

TEST_F(NetworkSearch, ASearchInsideASearchIsFatalAndTheNextSearchRuns) {
  eNetwork& network = Build(256.0f, nullptr, {});
  eNestingNetworkGoal nesting(Walker(), Vec2(100, 100), 1e30f, false);
  EXPECT_EQ(CoreTests::FatalMessage([&] { nesting.Run(); }), "Pather: network search entered during a search");
  Pather::Network::Goal::eEvaluateNetwork plain(Walker(), Vec2(100, 100), 1e30f, false);
  plain.Run();
  EXPECT_TRUE(Pather::Network::IsSettled(network, network.FindNodeIndex(Vec2(250, 250))));
}

TEST_F(NetworkSearch, TheSearchingActorsOwnObstaclesAreIgnoredOnlyWhileItSearches) {
  eNetwork& network = Build(640.0f, nullptr, {});
  eActor& tank = actors_.Make(kNetWalker, -1);
  // The actor stands in its own obstacle, published as a resting entity
  // publishes it.
  const eBoundingBox2 footprint(Vec2(280, 280), Vec2(340, 340));
  const int32_t handle = Pather::Network::AddObstacleAll(footprint, &tank, kNetWall);
  ASSERT_GE(handle, 0);
  auto zone = std::make_unique<eGameEntityZone>();
  zone->SetMasks(eGameEntityZone::MaskObstacle, 0);
  zone->SetFlag(eGameEntityZone::FlagEnabled, true);
  zone->PathShape() = footprint.Clone();
  zone->SetPathShapeId(handle);
  tank.AddZone(std::move(zone));
  tank.SetFlag(eGameEntity::FlagObstaclesStatic, true);
  network.Update();
  const Vec2 start(310, 310);
  const int32_t obstacle = Pather::Network::HandleObstacle(handle, kNetWalker);
  const auto blockedAndHeld = [&] {
    EXPECT_FALSE(network.Obstacles()[static_cast<size_t>(obstacle)].Has(Pather::Network::eObstacle::Ignored));
    EXPECT_GE(network.FindNode(start)->cost, kImpassableCost);
  };
  blockedAndHeld();

  Pather::eUnit unit;
  unit.InitFromActor(tank);
  ASSERT_EQ(unit.actor, &tank);
  // Out of its own footprint: found only because the footprint was
  // ignored while it searched.
  const Pather::ePathBuffer path = Exact(unit, start, Vec2(600, 600), true);
  ASSERT_TRUE(path.valid);
  EXPECT_LT(path.cost, kImpassableCost);
  blockedAndHeld();
  // Refused starts: one the bounds move, one without a node.
  EXPECT_FALSE(Exact(unit, Vec2(-50, 310), Vec2(600, 600), true).valid);
  blockedAndHeld();
  EXPECT_FALSE(Exact(unit, Vec2(1000, 1000), Vec2(600, 600), true).valid);
  blockedAndHeld();
  // A profile-only unit has no own obstacles: the footprint holds it.
  EXPECT_FALSE(Exact(Walker(), start, Vec2(600, 600), true).valid);
}

TEST_F(NetworkSearch, TheBlockedPointTestAsksTheNetworkForUnitsThatAskIt) {
  // The wall is known to the network only: the straight line sees none.
  Build(640.0f, nullptr, {});
  eActor& owner = actors_.Make(kNetWalker, -1);
  const eBoundingBox2 wall(Vec2(100, 100), Vec2(140, 140));
  ASSERT_GE(Pather::Network::AddObstacleAll(wall, nullptr, kNetWall), 0);
  ASSERT_GE(Pather::Network::AddObstacleAll(eBoundingBox2(Vec2(400, 400), Vec2(440, 440)), &owner, kNetWall), 0);
  Pather::eUnit asks = Walker();
  asks.flags |= Pather::eUnit::AskNetwork;
  Pather::eUnit own;
  own.InitFromActor(owner);
  own.flags |= Pather::eUnit::AskNetwork;
  Pather::eUnit foot;
  foot.Init(kNetFoot);
  foot.flags |= Pather::eUnit::AskNetwork;
  struct eCase {
    const char* name;
    Pather::eUnit unit;
    Vec2 point;
    bool blocked;
  };
  const eCase cases[] = {
      {"asks, in the wall", asks, Vec2(120, 120), true},
      {"asks, beside the wall", asks, Vec2(160, 120), false},
      {"does not ask", Walker(), Vec2(120, 120), false},
      {"not a network profile", foot, Vec2(120, 120), false},
      {"in its own obstacle", own, Vec2(420, 420), false},
      {"another's obstacle", asks, Vec2(420, 420), true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pather::IsBlocked(c.unit, c.point), c.blocked);
  }
}

TEST_F(NetworkSearch, PathTasksOfNetworkUnitsSearchTheNetwork) {
  // A wall across the middle with a gap at the top, in the network and on
  // the ground.
  eNetwork& network = Build(640.0f, nullptr, {{Box(300, 0, 340, 520), kNetWall}});
  const Pather::eUnit unit = Walker();
  const Vec2 start(100, 100), goal(540, 100);
  const auto aroundTheWall = [](const Pather::ePathBuffer& path) {
    if (!path.valid) return false;
    for (size_t i = 0; i + 1 < path.points.size(); ++i) {
      const Vec3& a = path.points[i];
      const Vec3& b = path.points[i + 1];
      for (int k = 0; k <= 16; ++k) {
        const float x = a.x + (b.x - a.x) * static_cast<float>(k) / 16.0f;
        const float y = a.y + (b.y - a.y) * static_cast<float>(k) / 16.0f;
        if (x > 300 && x < 340 && y < 520) return false;
      }
    }
    return path.points.front().x > 400;
  };
  {
    Pather::Task::ePoint task(goal, false);
    Pather::ePathBuffer path;
    path.points.emplace_back(1.0f, 2.0f, 3.0f);  // a previous request's point
    EXPECT_TRUE(task.FindPath(unit, path, start));
    EXPECT_TRUE(aroundTheWall(path));
    EXPECT_TRUE(IsAt(path.points.front(), Vec3(goal.x, goal.y, path.cost)));
    EXPECT_TRUE(IsAt(path.points.back(), Vec3(start.x, start.y, 0.0f)));
  }
  {
    Pather::Task::ePointExact task(goal);
    Pather::ePathBuffer path;
    EXPECT_TRUE(task.FindPath(unit, path, start));
    EXPECT_TRUE(aroundTheWall(path));
    // The exact goal inside the wall: no path.
    Pather::Task::ePointExact walled(Vec2(320, 100));
    EXPECT_FALSE(walled.FindPath(unit, path, start));
    EXPECT_TRUE(path.points.empty());
  }
  {
    const eBoundingCircle2 area(Vec2(560, 100), 30.0f);
    Pather::Task::eAreaInside task(area);
    Pather::ePathBuffer path;
    EXPECT_TRUE(task.FindPath(unit, path, start));
    EXPECT_TRUE(aroundTheWall(path));
    EXPECT_TRUE(area.Contains2(Vec2(path.points.front().x, path.points.front().y)));
    // Its end is the centre of the node found inside.
    const eNode* end = network.FindNode(Vec2(path.points.front().x, path.points.front().y));
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(end->centre.x, path.points.front().x, 1e-3);
    // An area the unit can never enter, inside the wall: no path.
    Pather::Task::eAreaInside walled(eBoundingCircle2(Vec2(320, 200), 8.0f));
    EXPECT_FALSE(walled.FindPath(unit, path, start));
    EXPECT_TRUE(path.points.empty());
  }
  {
    // Out of an area round the start: a unit without actor gets its way out
    // too, since the network starts where it is told.
    const eBoundingBox2 area(Vec2(40, 40), Vec2(200, 200));
    Pather::Task::eAreaOutside task(area);
    Pather::ePathBuffer path;
    EXPECT_TRUE(task.FindPath(unit, path, start));
    EXPECT_FALSE(area.Contains2(Vec2(path.points.front().x, path.points.front().y)));
    EXPECT_TRUE(IsAt(path.points.back(), Vec3(start.x, start.y, 0.0f)));
  }
}

TEST_F(NetworkSearch, TheOrdersEntriesAnswerNetworkUnitsFromTheNetwork) {
  Build(640.0f, nullptr, {{Box(300, 0, 340, 520), kNetWall}});
  eActor& walker = actors_.Make(kNetWalker, -1);
  const Actor::ePatherUnit unit = Actor::PathfindingCalls().makeUnit(walker, 0);
  Actor::ePathTask task = Actor::ePathTask::ToPoint(Vec2(540, 100));
  task.goalFlag = 0;
  Actor::eRoute route;
  ASSERT_TRUE(Actor::PathfindingCalls().findPath(unit, task, Vec3(100, 100, 0), route));
  EXPECT_EQ(route.Goal().x, 540.0f);
  for (const Vec3& p : route.points) EXPECT_FALSE(p.x > 298 && p.x < 342 && p.y < 522);
  // The order's cost limit stops the search short of the goal.
  task.maxCost = 150.0f;
  ASSERT_TRUE(Actor::PathfindingCalls().findPath(unit, task, Vec3(100, 100, 0), route));
  EXPECT_LT(route.Goal().x, 300.0f);
  // An obstacle only the network knows blocks the orders' point, whatever
  // flags the order's unit carries.
  ASSERT_GE(Pather::Network::AddObstacleAll(eBoundingBox2(Vec2(450, 300), Vec2(470, 320)), nullptr, kNetWall), 0);
  EXPECT_TRUE(Actor::PathfindingCalls().isBlocked(unit, Vec2(460, 310)));
  EXPECT_FALSE(Actor::PathfindingCalls().isBlocked(unit, Vec2(490, 310)));
}

TEST_F(NetworkSearch, NetworkUnitsSearchTheFineGridWhileNoNetworkIsBuilt) {
  // A scene not set up: no networks; the unit still gets its way round.
  AddBox(Vec2(300, 0), Vec2(340, 300), kNetWall);
  const Pather::eUnit unit = Walker();
  Pather::Task::ePointExact task(Vec2(540, 100));
  Pather::ePathBuffer path;
  EXPECT_TRUE(task.FindPath(unit, path, Vec2(100, 100)));
  for (const Vec3& p : path.points) EXPECT_FALSE(p.x > 300 && p.x < 340 && p.y < 300);
}

}  // namespace
