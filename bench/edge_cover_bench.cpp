// The edge covers of 100 box buildings (6 to 10 m a side, 1, 1.8 or 3 m
// high) on flat ground: each building's obstacle area walked edge by edge,
// the cover measured by the seven-height probes at samples every 0.5 m with
// the run ends found by bisection, and spots placed along the runs in one or
// two rows with corner kinds where a full-height wall ends. Beside it a
// plain loop probes every 0.1 m along every edge to find the same runs and
// places the spots with the same rules. Both must give the same spots (kind,
// place, row, in order) before timing. Goal: at most 0.5x the plain loop
// per building.
//
//   taskset -c 5 build/bench/edge_cover_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cover/cover_edges.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "cover_world.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "math/box3.h"
#include "pather/straight_path.h"
#include "side_by_side.h"

namespace {

constexpr float kM = Cover::kMetre;
// The ten rows of buildings 20 m apart reach 200 m: the map (cells of 10
// units) reaches 210 m, so every place the scan tests lies within the
// pather's bounds (checked as the world is built). Off them the
// blocked-point test prices a line from the place to the bounds' edge, a
// walk of tens of metres that would swamp what the scan itself costs.
constexpr int kCells = 420;
constexpr int kBuildings = 100;

struct eSpotFigure {
  int32_t kind;
  Vec2 position;
  int32_t row;
};

Bench::eCoverWorld& World() {
  static auto* world = [] {
    auto* w = new Bench::eCoverWorld(kCells);
    std::mt19937 random(47u);
    std::uniform_real_distribution<float> size(6.0f * kM, 10.0f * kM);
    std::uniform_real_distribution<float> jitter(-2.0f * kM, 2.0f * kM);
    const float heights[3] = {1.0f * kM, 1.8f * kM, 3.0f * kM};
    for (int b = 0; b < kBuildings; ++b) {
      const Vec2 at(12.0f * kM + static_cast<float>(b % 10) * 20.0f * kM + jitter(random),
                    12.0f * kM + static_cast<float>(b / 10) * 20.0f * kM + jitter(random));
      const Bench::eBuilding& building = w->Build(at, size(random), size(random), heights[b % 3]);
      // Its farthest corner test: half the larger side, the probe row and
      // the probe's reach beyond it.
      const float reach = std::max(building.width, building.depth) / 2.0f + 3.0f * kM;
      if (std::min(at.x, at.y) < reach || std::max(at.x, at.y) + reach > w->Side() - 1.0f) {
        std::fprintf(stderr, "a building stands off the map\n");
        std::abort();
      }
    }
    return w;
  }();
  return *world;
}

eSpatialStorage::eHandle& AreaOf(eGameEntity& entity) { return entity.GetZones().back()->Handle(); }

std::vector<eSpotFigure> OurCovers(eGameEntity& entity) {
  Cover::eEntityRequest request(nullptr, &entity);
  // As the cover grid fills its cells: no candidate test.
  request.options.checkCandidates = false;
  request.AddEntityCovers();
  std::vector<eSpotFigure> out;
  for (const Cover::eSpot& spot : request.results) out.push_back({spot.kind, spot.position, spot.row});
  return out;
}

// --- The plain loop --------------------------------------------------------------------------

Vec2 PlainAlong(const Vec2& from, const Vec2& direction, float distance) {
  return Vec2(from.x + distance * direction.x, from.y + distance * direction.y);
}

struct ePlainEdges {
  Cover::eRequest& request;
  Cover::eProbeSet& probes;
  std::vector<eSpotFigure>& out;
  Vec2 p0;
  Vec2 u{1.0f, 0.0f};
  float length = 0.0f;

  Vec2 Right() const { return Vec2(u.y, -u.x); }
  Vec2 Forward() const { return Vec2(-u.y, u.x); }

  int32_t ClassifyAt(float t) {
    const Vec2 q = PlainAlong(PlainAlong(p0, u, t), Right(), 0.35f * kM);
    return Cover::GetKindForHeight(probes.GetCoverHeight(q, PlainAlong(q, Forward(), 1.5f * kM)));
  }

  void Place(float t, int32_t row) {
    const float e = row == 0 ? 0.35f * kM : 0.35f * kM + 0.7f * kM * std::sqrt(3.0f) / 2.0f;
    const Vec2 point = PlainAlong(PlainAlong(p0, u, t), Right(), e);
    const Vec2 forward = Forward();
    const float h = probes.GetCoverHeight(point, PlainAlong(point, forward, 1.5f * kM));
    if (h < 0.3f * kM) return;
    if (!request.IsCandidate(point, Cover::GetFireLevelForHeight(h))) return;
    int32_t kind = Cover::KindNone;
    if (Cover::GetHideLevelForHeight(h) == 3) {
      const auto isOpen = [&](const Vec2& side) {
        if (!probes.IsFreeAt(side, PlainAlong(side, forward, 1.5f * kM), 0.85f * kM)) return false;
        return !(request.patherUnit.HasProfile() && Pather::IsBlocked(request.patherUnit, side));
      };
      const bool open1 = isOpen(PlainAlong(point, u, -1.05f * kM));
      const bool open2 = isOpen(PlainAlong(point, u, 1.05f * kM));
      kind = open1 && open2 ? Cover::KindLook2Way
             : open1        ? Cover::KindLookLeft
             : open2        ? Cover::KindLookRight
                            : Cover::KindHideStand;
    } else {
      kind = Cover::GetKindForHeight(h);
      if (kind == Cover::KindNone) return;
    }
    out.push_back({kind, point, row});
  }

  void Edge(const Vec2& a, const Vec2& b) {
    p0 = a;
    const Vec2 d(b.x - a.x, b.y - a.y);
    length = std::sqrt(d.LengthSquared());
    u = Vec2(d.x / length, d.y / length);
    if (length < 0.4f * kM) return;
    // A sample every 0.1 m from margin to margin, the last at the margin.
    struct eRun {
      float start;
      float end;
      int32_t kind;
    };
    std::vector<eRun> runs;
    const float margin = 0.1f * kM;
    const float last = length - margin;
    for (int k = 0;; ++k) {
      float t = margin + static_cast<float>(k) * 0.1f * kM;
      const bool final = t >= last;
      if (final) t = last;
      const int32_t kind = ClassifyAt(t);
      if (!runs.empty() && runs.back().kind == kind) {
        runs.back().end = t;
      } else {
        runs.push_back({t, t, kind});
      }
      if (final) break;
    }
    for (const eRun& run : runs) {
      const float span = run.end - run.start;
      if (span > 3.0f * 0.3f * kM + 0.1f * kM) {
        int count = static_cast<int>((span + 0.1f * kM) / (0.35f * kM));
        if (count % 2 == 0) --count;
        const float spacing = (span - static_cast<float>(count) * 0.3f * kM) / static_cast<float>(count - 1);
        for (int j = 0; j < count; ++j) Place(run.start + 0.15f * kM + static_cast<float>(j) * (0.3f * kM + spacing), j % 2);
      } else if (span > 0.4f * kM) {
        Place((run.start + run.end) / 2.0f, 0);
      }
    }
  }
};

std::vector<eSpotFigure> PlainCovers(eGameEntity& entity) {
  std::vector<eSpotFigure> out;
  Cover::eRequest request;
  request.options.checkCandidates = false;
  eSpatialStorage::eHandle& handle = AreaOf(entity);
  const auto* box = dynamic_cast<const eBoundingObb2*>(handle.GetObject());
  const bool enabled = handle.IsEnabled();
  handle.SetEnabled(false);
  eBoundingBox2 rect;
  box->GetBoundingRect(rect);
  const float widen = 1.5f * kM;
  const Box3 volume(Vec3(rect.min.x - widen, rect.min.y - widen, 0.0f),
                    Vec3(rect.max.x + widen, rect.max.y + widen, 1.64f * kM));
  Cover::eProbeSet probes;
  probes.Init(volume, nullptr, false);
  ePlainEdges edges{request, probes, out, Vec2(), Vec2(1.0f, 0.0f), 0.0f};
  Vec2 corners[4];
  box->GetCorners(corners);
  for (int i = 0; i < 4; ++i) edges.Edge(corners[i], corners[(i + 1) % 4]);
  handle.SetEnabled(enabled);
  return out;
}

void Check() {
  size_t spots = 0;
  for (const Bench::eBuilding& building : World().Buildings()) {
    const std::vector<eSpotFigure> ours = OurCovers(*building.entity);
    const std::vector<eSpotFigure> plain = PlainCovers(*building.entity);
    bool same = ours.size() == plain.size();
    for (size_t k = 0; same && k < ours.size(); ++k) {
      same = ours[k].kind == plain[k].kind && ours[k].row == plain[k].row &&
             ours[k].position.x == plain[k].position.x && ours[k].position.y == plain[k].position.y;
    }
    if (!same) {
      std::fprintf(stderr, "a building gave %zu edge covers, the plain loop %zu (or others)\n", ours.size(),
                   plain.size());
      std::abort();
    }
    spots += ours.size();
  }
  if (spots == 0) {
    std::fprintf(stderr, "no edge cover found\n");
    std::abort();
  }
  std::fprintf(stderr, "checked: %zu edge covers of %d buildings\n", spots, kBuildings);
}

void Checked() {
  static const bool checked = (Check(), true);
  (void)checked;
}

void PerBuilding(benchmark::State& state) {
  state.counters["per_building"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBuildings,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EdgeCovers(benchmark::State& state) {
  Checked();
  for (auto _ : state) {
    for (const Bench::eBuilding& building : World().Buildings()) benchmark::DoNotOptimize(OurCovers(*building.entity));
  }
  PerBuilding(state);
}

void BM_PlainProbes(benchmark::State& state) {
  Checked();
  for (auto _ : state) {
    for (const Bench::eBuilding& building : World().Buildings()) {
      benchmark::DoNotOptimize(PlainCovers(*building.entity));
    }
  }
  PerBuilding(state);
}

BENCHMARK(BM_EdgeCovers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainProbes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"edge covers / plain 0.1 m probes, per building", "BM_EdgeCovers", "BM_PlainProbes", 0.5}},
      "per_building");
}
