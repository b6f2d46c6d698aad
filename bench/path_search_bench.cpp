// Path searches and straight-line prices at the sizes a battle asks for.
// First, the fine grid search from one corner of a 512 x 512-cell map
// (cells of 32 units) to the other, on open ground and with 300 walls;
// beside it a plain A* over the same cells in flat arrays with the same
// open list, the same terrain lookup and step costs, and the steps that
// meet a wall precomputed as bits instead of the footprint queries. Both
// sides must find the same cost and pop the same cells before timing; each
// reports its time per popped cell; beside them, with no peer, the path
// optimisation alone on the open map's path (the part of the search the
// plain A* does not do). Second, the price of a 400-unit
// segment (its footprint query and 26 jittered terrain steps) beside a
// plain loop over the heightmap cells the segment crosses (the same
// terrain factors, each cell's share of the length); the two prices must
// agree within 2 %. Third, the network search pricing every node of a
// 64 x 64-cell network (cells of 64 units, 300 walls splitting them) from
// one corner, beside a plain Dijkstra with the same heap over the same
// graph laid out as an adjacency array; both must pop the same nodes and
// find the same costs, and each reports its time per popped node.
//
//   taskset -c 2 build/bench/path_search_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/random.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "io/key_tree.h"
#include "math/box3.h"
#include "pather/console_variables.h"
#include "pather/cost_integration.h"
#include "pather/grid_search.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_search.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/priority_queue.h"
#include "pather/profiles.h"
#include "pather/straight_path.h"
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

constexpr int kGridCells = 512;
constexpr float kCell = 32.0f;
constexpr int kMapCells = 512;  // heightmap cells of 32 units
constexpr int kWalls = 300;
constexpr float kSegment = 400.0f;

const char* const kProfiles = R"({pathers
  {Profile "walker" {Radius 0.5} {Height 0 1 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1 "shallow_water" 0.5 "no_pass" -1}}
  {Profile "netwalker" {Network} {Radius 0.5}}
})";
const char* const kObstacles = R"({registry {obstacles {wall {walker "100000"} {netwalker "100000"}}}})";

struct eWorld {
  std::vector<std::unique_ptr<eBoundingBox2>> shapes;
  std::vector<std::unique_ptr<Entity::eZoneHandle>> handles;

  eWorld() {
    Scene::InitBuiltInTerrainTypes();
    PatherBench::LoadPatherTables(kProfiles, kObstacles);
    const float side = kMapCells * kCell;
    Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(side, side));
    Scene::CreateTerritory();
    std::string net = SceneTests::NetFile(kMapCells, kMapCells, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; });
    net[0] = static_cast<char>(32);  // the cell size
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(), net);
    // Ground with patches of shallow water (dearer, never closed).
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    eRandom layout(11u, 0u);
    for (int y = 0; y < kMapCells; ++y) {
      for (int x = 0; x < kMapCells; ++x) map.GetCell(0, x, y)->kind = layout.Next() % 8 == 0 ? 3 : 1;
    }
    Scene::GetSpatialStorage(1).Init(Box3(Vec3(-100, -100, -100), Vec3(side + 100, side + 100, 100)));
  }
  void AddWalls() {
    eRandom placing(23u, 0u);
    for (int i = 0; i < kWalls; ++i) {
      const float x = 600.0f + static_cast<float>(placing.Next() % 15000);
      const float y = 600.0f + static_cast<float>(placing.Next() % 15000);
      const bool across = placing.Next() % 2 == 0;
      const Vec2 size = across ? Vec2(300, 20) : Vec2(20, 300);
      shapes.push_back(std::make_unique<eBoundingBox2>(Vec2(x, y), Vec2(x + size.x, y + size.y)));
      auto handle = std::make_unique<Entity::eZoneHandle>();
      handle->Init(&Scene::GetSpatialStorage(1), shapes.back().get(), 64, 0);
      handle->SetUserByte(0);
      handle->Register(-1);
      handles.push_back(std::move(handle));
    }
  }
  void RemoveWalls() {
    for (auto& handle : handles) handle->Unregister();
    handles.clear();
    shapes.clear();
  }
};

eWorld& World() {
  static eWorld world;
  return world;
}

Pather::eUnit Walker() {
  Pather::eUnit unit;
  unit.Init(0);
  return unit;
}

const Vec2 kStart(200.0f, 200.0f);
const Vec2 kTarget(16000.0f, 15800.0f);

struct eResult {
  float cost = 0.0f;
  int64_t popped = 0;
  bool valid = false;
};

eResult OurSearch() {
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), kStart, kTarget);
  Pather::eGridSearch search;
  search.Run(goal);
  return eResult{path.cost, search.GetPopped(), path.valid};
}

// --- The plain A* ------------------------------------------------------------------------------

struct ePlainGrid {
  int32_t width = 0;
  int32_t height = 0;
  Vec2 origin;
  std::vector<Pather::eSearchCell> cells;
  std::vector<uint8_t> blockedSteps;  // bit s: step s from the cell meets a wall
  Pather::ePriorityQueue queue;
};

constexpr int32_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The same grid the search lays, its walls' steps found once by the same
// footprint test.
ePlainGrid MakePlain(bool walls) {
  ePlainGrid grid;
  Pather::ePathBuffer path;
  Pather::Goal::eSinglePoint goal(path, Walker(), kStart, kTarget);
  Pather::eGridSearch search;
  search.Run(goal);
  grid.width = search.GetWidth();
  grid.height = search.GetHeight();
  grid.origin = search.CellCentre(0);
  grid.cells.resize(static_cast<size_t>(grid.width) * grid.height);
  grid.blockedSteps.assign(grid.cells.size(), 0);
  if (!walls) return grid;
  const Pather::eUnit unit = Walker();
  std::vector<const eSpatialStorage::eHandle*> found;
  for (int32_t cell = 0; cell < grid.width * grid.height; ++cell) {
    const Vec2 p = search.CellCentre(cell);
    for (int s = 0; s < 8; ++s) {
      const Vec2 m(p.x + kDx[s] * kCell, p.y + kDy[s] * kCell);
      found.clear();
      Pather::QueryObstacles(eBoundingCapsule2(p, m, unit.GetRadius()), found);
      if (!found.empty()) grid.blockedSteps[static_cast<size_t>(cell)] |= static_cast<uint8_t>(1u << s);
    }
  }
  return grid;
}

float Distance(const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

eResult PlainSearch(ePlainGrid& grid) {
  const Pather::eUnit unit = Walker();
  const eTerritory* territory = Scene::GetCurrentTerritory();
  std::fill(grid.cells.begin(), grid.cells.end(), Pather::eSearchCell{});
  const float step[8] = {kCell, kCell * std::sqrt(2.0f), kCell, kCell * std::sqrt(2.0f),
                         kCell, kCell * std::sqrt(2.0f), kCell, kCell * std::sqrt(2.0f)};
  const auto cellOf = [&](const Vec2& p) {
    const int32_t c = std::clamp(static_cast<int32_t>((p.x - grid.origin.x + 16.0f) / kCell), 0, grid.width - 1);
    const int32_t r = std::clamp(static_cast<int32_t>((p.y - grid.origin.y + 16.0f) / kCell), 0, grid.height - 1);
    return r * grid.width + c;
  };
  const int32_t start = cellOf(kStart);
  const int32_t target = cellOf(kTarget);
  grid.queue.Clear();
  grid.cells[static_cast<size_t>(start)].SetOpen(true);
  grid.queue.Push(Distance(kStart, kTarget), &grid.cells[static_cast<size_t>(start)]);
  eResult result;
  while (!grid.queue.IsEmpty()) {
    Pather::eSearchCell* current = grid.queue.Pop().cell;
    ++result.popped;
    current->SetClosed(true);
    current->SetOpen(false);
    const int32_t index = static_cast<int32_t>(current - grid.cells.data());
    if (index == target) {
      result.cost = current->g;
      result.valid = true;
      break;
    }
    const int32_t column = index % grid.width;
    const int32_t row = index / grid.width;
    const Vec2 p(grid.origin.x + kCell * static_cast<float>(column), grid.origin.y + kCell * static_cast<float>(row));
    const uint8_t blocked = grid.blockedSteps[static_cast<size_t>(index)];
    for (int s = 0; s < 8; ++s) {
      const int32_t nc = column + kDx[s];
      const int32_t nr = row + kDy[s];
      if (nc < 0 || nr < 0 || nc >= grid.width || nr >= grid.height || (blocked >> s) & 1u) continue;
      const Vec2 m(p.x + kDx[s] * kCell, p.y + kDy[s] * kCell);
      const float factor = Pather::GetCellFactor(unit, Pather::GetTerrainClass(territory, m));
      if (factor >= Pather::kImpassableCost) continue;
      const float g = current->g + factor * step[s];
      Pather::eSearchCell& next = grid.cells[static_cast<size_t>(nr) * grid.width + nc];
      if ((!next.IsOpen() && !next.IsClosed()) || next.g > g) {
        next.SetParentDir(static_cast<uint32_t>(s));
        next.g = g;
        const float key = g + Distance(m, kTarget);
        if (next.IsOpen()) {
          grid.queue.Update(&next, key);
        } else {
          grid.queue.Push(key, &next);
          next.SetOpen(true);
        }
      }
    }
  }
  return result;
}

void Check(const eResult& ours, const eResult& plain) {
  if (!ours.valid || !plain.valid || ours.cost != plain.cost || ours.popped != plain.popped) std::abort();
}

ePlainGrid& PlainGrid(bool walls) {
  static ePlainGrid open = [] {
    World();
    ePlainGrid grid = MakePlain(false);
    Check(OurSearch(), PlainSearch(grid));
    return grid;
  }();
  static ePlainGrid walled = [] {
    World().AddWalls();
    ePlainGrid grid = MakePlain(true);
    Check(OurSearch(), PlainSearch(grid));
    World().RemoveWalls();
    return grid;
  }();
  return walls ? walled : open;
}

void PerNode(benchmark::State& state, int64_t popped) {
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(popped),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GridSearchOpen(benchmark::State& state) {
  PlainGrid(false);
  eResult result;
  for (auto _ : state) result = OurSearch();
  PerNode(state, result.popped);
}

void BM_PlainAStarOpen(benchmark::State& state) {
  ePlainGrid& grid = PlainGrid(false);
  eResult result;
  for (auto _ : state) result = PlainSearch(grid);
  PerNode(state, result.popped);
}

void BM_GridSearchWalls(benchmark::State& state) {
  PlainGrid(true);
  World().AddWalls();
  eResult result;
  for (auto _ : state) result = OurSearch();
  World().RemoveWalls();
  PerNode(state, result.popped);
}

void BM_PlainAStarWalls(benchmark::State& state) {
  ePlainGrid& grid = PlainGrid(true);
  eResult result;
  for (auto _ : state) result = PlainSearch(grid);
  PerNode(state, result.popped);
}

// The optimisation alone, on the path the open search finds before it: the
// part of the search the plain A* does not do.
void BM_PathOptimiseOpen(benchmark::State& state) {
  PlainGrid(false);
  Pather::Vars::pathOptimize.SetInt(0);
  Pather::ePathBuffer raw;
  {
    Pather::Goal::eSinglePoint goal(raw, Walker(), kStart, kTarget);
    Pather::eGridSearch search;
    search.Run(goal);
  }
  Pather::Vars::pathOptimize.SetInt(1);
  Pather::ePathBuffer path;
  for (auto _ : state) {
    path = raw;
    path.Optimize();
  }
  state.counters["points"] = static_cast<double>(raw.points.size());
}
BENCHMARK(BM_PathOptimiseOpen)->Unit(benchmark::kMicrosecond);

// --- The straight-line price ---------------------------------------------------------------------

const Vec2 kFrom(3011.3f, 4023.7f);
const Vec2 kTo(kFrom.x + kSegment * 0.8f, kFrom.y + kSegment * 0.6f);

float OurLine() {
  Pather::eStraightPath line;
  line.Init(Walker(), kFrom, kTo);
  return line.GetCost(nullptr);
}

// The cells the segment crosses, each paying its factor for its share.
float PlainLine() {
  const Pather::eUnit unit = Walker();
  const eTerritory* territory = Scene::GetCurrentTerritory();
  const float dx = kTo.x - kFrom.x;
  const float dy = kTo.y - kFrom.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  float t = 0.0f;
  float sum = 0.0f;
  while (t < 1.0f) {
    const float x = kFrom.x + dx * t;
    const float y = kFrom.y + dy * t;
    const float cx = std::floor(x / kCell);
    const float cy = std::floor(y / kCell);
    const float tx = ((cx + 1.0f) * kCell - kFrom.x) / dx;
    const float ty = ((cy + 1.0f) * kCell - kFrom.y) / dy;
    const float next = std::min({tx, ty, 1.0f}) + 1e-6f;
    const Vec2 mid(kFrom.x + dx * (t + next) * 0.5f, kFrom.y + dy * (t + next) * 0.5f);
    sum += (std::min(next, 1.0f) - t) * length * Pather::GetCellFactor(unit, Pather::GetTerrainClass(territory, mid));
    t = next;
  }
  return sum;
}

void CheckLine() {
  World();
  // The jitter follows the generator: the check uses one fixed state.
  eRandom fixed;
  const Core::eRandomScope scope(fixed);
  const float ours = OurLine();
  const float plain = PlainLine();
  if (!(std::fabs(ours - plain) <= 0.02f * plain)) std::abort();
}

void BM_StraightPathCost(benchmark::State& state) {
  static const bool checked = (CheckLine(), true);
  (void)checked;
  for (auto _ : state) benchmark::DoNotOptimize(OurLine());
  PerNode(state, 1);
}

void BM_PlainLineCells(benchmark::State& state) {
  static const bool checked = (CheckLine(), true);
  (void)checked;
  for (auto _ : state) benchmark::DoNotOptimize(PlainLine());
  PerNode(state, 1);
}

// --- The network search ---------------------------------------------------------------------------

constexpr int kNetworkCells = 64;
constexpr float kNetworkCell = 64.0f;
constexpr uint8_t kNetworkProfile = 1;
const Vec2 kNetworkStart(40.0f, 40.0f);

Pather::eUnit NetworkWalker() {
  Pather::eUnit unit;
  unit.Init(kNetworkProfile);
  return unit;
}

struct eNetworkWorld {
  std::vector<std::unique_ptr<eBoundingBox2>> walls;
  const Pather::Network::eNetwork* network = nullptr;

  eNetworkWorld() {
    World();
    Pather::Network::g_pnetGridSize.SetFloat(kNetworkCell);
    const float side = kNetworkCells * kNetworkCell;
    eRandom placing(29u, 0u);
    for (int i = 0; i < kWalls; ++i) {
      const float x = 100.0f + static_cast<float>(placing.Next() % 3800);
      const float y = 100.0f + static_cast<float>(placing.Next() % 3800);
      const bool across = placing.Next() % 2 == 0;
      const Vec2 size = across ? Vec2(150, 10) : Vec2(10, 150);
      walls.push_back(std::make_unique<eBoundingBox2>(Vec2(x, y), Vec2(x + size.x, y + size.y)));
    }
    Pather::Network::eWorld world;
    world.area = Box2(Vec2(0, 0), Vec2(side - 1.0f, side - 1.0f));
    world.addEntityObstacles = [this] {
      for (const auto& wall : walls) (void)Pather::Network::AddObstacleAll(*wall, nullptr, 0);
    };
    Pather::Network::BuildAll(world);
    network = Pather::Network::GetNetwork(kNetworkProfile);
    if (!network || network->CheckInvariants() != "") std::abort();
  }
};

// The graph as flat arrays: node i's neighbours and portal costs at
// first[i] .. first[i + 1], in the node's portal order.
struct ePlainGraph {
  std::vector<uint32_t> first;
  std::vector<uint32_t> to;
  std::vector<float> cost;
  std::vector<Pather::eSearchCell> cells;
  Pather::ePriorityQueue queue;
  int32_t start = 0;
};

ePlainGraph MakeGraph(const Pather::Network::eNetwork& network) {
  ePlainGraph graph;
  const auto& nodes = network.Nodes();
  const auto& portals = network.Portals();
  graph.first.push_back(0);
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (int32_t p : nodes[n].portals) {
      const Pather::Network::ePortal& portal = portals[static_cast<size_t>(p)];
      graph.to.push_back(static_cast<uint32_t>(portal.a == static_cast<int32_t>(n) ? portal.b : portal.a));
      graph.cost.push_back(portal.cost);
    }
    graph.first.push_back(static_cast<uint32_t>(graph.to.size()));
  }
  graph.cells.resize(nodes.size());
  graph.start = network.FindNodeIndex(kNetworkStart);
  return graph;
}

int64_t PlainDijkstra(ePlainGraph& graph) {
  Pather::eSearchCell fresh;
  fresh.g = Pather::kImpassableCost;
  std::fill(graph.cells.begin(), graph.cells.end(), fresh);
  graph.queue.Clear();
  Pather::eSearchCell& first = graph.cells[static_cast<size_t>(graph.start)];
  first.g = 0.0f;
  first.SetOpen(true);
  graph.queue.Push(0.0f, &first, static_cast<uint32_t>(graph.start));
  int64_t popped = 0;
  while (!graph.queue.IsEmpty()) {
    const uint32_t index = graph.queue.Pop().record;
    ++popped;
    Pather::eSearchCell& current = graph.cells[index];
    current.SetOpen(false);
    current.SetClosed(true);
    const float g = current.g;
    for (uint32_t k = graph.first[index]; k < graph.first[index + 1]; ++k) {
      const float newG = graph.cost[k] + g;
      Pather::eSearchCell& next = graph.cells[graph.to[k]];
      if (!(next.g > newG)) continue;
      next.g = newG;
      if (next.IsOpen()) {
        graph.queue.Update(&next, newG);
      } else {
        graph.queue.Push(newG, &next, graph.to[k]);
        next.SetOpen(true);
      }
    }
  }
  return popped;
}

void OurNetworkSearch() {
  Pather::Network::Goal::eEvaluateNetwork all(NetworkWalker(), kNetworkStart, 1e30f, false);
  all.Run();
}

// Both sides pop the same nodes and price them alike; the popped count.
int64_t CheckNetwork(ePlainGraph& graph) {
  static eNetworkWorld world;
  graph = MakeGraph(*world.network);
  const int64_t popped = PlainDijkstra(graph);
  OurNetworkSearch();
  int64_t settled = 0;
  for (size_t n = 0; n < world.network->Nodes().size(); ++n) {
    if (!Pather::Network::IsSettled(*world.network, static_cast<int32_t>(n))) continue;
    ++settled;
    if (world.network->Nodes()[n].G() != graph.cells[n].g) std::abort();
  }
  if (settled != popped || settled < kNetworkCells * kNetworkCells) std::abort();
  return popped;
}

ePlainGraph& Graph(int64_t& popped) {
  static ePlainGraph graph;
  static const int64_t count = CheckNetwork(graph);
  popped = count;
  return graph;
}

void BM_NetworkSearch(benchmark::State& state) {
  int64_t popped = 0;
  (void)Graph(popped);
  for (auto _ : state) OurNetworkSearch();
  PerNode(state, popped);
}

void BM_PlainDijkstra(benchmark::State& state) {
  int64_t popped = 0;
  ePlainGraph& graph = Graph(popped);
  for (auto _ : state) benchmark::DoNotOptimize(PlainDijkstra(graph));
  PerNode(state, popped);
}

BENCHMARK(BM_GridSearchOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAStarOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridSearchWalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAStarWalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StraightPathCost);
BENCHMARK(BM_PlainLineCells);
BENCHMARK(BM_NetworkSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDijkstra)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goals: the grid search at most 1.5 times the plain A* per popped cell
  // on both maps and at most 1/15,000,000 s per cell on the open one; the
  // straight-line price at most twice the plain cell walk; the network
  // search at most 1.5 times the plain Dijkstra per popped node.
  return Bench::RunSideBySide(argc, argv,
                              {{"grid search / plain A*, open", "BM_GridSearchOpen", "BM_PlainAStarOpen", 1.5},
                               {"grid search / plain A*, 300 walls", "BM_GridSearchWalls", "BM_PlainAStarWalls", 1.5},
                               {"grid search per cell, open (ns)", "BM_GridSearchOpen", "", 1e9 / 15e6},
                               {"straight price / plain cell walk", "BM_StraightPathCost", "BM_PlainLineCells", 2.0},
                               {"network search / plain Dijkstra", "BM_NetworkSearch", "BM_PlainDijkstra", 1.5}},
                              "per_node");
}
