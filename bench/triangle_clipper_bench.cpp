// The planar triangle clipper against per-triangle Sutherland-Hodgman on
// the same 8,192 triangles: a 64 x 64 grid of unit squares, each split into
// two clockwise triangles on a gently rolling surface, clipped by an
// octagon over the middle of the grid, turned so that its edges cross the
// triangles at odd angles. The clipper adds the triangles, cuts, welds the
// kept pieces into an indexed mesh and clears; the peer clips each triangle
// alone against the octagon's half-planes and fans what is left into
// triangles (it welds nothing). Both report the area they keep, which must
// agree, and how many triangles they give.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "geometry/polygon2.h"
#include "view/decal/triangle_clipper.h"

namespace {

constexpr int kClipGrid = 64;

std::vector<std::array<Vec3, 3>> ClipBenchTriangles() {
  auto at = [](int x, int y) {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    return Vec3(fx, fy, 2.0f * std::sin(fx * 0.3f) * std::cos(fy * 0.2f));
  };
  std::vector<std::array<Vec3, 3>> triangles;
  for (int y = 0; y < kClipGrid; ++y) {
    for (int x = 0; x < kClipGrid; ++x) {
      triangles.push_back({at(x, y), at(x, y + 1), at(x + 1, y + 1)});
      triangles.push_back({at(x, y), at(x + 1, y + 1), at(x + 1, y)});
    }
  }
  return triangles;
}

// Counter-clockwise.
std::vector<Vec2> ClipBenchOctagon() {
  std::vector<Vec2> corners;
  for (int i = 0; i < 8; ++i) {
    const float angle = 0.3f + static_cast<float>(i) * 0.785398163f;
    corners.emplace_back(32.0f + 21.7f * std::cos(angle), 32.0f + 21.7f * std::sin(angle));
  }
  return corners;
}

double ClipBenchArea(const Vec2& a, const Vec2& b, const Vec2& c) {
  return std::fabs((double{b.x} - a.x) * (double{c.y} - a.y) - (double{b.y} - a.y) * (double{c.x} - a.x)) / 2;
}

// What the clipper kept: its area and its triangles.
struct eClipBenchResult {
  double area = 0;
  size_t triangles = 0;
};

eClipBenchResult ClipperKept(const eTriangleClipper& clipper) {
  eClipBenchResult kept;
  const auto vertices = clipper.OutputVertices();
  for (const eTriangleClipper::eOutputTriangle& t : clipper.OutputTriangles()) {
    kept.area += ClipBenchArea(vertices[t.index[0]], vertices[t.index[1]], vertices[t.index[2]]);
  }
  kept.triangles = clipper.OutputTriangles().size();
  return kept;
}

// The peer: one triangle at a time against every half-plane of the
// polygon (inside: left of each edge), then fanned.
size_t SutherlandHodgman(const std::array<Vec3, 3>& triangle, const std::vector<Vec2>& polygon,
                         std::vector<std::array<Vec2, 3>>& out) {
  Vec2 buffers[2][16];
  int count = 3;
  for (int i = 0; i < 3; ++i) buffers[0][i] = Vec2(triangle[i].x, triangle[i].y);
  int from = 0;
  for (size_t e = 0; e < polygon.size() && count > 0; ++e) {
    const Vec2& a = polygon[e];
    const Vec2& b = polygon[(e + 1) % polygon.size()];
    const Vec2 edge(b.x - a.x, b.y - a.y);
    const Vec2* in = buffers[from];
    Vec2* kept = buffers[1 - from];
    int next = 0;
    for (int i = 0; i < count; ++i) {
      const Vec2& p = in[i];
      const Vec2& q = in[(i + 1) % count];
      const float sp = edge.x * (p.y - a.y) - edge.y * (p.x - a.x);
      const float sq = edge.x * (q.y - a.y) - edge.y * (q.x - a.x);
      if (sp >= 0.0f) kept[next++] = p;
      if ((sp >= 0.0f) != (sq >= 0.0f)) {
        const float t = sp / (sp - sq);
        kept[next++] = Vec2(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
      }
    }
    count = next;
    from = 1 - from;
  }
  const size_t first = out.size();
  for (int i = 1; i + 1 < count; ++i) out.push_back({buffers[from][0], buffers[from][i], buffers[from][i + 1]});
  return out.size() - first;
}

double PeerArea(const std::vector<std::array<Vec2, 3>>& kept) {
  double area = 0;
  for (const auto& t : kept) area += ClipBenchArea(t[0], t[1], t[2]);
  return area;
}

void BM_TriangleClipper(benchmark::State& state) {
  const auto triangles = ClipBenchTriangles();
  const std::vector<Vec2> corners = ClipBenchOctagon();
  ePolygon2 polygon;
  polygon.Init(corners, Vec2(32, 32));
  eTriangleClipper clipper;
  auto clip = [&] {
    for (size_t t = 0; t < triangles.size(); ++t) {
      clipper.AddTriangle(triangles[t][0], triangles[t][1], triangles[t][2], static_cast<int32_t>(t));
    }
    clipper.Clip(polygon, eTriangleClipper::KeepInside);
  };
  for (auto _ : state) {
    clip();
    benchmark::DoNotOptimize(clipper.OutputTriangles().data());
    clipper.Clear();
  }
  clip();
  const eClipBenchResult kept = ClipperKept(clipper);
  // The peer's output, made once, is what ours must match.
  std::vector<std::array<Vec2, 3>> peer;
  for (const auto& triangle : triangles) SutherlandHodgman(triangle, corners, peer);
  const double peerArea = PeerArea(peer);
  if (std::fabs(kept.area - peerArea) > 1e-4 * peerArea) state.SkipWithError("the kept areas differ");
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.counters["kept"] = static_cast<double>(kept.triangles);
  state.counters["area"] = kept.area;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * triangles.size()));
}
BENCHMARK(BM_TriangleClipper)->Unit(benchmark::kMicrosecond);

void BM_SutherlandHodgman(benchmark::State& state) {
  const auto triangles = ClipBenchTriangles();
  const std::vector<Vec2> corners = ClipBenchOctagon();
  std::vector<std::array<Vec2, 3>> kept;
  kept.reserve(4 * triangles.size());
  for (auto _ : state) {
    kept.clear();
    for (const auto& triangle : triangles) SutherlandHodgman(triangle, corners, kept);
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.counters["kept"] = static_cast<double>(kept.size());
  state.counters["area"] = PeerArea(kept);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * triangles.size()));
}
BENCHMARK(BM_SutherlandHodgman)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
