// Bullets in flight over a 256 x 256 heightmap of rolling hills
// (bench/map_files.h): 1,000 shells launched from random points in random
// directions, each advanced by one 100 ms quant with its segment traced
// through the scene, beside a plain loop that integrates the same arcs over
// the same quant without tracing. Before timing, every bullet that flew on
// must stand where the plain loop puts its arc (within 0.01 units). The
// ratio is reported without a goal: the traces are the work.
//
//   taskset -c 2 build/bench/bullets_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "geometry/spatial_storage.h"
#include "heightmap_world.h"
#include "io/buffer_stream.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_weapon.h"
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
constexpr int kBullets = 1000;
constexpr float kSide = kCells * 10.0f;
constexpr float kQuant = 100.0f;

using Bench::eArc;

struct eWorld {
  eWorld() {
    bytes = Bench::OpenHeightmapWorld(kCells);
    Core::GetQuantControl().SetQuantStep(static_cast<int32_t>(kQuant));
    shell = tRef<eStuffBullet>(new eStuffBullet(), kAdoptRef);
    gun = tRef<eStuffWeaponBullet>(new eStuffWeaponBullet(), kAdoptRef);
    gun->OnCreate();
    arcs = Bench::RandomArcs(kBullets, kCells, 18161, 0.1f, 0.4f);
  }
  std::string bytes;
  std::vector<eArc> arcs;
  tRef<eStuffBullet> shell;
  tRef<eStuffWeaponBullet> gun;
};

eWorld& World() {
  static eWorld world;
  return world;
}

void Launch() {
  Actor::Bullets::Clear();
  for (const eArc& arc : World().arcs) {
    Actor::eBullet* bullet = Actor::Bullets::New(nullptr, World().shell.Get());
    bullet->SetWeapon(World().gun.Get());
    bullet->Launch(arc.start, arc.velocity, 1.0f);
  }
}

// The plain loop: the arc's point and velocity after one quant, and whether
// it is still inside the area.
int Integrate(std::vector<Vec3>& points) {
  int inside = 0;
  points.clear();
  for (const eArc& arc : World().arcs) {
    const float g = Actor::eBullet::kGravity;
    Vec3 p(arc.start.x + arc.velocity.x * kQuant, arc.start.y + arc.velocity.y * kQuant,
           arc.start.z + arc.velocity.z * kQuant - kQuant * kQuant * g * 0.5f);
    const Vec3 v(arc.velocity.x, arc.velocity.y, arc.velocity.z - kQuant * g);
    benchmark::DoNotOptimize(v);
    inside += p.x >= 0 && p.x <= kSide && p.y >= 0 && p.y <= kSide;
    points.push_back(p);
  }
  return inside;
}

bool SameArcs(std::string& why, int& flying) {
  Launch();
  Actor::Bullets::Update();
  std::vector<Vec3> points;
  (void)Integrate(points);
  flying = static_cast<int>(Actor::Bullets::Active().size());
  for (const Actor::eBullet* bullet : Actor::Bullets::Active()) {
    // The bullets keep their launch order.
    const Vec3& start = bullet->GetStart();
    for (size_t i = 0; i < World().arcs.size(); ++i) {
      const Vec3& s = World().arcs[i].start;
      if (s.x != start.x || s.y != start.y || s.z != start.z) continue;
      const Vec3& p = bullet->GetPosition();
      if (std::hypot(std::hypot(p.x - points[i].x, p.y - points[i].y), p.z - points[i].z) > 0.01f) {
        why = "bullet " + std::to_string(i) + " left its arc";
        return false;
      }
    }
  }
  Actor::Bullets::Clear();
  return flying > 0;
}

void BM_BulletsQuant(benchmark::State& state) {
  std::string why;
  int flying = 0;
  if (!SameArcs(why, flying)) {
    state.SkipWithError(why.empty() ? "no bullet flew" : why.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Launch();
    state.ResumeTiming();
    Actor::Bullets::Update();
  }
  Actor::Bullets::Clear();
  state.counters["flying"] = flying;
  state.counters["per_bullet"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBullets,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainArcs(benchmark::State& state) {
  std::vector<Vec3> points;
  points.reserve(kBullets);
  int inside = 0;
  for (auto _ : state) inside = Integrate(points);
  state.counters["flying"] = inside;
  state.counters["per_bullet"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBullets,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BulletsQuant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArcs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // No goal: the bullets trace their segments, the plain loop does not.
  return Bench::RunSideBySide(argc, argv, {{"bullets' quant / plain arcs", "BM_BulletsQuant", "BM_PlainArcs", 0.0}},
                              "per_bullet");
}
