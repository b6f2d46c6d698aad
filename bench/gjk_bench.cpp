// Convex queries between placed boxes and small hulls, beside the same
// queries through libccd (when it is installed): the overlap test, the
// closest points and the penetration contact.
//
// Each run walks one fixed list of 1,024 pairs, built once from a fixed
// seed: two boxes or two 12-vertex hulls, each turned about a random axis
// and placed at a random distance, about half of them overlapping. Beside
// its time every benchmark reports the queries it ran and how many pairs it
// found overlapping (the closest points: within 0.01); these counts do not
// depend on the machine, and the two libraries agree on them up to the pairs
// that nearly touch (the overlap test here counts shapes a few thousandths
// apart as touching).
//
// libccd 2.0 offers no closest-point query, so that one runs only here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/convex_shape.h"
#include "geometry/gjk.h"
#include "math/mat34.h"
#include "math/rotation.h"
#include "math/vec3.h"
#include "geometry/penetration_depth.h"

#ifdef KESTRAND_HAVE_CCD
#include <ccd/ccd.h>
#endif

namespace {

constexpr int kPairs = 1024;

// A convex hull given by its vertices (the support is the farthest one).
class eHull : public DT_Convex {
 public:
  explicit eHull(std::vector<Vec3> vertices) : vertices_(std::move(vertices)) {}
  Vec3& Support(Vec3& out, const Vec3& v) const override {
    const Vec3* best = &vertices_[0];
    float bestDot = DotProduct(*best, v);
    for (const Vec3& p : vertices_) {
      const float d = DotProduct(p, v);
      if (d > bestDot) {
        bestDot = d;
        best = &p;
      }
    }
    out = *best;
    return out;
  }

 private:
  std::vector<Vec3> vertices_;
};

// An axis box centred on the origin.
class eBoxShape : public DT_Convex {
 public:
  explicit eBoxShape(const Vec3& half) : half_(half) {}
  Vec3& Support(Vec3& out, const Vec3& v) const override {
    out = Vec3(v.x >= 0 ? half_.x : -half_.x, v.y >= 0 ? half_.y : -half_.y, v.z >= 0 ? half_.z : -half_.z);
    return out;
  }

 private:
  Vec3 half_;
};

// Twelve vertices: an irregular icosahedron of radius about 1.
eHull MakeHull() {
  std::vector<Vec3> v;
  const float t = 1.618034f;
  const Vec3 base[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (int i = 0; i < 12; ++i) {
    const float s = (0.9f + 0.02f * static_cast<float>(i)) / 1.902113f;
    v.emplace_back(base[i].x * s, base[i].y * s, base[i].z * s);
  }
  return eHull(std::move(v));
}

struct Pair {
  Mat34 a;
  Mat34 b;
};

// Both shapes turned about random axes; B's centre within 3 units of A's.
const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::mt19937 random(20240601u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomPlacement = [&](const Vec3& at) {
      Vec3 axis(unit(random), unit(random), unit(random));
      axis.SetLength(axis, 1.0f);
      Mat34 m;
      MakeAxisAngleRotation(m, axis, 3.1415927f * unit(random));
      m.T = at;
      return m;
    };
    std::vector<Pair> result;
    for (int i = 0; i < kPairs; ++i) {
      Vec3 offset(unit(random), unit(random), unit(random));
      offset.SetLength(offset, 1.2f + 1.6f * (unit(random) * 0.5f + 0.5f));
      result.push_back({randomPlacement(Vec3::Zero), randomPlacement(offset)});
    }
    return result;
  }();
  return pairs;
}

const DT_Convex& Shape(int kind) {
  static const eBoxShape box(Vec3(1.0f, 0.6f, 0.4f));
  static const eHull hull = MakeHull();
  return kind == 0 ? static_cast<const DT_Convex&>(box) : hull;
}

void Report(benchmark::State& state, int64_t queries, int64_t hits) {
  state.counters["queries"] = static_cast<double>(queries);
  state.counters["overlaps"] = static_cast<double>(hits / state.iterations());
  state.counters["time_per_query"] =
      benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Intersect(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  DT_Accuracy::UseWrapperValues();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const DT_Transform a(&pair.a, &shape);
      const DT_Transform b(&pair.b, &shape);
      Vec3 v;
      hits += DT_Intersect(a, b, v);
      ++queries;
    }
  }
  Report(state, queries, hits);
}

void BM_ClosestPoints(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  DT_Accuracy::UseWrapperValues();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const DT_Transform a(&pair.a, &shape);
      const DT_Transform b(&pair.b, &shape);
      Vec3 pa, pb;
      const float dist2 = DT_ClosestPoints(a, b, 1e30f, pa, pb);
      benchmark::DoNotOptimize(pa);
      hits += dist2 <= 1e-4f;  // within 0.01: the estimate's accuracy at these settings
      ++queries;
    }
  }
  Report(state, queries, hits);
}

void BM_Penetration(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  DT_Accuracy::UseWrapperValues();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const DT_Transform a(&pair.a, &shape);
      const DT_Transform b(&pair.b, &shape);
      Vec3 v, pa, pb;
      hits += DT_PenetrationDepth(a, b, v, pa, pb);
      benchmark::DoNotOptimize(pa);
      ++queries;
    }
  }
  Report(state, queries, hits);
}

BENCHMARK(BM_Intersect)->ArgName("hull")->Arg(0)->Arg(1);
BENCHMARK(BM_ClosestPoints)->ArgName("hull")->Arg(0)->Arg(1);
BENCHMARK(BM_Penetration)->ArgName("hull")->Arg(0)->Arg(1);

#ifdef KESTRAND_HAVE_CCD

// A placed shape as libccd sees it: the same support mapping, in doubles.
struct eCcdObject {
  const DT_Convex* shape;
  const Mat34* placement;
};

void CcdSupport(const void* object, const ccd_vec3_t* dir, ccd_vec3_t* out) {
  const auto* o = static_cast<const eCcdObject*>(object);
  const Vec3 d(static_cast<float>(dir->v[0]), static_cast<float>(dir->v[1]), static_cast<float>(dir->v[2]));
  const DT_Transform placed(o->placement, o->shape);
  Vec3 p;
  placed.Support(p, d);
  out->v[0] = p.x;
  out->v[1] = p.y;
  out->v[2] = p.z;
}

void CcdCenter(const void* object, ccd_vec3_t* center) {
  const auto* o = static_cast<const eCcdObject*>(object);
  center->v[0] = o->placement->T.x;
  center->v[1] = o->placement->T.y;
  center->v[2] = o->placement->T.z;
}

ccd_t CcdSettings() {
  ccd_t ccd;
  CCD_INIT(&ccd);
  ccd.support1 = CcdSupport;
  ccd.support2 = CcdSupport;
  ccd.center1 = CcdCenter;
  ccd.center2 = CcdCenter;
  ccd.max_iterations = 100;
  return ccd;
}

void BM_CcdIntersect(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  const ccd_t ccd = CcdSettings();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const eCcdObject a{&shape, &pair.a};
      const eCcdObject b{&shape, &pair.b};
      hits += ccdGJKIntersect(&a, &b, &ccd) != 0;
      ++queries;
    }
  }
  Report(state, queries, hits);
}

void BM_CcdMprIntersect(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  const ccd_t ccd = CcdSettings();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const eCcdObject a{&shape, &pair.a};
      const eCcdObject b{&shape, &pair.b};
      hits += ccdMPRIntersect(&a, &b, &ccd) != 0;
      ++queries;
    }
  }
  Report(state, queries, hits);
}

void BM_CcdPenetration(benchmark::State& state) {
  const DT_Convex& shape = Shape(static_cast<int>(state.range(0)));
  const ccd_t ccd = CcdSettings();
  int64_t queries = 0, hits = 0;
  for (auto _ : state) {
    for (const Pair& pair : Pairs()) {
      const eCcdObject a{&shape, &pair.a};
      const eCcdObject b{&shape, &pair.b};
      ccd_real_t depth;
      ccd_vec3_t dir, pos;
      hits += ccdGJKPenetration(&a, &b, &ccd, &depth, &dir, &pos) == 0;
      benchmark::DoNotOptimize(depth);
      ++queries;
    }
  }
  Report(state, queries, hits);
}

BENCHMARK(BM_CcdIntersect)->ArgName("hull")->Arg(0)->Arg(1);
BENCHMARK(BM_CcdMprIntersect)->ArgName("hull")->Arg(0)->Arg(1);
BENCHMARK(BM_CcdPenetration)->ArgName("hull")->Arg(0)->Arg(1);

#endif

}  // namespace

BENCHMARK_MAIN();
