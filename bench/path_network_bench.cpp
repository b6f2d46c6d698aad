// The path network's build and its incremental rebuild. The build of a
// 64 x 64-cell map with 400 obstacles is reported per cell beside a plain
// loop that clips the same outline sides into the same cells without
// partitioning them; the rebuild of the 3 x 3 cells under an obstacle that
// moves (its removal, its new place and the queued rebuild) beside
// rebuilding those cells alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "pather/network.h"
#include "pather/network_geometry.h"
#include "pather/network_variables.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"

namespace {

constexpr int32_t kCells = 64;
constexpr float kSide = 64.0f * kCells;
constexpr int32_t kObstacles = 400;

struct eScene {
  eScene() {
    Scene::InitBuiltInTerrainTypes();
    std::string text = R"({pathers {Profile "tank" {Network} {Radius 1}}})";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Pather::ReadProfiles(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    eRandom random(2024, 0);
    const auto coord = [&](float hi) { return hi * static_cast<float>(random.Next() % 100000) / 100000.0f; };
    for (int32_t k = 0; k < kObstacles; ++k) {
      const float x = coord(kSide - 100), y = coord(kSide - 100);
      if (k % 2) {
        areas.push_back(std::make_unique<eBoundingCircle2>(Vec2(x, y), 5.0f + coord(40)));
      } else {
        areas.push_back(std::make_unique<eBoundingBox2>(Vec2(x, y), Vec2(x + 5.0f + coord(80), y + 5.0f + coord(80))));
      }
    }
  }
  std::vector<std::unique_ptr<eBoundingArea>> areas;
};

eScene& TheScene() {
  static eScene scene;
  return scene;
}

Box2 MapArea() { return Box2(Vec2(0, 0), Vec2(kSide - 1, kSide - 1)); }

// A bit-exact digest of the graph (every node, portal and split record in
// index order), shown as the build's label: a change of the build's speed
// must leave it as it was.
class eDigest {
 public:
  template <typename T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
  }
  void Add(const Vec2& v) {
    Add(v.x);
    Add(v.y);
  }
  std::string Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "graph %016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

std::string Fingerprint(const Pather::Network::eNetwork& network) {
  eDigest digest;
  for (const auto& node : network.Nodes()) {
    digest.Add(node.region);
    digest.Add(node.cellX);
    digest.Add(node.cellY);
    digest.Add(node.centre);
    digest.Add(node.cost);
    digest.Add(static_cast<uint64_t>(node.portals.size()));
    for (int32_t p : node.portals) digest.Add(p);
  }
  for (const auto& portal : network.Portals()) {
    digest.Add(portal.a);
    digest.Add(portal.b);
    digest.Add(portal.cost);
    digest.Add(portal.start);
    digest.Add(portal.extent);
  }
  for (const auto& cell : network.Cells()) {
    digest.Add(static_cast<uint64_t>(cell.nodes.size()));
    for (int32_t n : cell.nodes) digest.Add(n);
    for (const auto& split : cell.splits) {
      digest.Add(split.normal);
      digest.Add(split.offset);
      digest.Add(split.inner);
      digest.Add(split.outer);
      digest.Add(split.parent);
    }
    for (const auto& edge : cell.edges) {
      digest.Add(edge.start);
      digest.Add(edge.extent);
      digest.Add(edge.obstacle);
    }
  }
  return digest.Text();
}

void BM_Build(benchmark::State& state) {
  eScene& scene = TheScene();
  Pather::Network::eNetwork network(0, MapArea(), nullptr);
  size_t nodes = 0;
  for (auto _ : state) {
    Core::g_CurrentRandom->SetSeed(1);
    network.BeginBuild();
    for (const auto& area : scene.areas) network.AddObstacle(*area, Pather::kImpassableCost, 1, false);
    network.FinishBuild();
    nodes = network.Nodes().size();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetLabel(Fingerprint(network));
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCells * kCells,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer: every outline side clipped into the cells of its box, no
// registration, no partition, no portals.
void BM_ClipLoop(benchmark::State& state) {
  eScene& scene = TheScene();
  Pather::Network::eNetwork shapes(0, MapArea(), nullptr);
  shapes.BeginBuild();
  std::vector<std::vector<Vec2>> outlines;
  for (const auto& area : scene.areas) outlines.push_back(shapes.ShapeToPolygon(*area));
  std::vector<Pather::Network::eEdge> edges;
  for (auto _ : state) {
    edges.clear();
    for (const auto& outline : outlines) {
      for (size_t k = 0; k < outline.size(); ++k) {
        const Vec2 a = outline[k], b = outline[(k + 1) % outline.size()];
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::min(a.x, b.x) / 64.0f));
        const int32_t x1 = std::min(kCells - 1, static_cast<int32_t>(std::max(a.x, b.x) / 64.0f));
        const int32_t y0 = std::max(0, static_cast<int32_t>(std::min(a.y, b.y) / 64.0f));
        const int32_t y1 = std::min(kCells - 1, static_cast<int32_t>(std::max(a.y, b.y) / 64.0f));
        for (int32_t y = y0; y <= y1; ++y) {
          for (int32_t x = x0; x <= x1; ++x) {
            Vec2 s = a, e(b.x - a.x, b.y - a.y);
            if (Pather::Network::Geometry::ClipToSquare(s, e, Vec2(x * 64.0f, y * 64.0f), Vec2(x * 64.0f + 64, y * 64.0f + 64)))
              edges.push_back({s, e, static_cast<int32_t>(k)});
          }
        }
      }
    }
    benchmark::DoNotOptimize(edges.data());
  }
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCells * kCells,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct eBuilt {
  eBuilt() : network(0, MapArea(), nullptr) {
    // The scene first: it reads the profile and sets the grid size that
    // BeginBuild takes, whichever benchmark of the run comes first.
    const eScene& scene = TheScene();
    Core::g_CurrentRandom->SetSeed(1);
    network.BeginBuild();
    for (const auto& area : scene.areas) network.AddObstacle(*area, Pather::kImpassableCost, 1, false);
    network.FinishBuild();
  }
  Pather::Network::eNetwork network;
};

// One obstacle of cell (31, 31) moving back and forth: its removal, its
// new place and the queued rebuild of the 3 x 3 cells round it.
struct eMoving {
  eMoving() : box(Vec2(31 * 64.0f + 10, 31 * 64.0f + 10), Vec2(31 * 64.0f + 40, 31 * 64.0f + 40)) {
    index = built.network.AddObstacle(box, Pather::kImpassableCost, 1, false);
    built.network.QueueCells(30, 30, 32, 32);
    built.network.Update();
  }
  void Move() {
    built.network.RemoveObstacle(index);
    box.Move2(Vec2(shift, 0.0f));
    shift = -shift;
    index = built.network.AddObstacle(box, Pather::kImpassableCost, 1, false);
    built.network.QueueCells(30, 30, 32, 32);
    built.network.Update();
  }
  eBuilt built;
  eBoundingBox2 box;
  int32_t index = -1;
  float shift = 4.0f;
};

void BM_Rebuild(benchmark::State& state) {
  eMoving moving;
  for (auto _ : state) moving.Move();
  // The graph after four moves of a fresh network: the record reuse of the
  // rebuild must leave it as it was.
  eMoving fresh;
  for (int32_t k = 0; k < 4; ++k) fresh.Move();
  state.SetLabel(Fingerprint(fresh.built.network));
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer: the same 3 x 3 cells rebuilt alone, without the obstacle's
// bookkeeping and the queue.
void BM_RebuildCellsAlone(benchmark::State& state) {
  eBuilt built;
  const eBoundingBox2 box(Vec2(31 * 64.0f + 10, 31 * 64.0f + 10), Vec2(31 * 64.0f + 40, 31 * 64.0f + 40));
  built.network.AddObstacle(box, Pather::kImpassableCost, 1, false);
  for (auto _ : state) built.network.RebuildCells(30, 30, 32, 32);
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildCellsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goals: the build at most 8 times the clip loop per cell and below 50 us
  // a cell; a moved obstacle's rebuild at most 1.5 times rebuilding its
  // cells alone.
  return Bench::RunSideBySide(argc, argv,
                              {{"build / clip loop (per cell)", "BM_Build", "BM_ClipLoop", 8.0},
                               {"build per cell", "BM_Build", "", 50000.0},
                               {"moved obstacle / cells alone", "BM_Rebuild", "BM_RebuildCellsAlone", 1.5}},
                              "per_unit");
}
