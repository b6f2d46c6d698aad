// The heightmap's hot paths on a 512 x 512 map of rolling hills: the height
// query at random points beside a plain loop doing the same bilinear
// arithmetic over a raw array; 2,000-unit segment tests with the coarse
// levels (play running) beside the same segments marched at level 0 only,
// each reporting the heights sampled per segment and the hits (compared
// before timing: both sides must find the same hits); reading and writing
// the map file beside one read or write of the same bytes (the floor: what
// moving the bytes alone costs). Each pair is compared before or after its
// timing: the query and the plain loop give every point the same height, the
// read gives the file's heights, the write the file's bytes; a difference
// fails the run.
//
//   taskset -c 2 build/bench/heightmap_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "map_files.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/unbuilt_parts.h"
#include "side_by_side.h"

namespace {

constexpr int kCells = Bench::kMapCells;
constexpr int kPoints = 4096;
constexpr int kSegments = 256;

struct eMap {
  eMap() {
    Scene::InitBuiltInTerrainTypes();
    Scene::SetPlayRunning(true);
    bytes = Bench::MapHeightmapBytes();
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    heightmap.Read(stream);
    for (int y = 0; y < kCells; ++y) {
      for (int x = 0; x < kCells; ++x) raw.push_back(heightmap.GetCell(0, x, y)->height);
    }
    std::mt19937 random(61);
    std::uniform_real_distribution<float> along(0.0f, kCells * 10.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> up(20.0f, 120.0f);
    for (int i = 0; i < kPoints; ++i) points.emplace_back(along(random), along(random), 0.0f);
    for (int i = 0; i < kSegments; ++i) {
      const Vec3 a(along(random) * 0.6f + 1000.0f, along(random) * 0.6f + 1000.0f, up(random));
      const float angle = turn(random);
      segments.emplace_back(a, Vec3(a.x + 2000.0f * std::cos(angle), a.y + 2000.0f * std::sin(angle), up(random)));
    }
  }
  std::string bytes;
  eHeightmap heightmap;
  std::vector<int16_t> raw;
  std::vector<Vec3> points;
  std::vector<std::pair<Vec3, Vec3>> segments;
};

eMap& Map() {
  static eMap map;
  return map;
}

// The same arithmetic over a raw array: cell lookup clamped, four reads,
// bilinear blend.
float RawHeight(const std::vector<int16_t>& raw, float x, float y) {
  const int cx = static_cast<int>(x) / 10;
  const int cy = static_cast<int>(y) / 10;
  const auto at = [&raw](int i, int j) {
    i = i < 0 ? 0 : (i >= kCells ? kCells - 1 : i);
    j = j < 0 ? 0 : (j >= kCells ? kCells - 1 : j);
    return static_cast<float>(raw[static_cast<size_t>(i + j * kCells)]);
  };
  const float fx = x / 10.0f - static_cast<float>(cx);
  const float fy = y / 10.0f - static_cast<float>(cy);
  const float a = at(cx, cy) + fy * (at(cx, cy + 1) - at(cx, cy));
  const float b = at(cx + 1, cy) + fy * (at(cx + 1, cy + 1) - at(cx + 1, cy));
  return a + fx * (b - a);
}

// Whether the query and the plain loop give every point the same height;
// a failure names the first that differs.
bool SameHeights(const eMap& map, std::string& why) {
  for (const Vec3& p : map.points) {
    const float ours = map.heightmap.GetHeight(p, 0);
    const float raw = RawHeight(map.raw, p.x, p.y);
    if (ours != raw) {
      why = "GetHeight at " + std::to_string(p.x) + " " + std::to_string(p.y) + " gives " + std::to_string(ours) +
            ", the plain loop " + std::to_string(raw);
      return false;
    }
  }
  return true;
}

void BM_GetHeight(benchmark::State& state) {
  eMap& map = Map();
  if (std::string why; !SameHeights(map, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (const Vec3& p : map.points) sum += map.heightmap.GetHeight(p, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RawHeight(benchmark::State& state) {
  eMap& map = Map();
  if (std::string why; !SameHeights(map, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (const Vec3& p : map.points) sum += RawHeight(map.raw, p.x, p.y);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Traces every segment from the coarsest level or at level 0 only; the hits.
int TraceAll(const eMap& map, bool coarse) {
  int hits = 0;
  for (const auto& [a, b] : map.segments) {
    hits += coarse ? map.heightmap.TraceSegment(a, b, nullptr) : map.heightmap.TraceLevel(a, b, nullptr, 0);
  }
  return hits;
}

void Segments(benchmark::State& state, bool coarse) {
  eMap& map = Map();
  if (TraceAll(map, true) != TraceAll(map, false)) {
    state.SkipWithError("the coarse levels and level 0 found different hits");
    return;
  }
  const uint64_t before = map.heightmap.GetTraceSamples();
  const int hits = TraceAll(map, coarse);
  const uint64_t samples = map.heightmap.GetTraceSamples() - before;
  for (auto _ : state) benchmark::DoNotOptimize(TraceAll(map, coarse));
  state.counters["samples_per_segment"] = static_cast<double>(samples) / kSegments;
  state.counters["hits"] = hits;
  state.counters["per_segment"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSegments,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SegmentsCoarse(benchmark::State& state) { Segments(state, true); }
void BM_SegmentsLevel0(benchmark::State& state) { Segments(state, false); }

void BM_Read(benchmark::State& state) {
  eMap& map = Map();
  for (auto _ : state) {
    IO::eBufferStream stream(map.bytes.data(), static_cast<int32_t>(map.bytes.size()));
    eHeightmap heightmap;
    heightmap.Read(stream);
    benchmark::DoNotOptimize(heightmap.GetLevelCount());
  }
  // The heights read are the file's.
  IO::eBufferStream stream(map.bytes.data(), static_cast<int32_t>(map.bytes.size()));
  eHeightmap heightmap;
  heightmap.Read(stream);
  for (int y = 0; y < kCells; ++y) {
    for (int x = 0; x < kCells; ++x) {
      const eHeightmap::eCell* cell = heightmap.GetCell(0, x, y);
      if (!cell || cell->height != Bench::MapHillHeight(x, y)) {
        state.SkipWithError("the read gave other heights than the file's");
        return;
      }
    }
  }
  state.counters["bytes"] = static_cast<double>(map.bytes.size());
}

void BM_RawRead(benchmark::State& state) {
  eMap& map = Map();
  std::vector<uint8_t> target(map.bytes.size());
  for (auto _ : state) {
    IO::eBufferStream stream(map.bytes.data(), static_cast<int32_t>(map.bytes.size()));
    stream.Read(target.data(), static_cast<int32_t>(target.size()));
    benchmark::DoNotOptimize(target.data());
  }
  if (std::memcmp(target.data(), map.bytes.data(), target.size()) != 0) state.SkipWithError("the raw read differs");
  state.counters["bytes"] = static_cast<double>(map.bytes.size());
}

void BM_Write(benchmark::State& state) {
  eMap& map = Map();
  size_t written = 0;
  for (auto _ : state) {
    IO::eMemoryStream memory;
    map.heightmap.Write(memory);
    written = static_cast<size_t>(memory.GetLength());
  }
  // The bytes written are the file's (play running keeps the kinds' slope
  // bits out of the file).
  IO::eMemoryStream memory;
  map.heightmap.Write(memory);
  if (std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength())) !=
      map.bytes) {
    state.SkipWithError("the write gave other bytes than the file's");
    return;
  }
  state.counters["bytes"] = static_cast<double>(written);
}

void BM_RawWrite(benchmark::State& state) {
  eMap& map = Map();
  for (auto _ : state) {
    IO::eMemoryStream memory;
    memory.Write(map.bytes.data(), static_cast<int32_t>(map.bytes.size()));
    benchmark::DoNotOptimize(memory.GetBuffer());
  }
  state.counters["bytes"] = static_cast<double>(map.bytes.size());
}

BENCHMARK(BM_GetHeight);
BENCHMARK(BM_RawHeight);
BENCHMARK(BM_SegmentsCoarse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentsLevel0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Goals: the query no dearer than twice the plain loop; the coarse levels
  // faster than level 0 alone. Reading also raises no-data cells, builds the
  // coarse levels and fits a plane for every cell's slope class (about 12 ns
  // a cell here, where the raw read moves 4 bytes a cell in a tenth of a
  // nanosecond): its goal holds that work where it stands (about 120 times
  // the raw read), so that a slower read fails. Writing packs every cell
  // once.
  return Bench::RunSideBySide(argc, argv,
                              {{"GetHeight / raw loop", "BM_GetHeight", "BM_RawHeight", 2.0},
                               {"segments coarse / level 0", "BM_SegmentsCoarse", "BM_SegmentsLevel0", 1.0},
                               {"Read / raw read", "BM_Read", "BM_RawRead", 160.0},
                               {"Write / raw write", "BM_Write", "BM_RawWrite", 20.0}});
}
