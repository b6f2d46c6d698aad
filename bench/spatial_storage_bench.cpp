// The broad phase per quant: 10,000 circles (radius 4 to 32) on a 10,000 x
// 10,000 map, each moving 1 to 5 units a quant along its own heading and
// turning back at the map's edges. The spatial storage runs as the scene runs
// it: every circle wants begin and end events and keeps its contact list;
// each quant the moved circles' handles are updated and the overlap pass
// runs. Beside it, the reference: a uniform grid of 64-unit cells rebuilt
// every quant, each pair of circles sharing a cell tested exactly once.
//
// The argument is the share of circles that move each quant (100 or 10 %).
// Both run the same 200 quants from the same seed, so their "pairs" counters
// (touching circles per quant) must be equal; the storage's run also checks,
// outside the timing, that every contact list holds exactly the reference's
// partners ("mismatches" counts the quants where one does not).
//
// Insertion: 10,000 or 30,000 such circles registered one by one without a
// hint into an empty storage, beside the same boxes given to Bullet's dynamic
// tree broad phase (when it is installed), which also finds the new pairs as
// each proxy is created. Both report the candidate pairs (boxes overlapping
// on x and y) they hold afterwards; the storage also reports, counted
// outside the timing after one overlap pass, the circles that touch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"

#ifdef KESTRAND_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#endif

namespace {

constexpr int kCircles = 10000;
constexpr float kMap = 10000.0f;
constexpr int kQuants = 200;
constexpr float kCell = 64.0f;

// The circles and their headings, the same for every run.
struct eWorld {
  std::vector<eBoundingCircle2> circles;
  std::vector<Vec2> velocity;

  explicit eWorld(int count = kCircles) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> at(0.0f, kMap);
    std::uniform_real_distribution<float> radius(4.0f, 32.0f);
    std::uniform_real_distribution<float> speed(1.0f, 5.0f);
    std::uniform_real_distribution<float> heading(0.0f, 6.2831855f);
    circles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      circles.emplace_back(Vec2(at(random), at(random)), radius(random));
      const float a = heading(random);
      const float s = speed(random);
      velocity.emplace_back(std::cos(a) * s, std::sin(a) * s);
    }
  }

  bool Moves(int i, int quant, int percent) const { return percent >= 100 || (i + quant) % (100 / percent) == 0; }

  void Step(int i) {
    Vec2& c = circles[i].centre;
    Vec2& v = velocity[i];
    c.AddScaled(v, 1.0f);
    if (c.x < 0.0f || c.x > kMap) v.x = -v.x;
    if (c.y < 0.0f || c.y > kMap) v.y = -v.y;
  }
};

// The reference's answer for one quant: the touching pairs (i < j).
class eUniformGrid {
 public:
  eUniformGrid() : side_(static_cast<int>(std::ceil(kMap / kCell)) + 1), cells_(static_cast<size_t>(side_) * side_) {}

  void Find(const std::vector<eBoundingCircle2>& circles, std::vector<std::pair<int, int>>& pairs) {
    for (auto& cell : cells_) cell.clear();
    for (int i = 0; i < static_cast<int>(circles.size()); ++i) {
      const eBoundingCircle2& c = circles[i];
      for (int y = Cell(c.centre.y - c.radius); y <= Cell(c.centre.y + c.radius); ++y) {
        for (int x = Cell(c.centre.x - c.radius); x <= Cell(c.centre.x + c.radius); ++x) {
          cells_[static_cast<size_t>(y) * side_ + x].push_back(i);
        }
      }
    }
    pairs.clear();
    for (int y = 0; y < side_; ++y) {
      for (int x = 0; x < side_; ++x) {
        const std::vector<int>& cell = cells_[static_cast<size_t>(y) * side_ + x];
        for (size_t a = 0; a < cell.size(); ++a) {
          const eBoundingCircle2& p = circles[cell[a]];
          for (size_t b = a + 1; b < cell.size(); ++b) {
            const eBoundingCircle2& q = circles[cell[b]];
            // A pair sharing several cells is taken in the one holding the
            // low corner of the overlap of their boxes.
            if (Cell(std::max(p.centre.x - p.radius, q.centre.x - q.radius)) != x ||
                Cell(std::max(p.centre.y - p.radius, q.centre.y - q.radius)) != y) {
              continue;
            }
            const float dx = p.centre.x - q.centre.x;
            const float dy = p.centre.y - q.centre.y;
            const float reach = p.radius + q.radius;
            if (dx * dx + dy * dy <= reach * reach)
              pairs.emplace_back(std::min(cell[a], cell[b]), std::max(cell[a], cell[b]));
          }
        }
      }
    }
  }

 private:
  int Cell(float at) const { return std::clamp(static_cast<int>(std::floor(at / kCell)), 0, side_ - 1); }

  int side_;
  std::vector<std::vector<int>> cells_;
};

void BM_SpatialStorage(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  eWorld world;
  eSpatialStorage storage;
  storage.Init(Box3(Vec3(0, 0, 0), Vec3(kMap, kMap, 0)));
  std::vector<eSpatialStorage::eHandle> handles(kCircles);
  for (int i = 0; i < kCircles; ++i) {
    handles[i].Init(&storage, &world.circles[i], 1, 1);
    handles[i].SetEventFlags(eSpatialStorage::eHandle::kWantsBegin | eSpatialStorage::eHandle::kWantsEnd |
                             eSpatialStorage::eHandle::kKeepsContacts);
    (void)handles[i].Register(-1);
  }
  storage.Update();
  // Handle address -> circle index, for the check.
  const auto indexOf = [&](const eSpatialStorage::eHandle* h) { return static_cast<int>(h - handles.data()); };

  eUniformGrid grid;
  std::vector<std::pair<int, int>> reference;
  std::vector<std::pair<int, int>> found;
  int quant = 0;
  int64_t pairs = 0;
  int64_t mismatches = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCircles; ++i) {
      if (!world.Moves(i, quant, percent)) continue;
      world.Step(i);
      handles[i].Update();
    }
    storage.Update();

    state.PauseTiming();
    grid.Find(world.circles, reference);
    std::sort(reference.begin(), reference.end());
    found.clear();
    for (int i = 0; i < kCircles; ++i) {
      for (const auto& contact : handles[i].Contacts()) {
        const int j = indexOf(contact.partner);
        if (i < j) found.emplace_back(i, j);
        if (i > j) found.emplace_back(j, i);
      }
    }
    std::sort(found.begin(), found.end());
    // Each pair is in both partners' lists.
    const bool twice = found.size() == 2 * reference.size();
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (!twice || found != reference) ++mismatches;
    pairs += static_cast<int64_t>(reference.size());
    ++quant;
    state.ResumeTiming();
  }
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs) / quant);
  state.counters["mismatches"] = benchmark::Counter(static_cast<double>(mismatches));
  for (auto& handle : handles) handle.Unregister();
}
BENCHMARK(BM_SpatialStorage)->Arg(100)->Arg(10)->Iterations(kQuants)->Unit(benchmark::kMicrosecond);

void BM_UniformGridReference(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  eWorld world;
  eUniformGrid grid;
  std::vector<std::pair<int, int>> reference;
  int quant = 0;
  int64_t pairs = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCircles; ++i) {
      if (world.Moves(i, quant, percent)) world.Step(i);
    }
    grid.Find(world.circles, reference);
    pairs += static_cast<int64_t>(reference.size());
    ++quant;
  }
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs) / quant);
}
BENCHMARK(BM_UniformGridReference)->Arg(100)->Arg(10)->Iterations(kQuants)->Unit(benchmark::kMicrosecond);

void BM_Insert(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  eWorld world(count);
  int64_t candidates = 0;
  int64_t touching = 0;
  for (auto _ : state) {
    state.PauseTiming();
    eSpatialStorage storage;
    storage.Init(Box3(Vec3(0, 0, 0), Vec3(kMap, kMap, 0)));
    std::vector<eSpatialStorage::eHandle> handles(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      handles[i].Init(&storage, &world.circles[i], 1, 1);
      handles[i].SetEventFlags(eSpatialStorage::eHandle::kWantsBegin | eSpatialStorage::eHandle::kKeepsContacts);
    }
    state.ResumeTiming();
    for (auto& handle : handles) (void)handle.Register(-1);
    state.PauseTiming();
    // The pairs among the circles: the anchors pair with none of them.
    candidates = 0;
    for (int i = 0; i < count; ++i) {
      const int32_t id = handles[i].GetId();
      for (int32_t anchor = 0; anchor < eSpatialStorage::kAnchorColumns * eSpatialStorage::kAnchorRows; ++anchor) {
        candidates -= storage.HasPair(id, anchor);
      }
    }
    candidates += static_cast<int64_t>(storage.PairCount());
    storage.Update();
    touching = 0;
    for (const auto& handle : handles) touching += static_cast<int64_t>(handle.Contacts().size());
    touching /= 2;
    storage.Clear();
    state.ResumeTiming();
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(candidates));
  state.counters["touching"] = benchmark::Counter(static_cast<double>(touching));
}
BENCHMARK(BM_Insert)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_HAVE_BULLET

void BM_BulletInsert(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  eWorld world(count);
  int64_t candidates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    btDbvtBroadphase broadphase;
    std::vector<btBroadphaseProxy*> proxies;
    proxies.reserve(static_cast<size_t>(count));
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      const eBoundingCircle2& c = world.circles[static_cast<size_t>(i)];
      const btVector3 min(c.centre.x - c.radius, c.centre.y - c.radius, -1.0f);
      const btVector3 max(c.centre.x + c.radius, c.centre.y + c.radius, 1.0f);
      proxies.push_back(broadphase.createProxy(min, max, 0, nullptr, 1, 1, nullptr));
    }
    state.PauseTiming();
    candidates = broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    for (btBroadphaseProxy* proxy : proxies) broadphase.destroyProxy(proxy, nullptr);
    state.ResumeTiming();
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(candidates));
}
BENCHMARK(BM_BulletInsert)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
