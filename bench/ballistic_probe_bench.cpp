// The ballistic path probe over a 256 x 256 heightmap of rolling hills
// (bench/map_files.h): 1,000 mortar arcs from random points in random
// directions, probed with adaptive chords beside a plain march of the same
// arcs in fixed 20 ms chords through the same scene trace. Before timing
// both must find the same hits (both or neither, the points within a
// quarter of a metre, the probe's chords straying up to 0.1 m from the arc)
// and the probe must trace fewer chords; each side reports its chords and
// hits per arc.
//
//   taskset -c 2 build/bench/ballistic_probe_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/spatial_storage.h"
#include "heightmap_world.h"
#include "io/buffer_stream.h"
#include "items/weapons/ballistic_probe.h"
#include "map_files.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"
#include "side_by_side.h"

namespace {

constexpr int kCells = 256;
constexpr int kArcs = 1000;
constexpr float kSide = kCells * 10.0f;
constexpr float kGravity = 0.0001962f;

using Bench::eArc;

struct eWorld {
  eWorld() {
    bytes = Bench::OpenHeightmapWorld(kCells);
    arcs = Bench::RandomArcs(kArcs, kCells, 18167, 0.3f, 0.7f);
  }
  std::string bytes;
  std::vector<eArc> arcs;
};

eWorld& World() {
  static eWorld world;
  return world;
}

struct eOutcome {
  bool hit = false;
  Vec3 point;
};

Vec3 PointAt(const eArc& arc, float t) {
  return Vec3(arc.start.x + arc.velocity.x * t, arc.start.y + arc.velocity.y * t,
              arc.start.z + arc.velocity.z * t - t * t * kGravity * 0.5f);
}

eOutcome Probe(const eArc& arc, int64_t& chords) {
  std::vector<Scene::eTraceHit> results;
  Actor::eBallisticProbe probe;
  probe.Init(nullptr, &results, arc.start, arc.velocity);
  probe.Run();
  chords += probe.GetTraceCount();
  return results.empty() ? eOutcome{} : eOutcome{true, results[0].point};
}

// The plain march: fixed 20 ms chords from the launch until a hit or the
// area's edge.
eOutcome March(const eArc& arc, int64_t& chords) {
  Vec3 from = arc.start;
  std::vector<Scene::eTraceHit> hits;
  for (int step = 1; step < 100000; ++step) {
    const Vec3 to = PointAt(arc, 20.0f * static_cast<float>(step));
    Scene::eLineTrace trace(Actor::eBallisticProbe::kDefaultFlags, nullptr, 0);
    trace.SetSegment(from, to);
    hits.clear();
    ++chords;
    if (trace.Run(&hits)) return eOutcome{true, hits[0].point};
    if (to.x < 0 || to.x > kSide || to.y < 0 || to.y > kSide) break;
    from = to;
  }
  return eOutcome{};
}

bool Inside(const eOutcome& outcome) {
  return outcome.hit && outcome.point.x >= 0 && outcome.point.x <= kSide && outcome.point.y >= 0 &&
         outcome.point.y <= kSide;
}

// Whether both sides find the same hits inside the map; the chords each
// traced. (The last chord of a path that leaves the map may meet the ground
// beyond its edge, sooner the longer the chord: no hit for either.)
bool SameHits(int64_t& probeChords, int64_t& marchChords, int& hits, std::string& why) {
  probeChords = marchChords = 0;
  hits = 0;
  for (size_t i = 0; i < World().arcs.size(); ++i) {
    eOutcome a = Probe(World().arcs[i], probeChords);
    eOutcome b = March(World().arcs[i], marchChords);
    a.hit = Inside(a);
    b.hit = Inside(b);
    const float apart = std::hypot(std::hypot(a.point.x - b.point.x, a.point.y - b.point.y), a.point.z - b.point.z);
    if (a.hit != b.hit || (a.hit && apart > 5.0f)) {
      why = "arc " + std::to_string(i) + ": the probe and the march differ by " + std::to_string(apart) + " probe " +
            std::to_string(a.hit) + " " + std::to_string(a.point.x) + " " + std::to_string(a.point.y) + " " +
            std::to_string(a.point.z) + " march " + std::to_string(b.hit) + " " + std::to_string(b.point.x) + " " +
            std::to_string(b.point.y) + " " + std::to_string(b.point.z);
      return false;
    }
    hits += a.hit;
  }
  return true;
}

void Run(benchmark::State& state, bool probe) {
  int64_t probeChords = 0;
  int64_t marchChords = 0;
  int hits = 0;
  if (std::string why; !SameHits(probeChords, marchChords, hits, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (probeChords >= marchChords) {
    state.SkipWithError("the probe traced no fewer chords than the march");
    return;
  }
  int64_t chords = 0;
  for (auto _ : state) {
    for (const eArc& arc : World().arcs) benchmark::DoNotOptimize(probe ? Probe(arc, chords) : March(arc, chords));
  }
  state.counters["chords_per_arc"] = static_cast<double>(probe ? probeChords : marchChords) / kArcs;
  state.counters["hits"] = hits;
  state.counters["per_arc"] = benchmark::Counter(static_cast<double>(state.iterations()) * kArcs,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Probe(benchmark::State& state) { Run(state, true); }
void BM_March(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Probe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_March)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: the probe, with fewer chords (checked before timing), takes no
  // more time per arc than the plain march.
  return Bench::RunSideBySide(argc, argv, {{"probe / 20 ms march", "BM_Probe", "BM_March", 1.0}}, "per_arc");
}
