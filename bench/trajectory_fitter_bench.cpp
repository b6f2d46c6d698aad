// The trajectory fitter at the size a battle asks for: 1,000 soldiers' routes
// of 6 points each over a 5,120-unit map of ground with patches of shallow
// water and 400 small walls. Ours fits every route (circles of 0.5 m to 2 m
// through its points, their tangents, the shrinking passes), prices every
// arc and joining line for the walker with the pather's cost integration,
// drops the blocked circles and makes the locomotion path; beside it the same
// routes become plain polylines whose lines get the same cost queries. Both
// sides must start and end every path on its route's ends before timing; each
// reports its time per route, with the segments made and the circles kept.
//
//   taskset -c 2 build/bench/trajectory_fitter_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chassis/trajectory_fitter.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "io/key_tree.h"
#include "math/box3.h"
#include "pather/locomotion_path.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/straight_path.h"
#include "pather/trajectory.h"
#include "pather/unit.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "pather_tables.h"
#include "side_by_side.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr int kMapCells = 512;  // heightmap cells of 10 units
constexpr float kCell = 10.0f;
constexpr int kRoutes = 1000;
constexpr int kPoints = 6;
constexpr int kWalls = 400;
constexpr float kSmallest = 10.0f;
constexpr float kLargest = 40.0f;

const char* const kProfiles = R"({pathers
  {Profile "walker" {Radius 0.5} {Height 0 1 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1 "shallow_water" 0.5 "no_pass" -1}}
})";
const char* const kObstacles = R"({registry {obstacles {wall {walker "100000"}}}})";

struct eWorld {
  std::vector<std::unique_ptr<eBoundingBox2>> shapes;
  std::vector<std::unique_ptr<Entity::eZoneHandle>> handles;
  std::vector<std::vector<Vec2>> routes;
  Pather::eUnit walker;

  eWorld() {
    Scene::InitBuiltInTerrainTypes();
    PatherBench::LoadPatherTables(kProfiles, kObstacles);
    walker.Init(0);
    const float side = kMapCells * kCell;
    Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(side, side));
    Scene::CreateTerritory();
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(kMapCells, kMapCells, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; }));
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    eRandom layout(11u, 0u);
    for (int y = 0; y < kMapCells; ++y) {
      for (int x = 0; x < kMapCells; ++x) map.GetCell(0, x, y)->kind = layout.Next() % 8 == 0 ? 3 : 1;
    }
    Scene::GetSpatialStorage(1).Init(Box3(Vec3(-100, -100, -100), Vec3(side + 100, side + 100, 100)));
    eRandom placing(23u, 0u);
    for (int i = 0; i < kWalls; ++i) {
      const float x = 300.0f + static_cast<float>(placing.Next() % 4400);
      const float y = 300.0f + static_cast<float>(placing.Next() % 4400);
      shapes.push_back(std::make_unique<eBoundingBox2>(Vec2(x, y), Vec2(x + 12.0f, y + 12.0f)));
      auto handle = std::make_unique<Entity::eZoneHandle>();
      handle->Init(&Scene::GetSpatialStorage(1), shapes.back().get(), 64, 0);
      handle->SetUserByte(0);
      handle->Register(-1);
      handles.push_back(std::move(handle));
    }
    // Routes as the pather gives them: legs of 3 to 10 metres, turning by
    // up to 120 degrees at each point.
    eRandom drawing(37u, 0u);
    const auto unit = [&drawing] { return static_cast<float>(drawing.Next() % 10000) / 10000.0f; };
    for (int r = 0; r < kRoutes; ++r) {
      std::vector<Vec2> route;
      Vec2 at(600.0f + unit() * 3900.0f, 600.0f + unit() * 3900.0f);
      float heading = unit() * 2.0f * std::numbers::pi_v<float>;
      route.push_back(at);
      for (int i = 1; i < kPoints; ++i) {
        heading += (unit() - 0.5f) * (240.0f * std::numbers::pi_v<float> / 180.0f);
        const float leg = 60.0f + unit() * 140.0f;
        at = Vec2(at.x + leg * std::cos(heading), at.y + leg * std::sin(heading));
        route.push_back(at);
      }
      routes.push_back(std::move(route));
    }
  }
};

eWorld& World() {
  static eWorld world;
  return world;
}

struct eWork {
  int64_t segments = 0;
  int64_t circles = 0;
};

Locomotion::ePath OurPath(const std::vector<Vec2>& route, eWork& work) {
  Actor::eTrajectoryFitter fitter;
  fitter.Init(route, kSmallest, kLargest);
  fitter.MakeRecords();
  fitter.Solve();
  fitter.CheckCosts(World().walker);
  Locomotion::ePath path;
  fitter.AppendTurnRecords(path);
  for (const Actor::eTurnRecord& record : fitter.GetRecords()) work.circles += record.radius > 0.0f ? 1 : 0;
  work.segments += path.GetCount();
  return path;
}

// The polyline through the points, every line priced as the fitter prices
// its joining lines.
Locomotion::ePath PlainPath(const std::vector<Vec2>& route, eWork& work) {
  Locomotion::ePath path;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const Trajectory::eLine line(route[i], route[i + 1]);
    benchmark::DoNotOptimize(Pather::GetTrajectoryCost(World().walker, line, 0.0f, 1.0f, nullptr));
    path.AddLineIfDistinct(static_cast<uint8_t>(i), route[i], route[i + 1]);
  }
  work.segments += path.GetCount();
  return path;
}

bool Near(const Vec2& a, const Vec2& b) { return std::fabs(a.x - b.x) < 1e-2f && std::fabs(a.y - b.y) < 1e-2f; }

// Both sides' paths run from each route's first point to its last.
void Check() {
  eRandom fixed;
  const Core::eRandomScope scope(fixed);
  eWork ours;
  eWork plain;
  for (const std::vector<Vec2>& route : World().routes) {
    for (const bool fitted : {true, false}) {
      const Locomotion::ePath path = fitted ? OurPath(route, ours) : PlainPath(route, plain);
      Vec2 start;
      Vec2 end;
      path[0].GetSegment()->GetPoint(0.0f, start);
      path.Back().GetSegment()->GetPoint(1.0f, end);
      if (!Near(start, route.front()) || !Near(end, route.back())) std::abort();
    }
  }
  if (ours.circles == 0) std::abort();
}

void PerRoute(benchmark::State& state, const eWork& work) {
  const double routes = static_cast<double>(state.iterations()) * kRoutes;
  state.counters["per_route"] = benchmark::Counter(routes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["segments"] = static_cast<double>(work.segments) / routes;
  state.counters["circles"] = static_cast<double>(work.circles) / routes;
}

template <Locomotion::ePath (*Make)(const std::vector<Vec2>&, eWork&)>
void BM_Routes(benchmark::State& state) {
  static const bool checked = (World(), Check(), true);
  (void)checked;
  eRandom generator(5u, 0u);
  const Core::eRandomScope scope(generator);
  eWork work;
  for (auto _ : state) {
    for (const std::vector<Vec2>& route : World().routes) {
      const Locomotion::ePath path = Make(route, work);
      benchmark::DoNotOptimize(path.GetCount());
    }
  }
  PerRoute(state, work);
}

void BM_FitterRoutes(benchmark::State& state) { BM_Routes<OurPath>(state); }
void BM_PolylineRoutes(benchmark::State& state) { BM_Routes<PlainPath>(state); }

BENCHMARK(BM_FitterRoutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineRoutes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: fitting a route, with its cost queries, at most three times the
  // plain polyline with the same queries on its lines.
  return Bench::RunSideBySide(argc, argv,
                              {{"fitter / plain polyline, 1,000 routes of 6 points", "BM_FitterRoutes",
                                "BM_PolylineRoutes", 3.0}},
                              "per_route");
}
