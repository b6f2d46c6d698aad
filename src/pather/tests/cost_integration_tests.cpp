// The price of straight movement: the jittered terrain walk of a straight
// path against a reference integration in double on random segments (along
// cell edges, of length 0, both ways), the obstacle cost rules over placed
// obstacles and actors, blocked points, and the queries built on the walk
// (boundaries, farthest reach, sectors, free points, trajectories and
// locomotion paths).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "pather/cost_integration.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/tests/search_world.h"
#include "pather/trajectory.h"
#include "pather/unit.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace CostIntegrationTests {

namespace {

using Pather::eUnit;
using Pather::kImpassableCost;

// The walker's per-length cost of a terrain type and slope class, written
// out from the fixture's profile text.
double WalkerFactor(uint32_t type, uint32_t slope) {
  if (type == PatherTests::kNoPass || slope == 14) return -1.0;
  const double terrain = type == PatherTests::kShallow ? 3.0 : 0.0;
  return terrain + (slope == 1 ? 1.0 : 0.0) + 1.0;
}

class CostIntegration : public PatherTests::eSearchWorld {
 protected:
  CostIntegration() {
    Actor::ChassisCalls().getMovementState.Bind([this](const eResource* chassis) {
      const auto it = moving_.find(chassis);
      return it == moving_.end() ? 0 : it->second;
    });
    Actor::ChassisCalls().getPosition.Bind([this](const eResource* chassis) {
      const auto it = positions_.find(chassis);
      return it == positions_.end() ? Vec3() : it->second;
    });
  }
  ~CostIntegration() override {
    Actor::ChassisCalls().getPosition.Unbind();
    Actor::ChassisCalls().getMovementState.Unbind();
  }
  static eUnit Unit(uint8_t profile, uint32_t flags = 0) {
    eUnit unit;
    unit.Init(profile);
    unit.flags = flags;
    return unit;
  }
  eActor& Place(uint8_t profile, const Vec3& at, int32_t driveState = 0) {
    eActor& actor = actors_.Make(profile);
    positions_[actor.GetChassis()] = at;
    moving_[actor.GetChassis()] = driveState;
    return actor;
  }
  // The reference walk: the same draws, the points and lengths in double,
  // each step priced by the cell its end lies in.
  static double Reference(eRandom generator, const Vec2& a, const Vec2& b, int32_t& steps) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    steps = 1 + static_cast<int32_t>(std::floor(length / 16.0));
    double sum = 0.0;
    double px = a.x;
    double py = a.y;
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    for (int32_t i = 1; i <= steps; ++i) {
      double f = 1.0;
      if (i < steps) {
        const double r = static_cast<double>(generator.Next());
        f = static_cast<double>(i) / steps + (r - 8388608.0 + 0.5) / 8388608.0 * 0.5 / steps;
      }
      const double x = i < steps ? a.x + dx * f : b.x;
      const double y = i < steps ? a.y + dy * f : b.y;
      const int column = std::clamp(static_cast<int>(std::floor(x / 10.0)), 0, PatherTests::kCells - 1);
      const int row = std::clamp(static_cast<int>(std::floor(y / 10.0)), 0, PatherTests::kCells - 1);
      const uint16_t kind = map.GetCell(0, column, row)->kind;
      const double factor = WalkerFactor(kind & 0xF, (kind >> 11) & 0xF);
      if (factor < 0.0) return kImpassableCost;
      sum += std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) * factor;
      if (sum >= kImpassableCost) return kImpassableCost;
      px = x;
      py = y;
    }
    return sum;
  }

  std::map<const eResource*, int32_t> moving_;
  std::map<const eResource*, Vec3> positions_;
};

TEST_F(CostIntegration, StepCountsJitterAndTheLastStepFollowTheLength) {
  struct eCase {
    float length;
    int32_t steps;
  };
  const eCase cases[] = {{0.0f, 1}, {15.9f, 1}, {16.0f, 2}, {20.0f, 2}, {400.0f, 26}};
  for (const eCase& c : cases) {
    Pather::eStraightPath line;
    line.Init(Unit(PatherTests::kWalker), Vec2(500.0f, 500.0f), Vec2(500.0f + c.length, 500.0f));
    const uint32_t before = random_.GetCount();
    const float cost = line.GetCost(nullptr);
    EXPECT_EQ(random_.GetCount() - before, static_cast<uint32_t>(c.steps - 1)) << c.length;
    // Flat open ground: the walk's steps add up to the length.
    EXPECT_NEAR(cost, c.length, 1e-3f) << c.length;
  }
  // A point on closed terrain costs the impassable price even at length 0.
  Paint(60, 60, 61, 61, PatherTests::kNoPass);
  Pather::eStraightPath point;
  point.Init(Unit(PatherTests::kWalker), Vec2(605.0f, 605.0f), Vec2(605.0f, 605.0f));
  Pather::eBlockInfo info;
  EXPECT_EQ(point.GetCost(&info), kImpassableCost);
  EXPECT_EQ(info.kind, Pather::eBlockInfo::kTerrain);
  Pather::ePathBuffer path;
  EXPECT_EQ(point.MakePath(kImpassableCost, path), kImpassableCost);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_TRUE(path.valid);
  EXPECT_EQ(path.cost, kImpassableCost);
  EXPECT_EQ(path.points[0].z, kImpassableCost);
  EXPECT_EQ(path.points[1].z, 0.0f);
}

TEST_F(CostIntegration, TheWalkMatchesAReferenceIntegrationOnRandomSegments) {
  // A patchwork of terrain and slope classes over cells 20 to 60.
  eRandom layout(99u, 0u);
  for (int y = 20; y < 60; ++y) {
    for (int x = 20; x < 60; ++x) {
      const uint32_t r = layout.Next() % 4;
      Paint(x, y, x + 1, y + 1, r == 0 ? PatherTests::kShallow : PatherTests::kGround, r == 1 ? 1u : 0u);
    }
  }
  std::vector<std::pair<Vec2, Vec2>> segments = {
      {Vec2(300.0f, 250.0f), Vec2(300.0f, 550.0f)},  // along a cell edge
      {Vec2(300.0f, 550.0f), Vec2(300.0f, 250.0f)},  // the same the other way
      {Vec2(250.0f, 400.0f), Vec2(550.0f, 400.0f)},  // along a row edge
      {Vec2(333.3f, 444.4f), Vec2(333.3f, 444.4f)},  // length 0
      {Vec2(210.0f, 210.0f), Vec2(590.0f, 590.0f)},  // through cell corners
  };
  eRandom cases(7u, 0u);
  for (int i = 0; i < 200; ++i) {
    const auto coordinate = [&] { return 205.0f + static_cast<float>(cases.Next() % 3900) * 0.1f; };
    const Vec2 a(coordinate(), coordinate());
    const Vec2 b(coordinate(), coordinate());
    segments.emplace_back(a, b);
    segments.emplace_back(b, a);
  }
  for (const auto& [a, b] : segments) {
    int32_t steps = 0;
    const double expected = Reference(random_, a, b, steps);
    Pather::eStraightPath line;
    line.Init(Unit(PatherTests::kWalker), a, b);
    const uint32_t before = random_.GetCount();
    const float cost = line.GetCost(nullptr);
    EXPECT_EQ(random_.GetCount() - before, static_cast<uint32_t>(steps - 1));
    EXPECT_NEAR(cost, expected, 1e-4 * (1.0 + expected)) << a.x << "," << a.y << " -> " << b.x << "," << b.y;
  }
}

// The class under a point, read by the per-point lookup and by the walk's
// own reading of the level, against a floor-and-clamp reference: cell sizes
// that are a power of two (a shift) and that are not (a division), a map with
// an offset, points off the map on every side and on cell edges.
TEST_F(CostIntegration, TheTerrainClassUnderAPointMatchesAReferenceForAnyCellSize) {
  struct eCase {
    uint8_t cellSize;
    float offset;
  };
  const eCase cases[] = {{32, 0.0f}, {32, 48.0f}, {10, 0.0f}, {10, -7.5f}, {16, 5.0f}};
  constexpr int kSide = 40;
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << int{c.cellSize} << " offset " << c.offset);
    std::string net = SceneTests::NetFile(
        kSide, kSide, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; }, {{1, "ground"}}, {{1, "ground"}},
        c.offset, c.offset);
    net[0] = static_cast<char>(c.cellSize);
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    SceneTests::ReadNet(map, net);
    eRandom layout(5u, 0u);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint32_t r = layout.Next() % 5;
        map.GetCell(0, x, y)->kind = static_cast<uint16_t>((r == 0 ? PatherTests::kShallow : PatherTests::kGround) |
                                                           (r == 1 ? 1u : 0u) << 11 | (r == 2 ? 0x7F0u : 0u));
      }
    }
    const eTerritory* territory = Scene::GetCurrentTerritory();
    const float side = static_cast<float>(kSide * c.cellSize);
    eRandom points(11u, 0u);
    std::vector<Vec2> probes = {Vec2(0, 0), Vec2(-c.offset, -c.offset), Vec2(side, side), Vec2(-1e6f, 3.0f),
                                Vec2(3.0f, 1e6f)};
    for (int i = 0; i < 400; ++i) {
      const auto coordinate = [&] { return -100.0f + static_cast<float>(points.Next() % 20000) * (side + 200.0f) / 2e4f; };
      probes.emplace_back(coordinate(), coordinate());
      // On a cell edge of the map's own coordinates.
      probes.emplace_back(static_cast<float>(c.cellSize * static_cast<int>(points.Next() % kSide)) - c.offset,
                          coordinate());
    }
    const eUnit walker = Unit(PatherTests::kWalker);
    for (const Vec2& p : probes) {
      const auto axis = [&](float v) {
        const double cell = std::floor((static_cast<double>(v) + c.offset) / c.cellSize);
        return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(kSide - 1)));
      };
      // Truncation and flooring differ only left of the map, where both clamp to 0.
      const uint16_t kind = map.GetCell(0, axis(p.x), axis(p.y))->kind;
      const Pather::eTerrainClass got = Pather::GetTerrainClass(territory, p);
      EXPECT_EQ(got.type, kind & 0xFu) << p.x << "," << p.y;
      EXPECT_EQ(got.slope, (kind >> 11) & 0xFu) << p.x << "," << p.y;
      // The walk prices a step by the same class.
      const Vec2 from(p.x - 3.0f, p.y - 4.0f);
      Pather::eCostIntegrator walk(walker, from);
      const float factor = Pather::GetCellFactor(walker, got);
      const float dx = p.x - from.x;
      const float dy = p.y - from.y;
      const float length = std::sqrt(dx * dx + dy * dy);
      EXPECT_EQ(walk.Step(p), factor >= kImpassableCost ? kImpassableCost : length * factor) << p.x << "," << p.y;
    }
    // A factor cache over part of the map answers the same inside and out
    // of its box, and its bound along a segment inside the box holds every
    // cell a point of the segment (or one nudged off it) falls in.
    const Vec2 low(side * 0.25f, -40.0f);
    const Vec2 high(side + 60.0f, side * 0.75f);
    Pather::eTerrainFactorCache cache(walker, low, high);
    for (const Vec2& p : probes) {
      const float factor = Pather::GetCellFactor(walker, Pather::GetTerrainClass(territory, p));
      ASSERT_EQ(cache.FactorAt(p), factor) << p.x << "," << p.y;
    }
    for (int i = 0; i < 200; ++i) {
      const auto inside = [&](float from, float to) {
        return from + static_cast<float>(points.Next() % 10000) * (to - from) / 1e4f;
      };
      const Vec2 a(inside(low.x, high.x), inside(low.y, high.y));
      const Vec2 b = i % 4 == 0 ? a : Vec2(inside(low.x, high.x), inside(low.y, high.y));
      const float bound = cache.Dearest(a, b);
      for (int k = 0; k <= 400; ++k) {
        const float t = static_cast<float>(k) / 400.0f;
        for (const float nudge : {-0.01f, 0.0f, 0.01f}) {
          const Vec2 p(a.x + (b.x - a.x) * t + nudge, a.y + (b.y - a.y) * t - nudge);
          ASSERT_GE(bound, Pather::GetCellFactor(walker, Pather::GetTerrainClass(territory, p)))
              << a.x << "," << a.y << " " << b.x << "," << b.y << " at " << t;
        }
      }
    }
  }
}

TEST_F(CostIntegration, ACachedComparisonAnswersAsTheFullPriceWithTheSameDraws) {
  // Long lines over ground, scattered dear cells, closed blobs and bushes,
  // each compared with limits about its own price: a bound of the rest that
  // claimed too little, or draws left out or made twice, would show.
  eRandom layout(17u, 0u);
  for (int y = 0; y < PatherTests::kCells; ++y) {
    for (int x = 0; x < PatherTests::kCells; ++x) {
      if (x > 128 && layout.Next() % 6 == 0) Paint(x, y, x + 1, y + 1, PatherTests::kShallow);
    }
  }
  for (int i = 0; i < 12; ++i) {
    const int x = 140 + static_cast<int>(layout.Next() % 100);
    const int y = static_cast<int>(layout.Next() % 240);
    Paint(x, y, x + 5, y + 5, PatherTests::kNoPass);
  }
  for (int i = 0; i < 10; ++i) {
    const Vec2 at(static_cast<float>(layout.Next() % 2400), static_cast<float>(layout.Next() % 2400));
    AddBox(at, Vec2(at.x + 40, at.y + 40), PatherTests::kBush);
  }
  const eUnit walker = Unit(PatherTests::kWalker);
  Pather::eTerrainFactorCache cache(walker, Vec2(0, 0), Vec2(2559, 2559));
  int32_t blocked = 0;
  for (int i = 0; i < 120; ++i) {
    const auto coordinate = [&] { return static_cast<float>(layout.Next() % 25590) * 0.1f; };
    const Vec2 a(coordinate(), coordinate());
    const Vec2 b = i % 10 == 0 ? a : Vec2(coordinate(), coordinate());
    Pather::eStraightPath line;
    line.Init(walker, a, b);
    const eRandom before = random_;
    const float cost = line.GetCost(nullptr);
    const eRandom after = random_;
    if (cost >= kImpassableCost) ++blocked;
    const float limits[] = {cost, std::nextafter(cost, 1e30f), cost * 0.999f, cost * 1.001f, cost * 0.5f,
                            cost * 1.5f, kImpassableCost, 1e30f, 0.0f};
    for (const float limit : limits) {
      random_ = before;
      ASSERT_EQ(line.IsCostBelow(limit, cache), cost < limit) << i << " limit " << limit << " cost " << cost;
      ASSERT_EQ(random_.GetSeed(), after.GetSeed()) << i << " limit " << limit;
      ASSERT_EQ(random_.GetCount(), after.GetCount()) << i << " limit " << limit;
    }
  }
  EXPECT_GT(blocked, 0);
}

TEST_F(CostIntegration, ObstacleCostRulesPickTheFirstRuleThatApplies) {
  eActor& self = Place(PatherTests::kTank, Vec3(100, 100, 0));
  eActor& movingFar = Place(PatherTests::kTank, Vec3(340, 100, 0), 2);   // 12 m away, moving
  eActor& movingNear = Place(PatherTests::kTank, Vec3(280, 100, 0), 2);  // 9 m away, moving
  eActor& standingFar = Place(PatherTests::kTank, Vec3(340, 100, 0), 0);
  struct eCase {
    const char* name;
    uint8_t kind;
    eGameEntity* owner;
    uint32_t flags;
    float cost;
  };
  const eCase cases[] = {
      {"own actor", PatherTests::kWall, &self, 0, 0.0f},
      {"no kind", Pather::kNoObstacleKind, nullptr, 0, 0.0f},
      {"a tank moving 12 m away", PatherTests::kBush, &movingFar, 0, 0.0f},
      {"a tank moving 9 m away", PatherTests::kBush, &movingNear, 0, 7.0f},
      {"a tank standing 12 m away", PatherTests::kBush, &standingFar, 0, 7.0f},
      {"people for a unit they block", PatherTests::kPeople, nullptr, eUnit::HumansBlock, kImpassableCost},
      {"people otherwise", PatherTests::kPeople, nullptr, 0, 0.0f},
      {"damage ignored", PatherTests::kMarked, nullptr, eUnit::IgnoreDamageObstacles, 0.0f},
      {"damage", PatherTests::kMarked, nullptr, 0, kImpassableCost},
      {"crushed in battle", PatherTests::kCrushable, nullptr, eUnit::CrushInBattle, 0.0f},
      {"not in battle", PatherTests::kCrushable, nullptr, 0, kImpassableCost},
  };
  for (const eCase& c : cases) {
    eUnit unit;
    unit.InitFromActor(self);
    unit.flags = c.flags;
    Entity::eZoneHandle handle;
    handle.owner = c.owner;
    handle.SetUserByte(c.kind);
    EXPECT_EQ(Pather::GetObstacleCost(unit, handle), c.cost) << c.name;
  }
}

TEST_F(CostIntegration, ObstacleSumsRunFromTheLastHandleAndStopAtTheImpassableCost) {
  eActor& owner = Place(PatherTests::kTank, Vec3(0, 0, 0));
  eActor& other = Place(PatherTests::kTank, Vec3(0, 0, 0));
  Entity::eZoneHandle bush;
  bush.SetUserByte(PatherTests::kBush);
  Entity::eZoneHandle wallA;
  wallA.SetUserByte(PatherTests::kWall);
  wallA.owner = &owner;
  Entity::eZoneHandle wallB = wallA;
  wallB.owner = &other;
  const eUnit unit = Unit(PatherTests::kWalker);
  Pather::eBlockInfo info;
  const std::vector<const eSpatialStorage::eHandle*> handles = {&wallA, &bush, &wallB};
  EXPECT_EQ(Pather::SumObstacleCosts(unit, handles, &info), kImpassableCost);
  EXPECT_EQ(info.kind, Pather::eBlockInfo::kObstacle);
  EXPECT_EQ(info.entity, &other);  // the last handle is added first
  const std::vector<const eSpatialStorage::eHandle*> bushes = {&bush, &bush};
  EXPECT_EQ(Pather::SumObstacleCosts(unit, bushes, nullptr), 10.0f);

  // On a straight path the footprint's obstacles come before the terrain.
  AddBox(Vec2(600, 590), Vec2(610, 610), PatherTests::kWall, &owner);
  Pather::eStraightPath line;
  line.Init(unit, Vec2(500, 600), Vec2(700, 600));
  info = {};
  EXPECT_EQ(line.GetCost(&info), kImpassableCost);
  EXPECT_EQ(info.kind, Pather::eBlockInfo::kObstacle);
  EXPECT_EQ(info.entity, &owner);
  // A unit standing inside its own obstacle pays nothing for it.
  eUnit own;
  own.InitFromActor(owner);
  own.flags = 0;
  line.Init(own, Vec2(605, 600), Vec2(605, 600));
  EXPECT_EQ(line.GetCost(nullptr), 0.0f);
}

TEST_F(CostIntegration, BlockedPointsFollowTheTerrainTheAiAndTheObstacles) {
  Paint(10, 10, 11, 11, PatherTests::kSwamp);
  Paint(12, 10, 13, 11, PatherTests::kNoPass);
  AddBox(Vec2(200, 200), Vec2(220, 220), PatherTests::kWall);
  struct eCase {
    const char* name;
    Vec2 point;
    uint32_t flags;
    bool blocked;
  };
  const eCase cases[] = {
      {"swamp for the AI", Vec2(105, 105), eUnit::AiControlled, true},
      {"swamp for a player", Vec2(105, 105), 0, false},
      {"closed terrain", Vec2(125, 105), 0, true},
      {"open ground", Vec2(145, 105), eUnit::AiControlled, false},
      {"inside a wall", Vec2(210, 210), 0, true},
      {"a radius off the wall", Vec2(235, 210), 0, false},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Pather::IsBlocked(Unit(PatherTests::kWalker, c.flags), c.point), c.blocked) << c.name;
  }
  eUnit none;
  none.Init(200);
  EXPECT_TRUE(Pather::IsBlocked(none, Vec2(145, 105)));
}

TEST_F(CostIntegration, LineQueriesFindBoundariesReachesAndFreePoints) {
  const eBoundingCircle2 area(Vec2(500, 500), 50);
  // Coincident ends: the end when inside is asked, else the start.
  EXPECT_EQ(Pather::FindAreaBoundary(Vec2(1, 2), Vec2(1, 2), area, 8, true).x, 1.0f);
  const Vec2 inside = Pather::FindAreaBoundary(Vec2(300, 500), Vec2(500, 500), area, 1, true);
  const Vec2 outside = Pather::FindAreaBoundary(Vec2(300, 500), Vec2(500, 500), area, 1, false);
  EXPECT_TRUE(area.Contains2(inside));
  EXPECT_FALSE(area.Contains2(outside));
  EXPECT_LT(inside.x - outside.x, 1.0f);
  EXPECT_NEAR(inside.x, 450.0f, 1.0f);

  // The reach stops before the step that enters the wall's cells (x 400
  // to 460); the start's own cell is never priced.
  Paint(40, 0, 46, 256, PatherTests::kNoPass);
  Vec2 reached;
  const eUnit walker = Unit(PatherTests::kWalker);
  Pather::FindFarthestReachable(walker, Vec2(300, 100), Vec2(500, 100), reached);
  EXPECT_LT(reached.x, 400.0f);
  EXPECT_GT(reached.x, 400.0f - 17.0f);
  EXPECT_EQ(Pather::FindFarthestReachable(walker, Vec2(395, 100), Vec2(500, 100), reached), 0.0f);
  EXPECT_EQ(reached.x, 395.0f);

  // A sector is free as soon as one sample is: behind the unit lies ground.
  const uint32_t before = random_.GetCount();
  EXPECT_FALSE(Pather::IsSectorBlocked(walker, Vec2(395, 100), Vec2(-1, 0), 50, 4));
  EXPECT_EQ(random_.GetCount() - before, 2u);  // the first sample's distance and angle
  EXPECT_TRUE(Pather::IsSectorBlocked(walker, Vec2(430, 100), Vec2(1, 0), 20, 8));

  // A free point near a unit standing on a blocked cell.
  Paint(0, 0, 256, 256, PatherTests::kNoPass);
  Paint(0, 0, 5, 5, PatherTests::kGround);
  eActor& actor = Place(PatherTests::kWalker, Vec3(55, 55, 0));
  eUnit unit;
  unit.InitFromActor(actor);
  ASSERT_TRUE(Pather::IsBlocked(unit, Vec2(55, 55)));
  Vec2 free;
  ASSERT_TRUE(Pather::FindFreePointNear(unit, free, 7, 200));
  EXPECT_FALSE(Pather::IsBlocked(unit, free));
  EXPECT_LE(std::hypot(free.x - 55.0f, free.y - 55.0f), std::pow(1.3f, 7.0f) * 10.0f + 1e-3f);
  Pather::ePathBuffer path;
  Pather::MakeDirectPath(unit, free, path);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_EQ(path.cost, std::hypot(free.x - 55.0f, free.y - 55.0f));
}

TEST_F(CostIntegration, LocomotionPathsArePricedAndWalked) {
  AddBox(Vec2(600, 0), Vec2(620, 2000), PatherTests::kWall);
  Locomotion::ePath path;
  path.AddLine(0, Vec2(100, 100), Vec2(300, 100));
  path.AddLine(0, Vec2(300, 100), Vec2(300, 300));
  path.AddLine(0, Vec2(300, 300), Vec2(800, 300));
  path.Prepare();
  const eUnit walker = Unit(PatherTests::kWalker);
  int32_t segment = -1;
  EXPECT_EQ(Pather::GetLocomotionTaskCost(walker, path, segment), kImpassableCost);
  EXPECT_EQ(segment, 2);
  Locomotion::ePath open;
  open.AddLine(0, Vec2(100, 100), Vec2(300, 100));
  open.Prepare();
  EXPECT_NEAR(Pather::GetLocomotionTaskCost(walker, open, segment), 200.0f, 1e-2f);
  EXPECT_EQ(segment, 1);

  Locomotion::eCursor cursor;
  cursor.Init(&path);
  cursor.Advance(400.0f);  // at (300, 300)
  float covered = 0.0f;
  Pather::eBlockInfo info;
  EXPECT_EQ(Pather::WalkLocomotionCost(walker, cursor, 1000.0f, covered, &info), kImpassableCost);
  EXPECT_EQ(info.kind, Pather::eBlockInfo::kObstacle);
  // The walk stops at the step whose footprint meets the wall.
  // The footprint (radius 10) touches the wall after 290 units: the walk
  // ends with the step (at most 15 units) that reaches it.
  EXPECT_GE(covered, 290.0f);
  EXPECT_LE(covered, 305.0f);
  EXPECT_NEAR(Pather::WalkLocomotionCost(walker, cursor, 100.0f, covered, nullptr), 100.0f, 1e-2f);
  EXPECT_NEAR(covered, 100.0f, 1e-3f);
}

TEST_F(CostIntegration, ClipToEntityEndsWhereTheFootprintFirstTouches) {
  eActor& building = Place(PatherTests::kWalker, Vec3(0, 0, 0));
  auto zone = std::make_unique<eGameEntityZone>();
  zone->SetKind(eGameEntityZone::KindObstacle);
  zone->SetCopyFlags(true, true);
  zone->SetMasks(eGameEntityZone::MaskObstacle, 0);
  zone->SetFlag(eGameEntityZone::FlagEnabled, true);
  zone->SetBounding(std::make_unique<eBoundingBox2>(Vec2(500, 0), Vec2(600, 1000)));
  zone->Attach(&building);
  building.AddZone(std::move(zone));
  Pather::eStraightPath line;
  line.Init(Unit(PatherTests::kWalker), Vec2(100, 100), Vec2(900, 100));
  line.ClipToEntity(building);
  // The footprint (radius 10) touches at x = 490: fraction 0.4875.
  EXPECT_NEAR((line.GetEnd().x - 100.0f) / 800.0f, 0.4875f, 0.01f);
  EXPECT_LE(line.GetEnd().x, 490.0f);
}

}  // namespace

}  // namespace CostIntegrationTests
