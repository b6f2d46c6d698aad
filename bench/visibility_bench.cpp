// The visibility grid at the size of a large map (512 x 512 cells over the
// benchmark heightmap's hills).
//
// Sight: 200 units each test 20 others through BeginCone, IsEntityInCone
// and EndCone, over the grid with 300 stamped occluders (houses and walls
// spread over the map). Beside it a plain ray march decides the same sights
// on a byte array of the same levels, with the same cell walk and the same
// float arithmetic, without the cone, the entities' volumes and the lifts.
// Before timing both must give the same answer for every pair.
//
// Stamps: 300 occluders of one village, overlapping each other, applied
// and then removed, each in a random order, beside re-building the levels of
// the whole grid from the ground and raising them by every occluder (what a
// grid without per-block undo would do for a change). Before timing both
// must leave the same levels, with the occluders in and with them out.
//
//   taskset -c 5 build/bench/visibility_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "core/tag.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/trace_volume_box.h"
#include "heightmap_world.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "perception/occluder.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"
#include "platform/counted_ref.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"

namespace {

// 359 terrain cells of 10 units: trunc(10 / 7 x 359) = 512 grid cells.
constexpr int kTerrainCells = 359;
constexpr int kUnits = 200;
constexpr int kTargets = 20;
constexpr int kOccluders = 300;
constexpr float kRange = 800.0f;
constexpr float kPi = 3.14159265358979f;

tRef<eGameEntity> Entity(const Vec3& at) {
  tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
  entity->SetState(eEntity::StatePrototype, false);
  entity->WorldMatrix().T = at;
  return entity;
}

void AddBox(eGameEntity& entity, const Vec3& size, const Vec3& centre, float yaw) {
  Entity::eVolume* volume = entity.GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("box")));
  volume->traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(size), kAdoptRef);
  volume->flags = Visibility::eOccluder::kOccludes | 0x0008;
  Mat34 placement = Mat34::Identity;
  Mat3::RotationZ(placement, yaw);
  placement.T = centre;
  volume->world = placement;
  if (!InvertMat34(volume->inverse, placement)) std::abort();
}

// Houses (sampled boxes) and walls (thin boxes) at random places of the
// square, standing on the ground.
std::vector<tRef<eGameEntity>> MakeOccluders(std::mt19937& random, float from, float to) {
  std::uniform_real_distribution<float> along(from, to);
  std::uniform_real_distribution<float> turn(0.0f, 2.0f * kPi);
  std::uniform_real_distribution<float> side(14.0f, 60.0f);
  std::uniform_real_distribution<float> high(20.0f, 80.0f);
  std::vector<tRef<eGameEntity>> entities;
  for (int i = 0; i < kOccluders; ++i) {
    const Vec3 at(along(random), along(random), 0.0f);
    const float ground = Scene::GetTerrainHeight(at);
    tRef<eGameEntity> entity = Entity(Vec3(at.x, at.y, ground));
    const float h = high(random);
    const Vec3 size = i % 3 == 0 ? Vec3(side(random) + 20.0f, 3.0f, h) : Vec3(side(random), side(random), h);
    AddBox(*entity, size, Vec3(at.x, at.y, ground + h * 0.5f), turn(random));
    entity->SetFlag(eGameEntity::FlagResting, true);
    if (!entity->CreateOccluder()) std::abort();
    entities.push_back(entity);
  }
  return entities;
}

// --- Sight ------------------------------------------------------------------------------------

struct eUnit {
  tRef<eGameEntity> entity;
  Visibility::eEye eye;
  Vec3 body;  // the body volume's centre, which the sight tests aim at
};

struct eSightWorld {
  std::vector<tRef<eGameEntity>> occluders;
  std::vector<eUnit> units;

  eSightWorld() {
    (void)Bench::OpenHeightmapWorld(kTerrainCells);
    Visibility::GetHeightmap().Build();
    if (Visibility::GetHeightmap().GetWidth() != 512 || Visibility::GetHeightmap().GetHeight() != 512) std::abort();
    std::mt19937 random(23u);
    const float side = static_cast<float>(kTerrainCells) * 10.0f;
    occluders = MakeOccluders(random, 100.0f, side - 100.0f);
    for (const tRef<eGameEntity>& entity : occluders) (void)entity->UpdateOccluder(true);
    // The units in the middle of the map, looking every way.
    std::uniform_real_distribution<float> along(side * 0.5f - 700.0f, side * 0.5f + 700.0f);
    std::uniform_real_distribution<float> turn(0.0f, 2.0f * kPi);
    for (int i = 0; i < kUnits; ++i) {
      const Vec3 at(along(random), along(random), 0.0f);
      const float ground = Scene::GetTerrainHeight(at);
      eUnit unit;
      unit.entity = Entity(Vec3(at.x, at.y, ground));
      unit.body = Vec3(at.x, at.y, ground + 14.0f);
      AddBox(*unit.entity, Vec3(8.0f, 6.0f, 28.0f), unit.body, 0.0f);
      const float heading = turn(random);
      unit.eye.position = Vec3(at.x, at.y, ground + 26.0f);
      unit.eye.direction = Vec3(std::cos(heading), std::sin(heading), 0.0f);
      unit.eye.hFov = 120.0f / 180.0f * kPi;
      unit.eye.vFov = 90.0f / 180.0f * kPi;
      units.push_back(unit);
    }
  }

  const eUnit& Target(int unit, int k) const { return units[static_cast<size_t>((unit + 1 + k) % kUnits)]; }

  // Every unit's sights; the answers in order.
  void Quant(std::vector<uint8_t>& seen) {
    seen.clear();
    for (int i = 0; i < kUnits; ++i) {
      Visibility::BeginCone(units[static_cast<size_t>(i)].eye, kRange, nullptr);
      for (int k = 0; k < kTargets; ++k) seen.push_back(Visibility::IsEntityInCone(*Target(i, k).entity) ? 1 : 0);
      Visibility::EndCone(nullptr);
    }
  }
};

eSightWorld& SightWorld() {
  static auto* world = new eSightWorld();
  return *world;
}

// The same sights on a plain array of the grid's levels.
struct ePlainSight {
  std::vector<uint8_t> levels;
  int width = 0;
  int height = 0;
  float originX = 0.0f;
  float originY = 0.0f;
  float base = 0.0f;
  float scale = 1.0f;

  explicit ePlainSight(const eVisibilityHeightmap& grid)
      : levels(grid.GetLevels()),
        width(grid.GetWidth()),
        height(grid.GetHeight()),
        originX(grid.GetOriginX()),
        originY(grid.GetOriginY()),
        base(grid.GetBase()),
        scale(grid.GetScale()) {}

  int Cell(float v, float origin) const { return static_cast<int>((v + 3.5f - origin) / 7.0f); }
  float Level(float z) const { return (z - base) * scale; }

  bool Sees(const Visibility::eEye& eye, const Vec3& target) const {
    const int ex = Cell(eye.position.x, originX);
    const int ey = Cell(eye.position.y, originY);
    const int tx = Cell(target.x, originX);
    const int ty = Cell(target.y, originY);
    if (ex < 0 || ey < 0 || ex >= width || ey >= height || tx < 0 || ty < 0 || tx >= width || ty >= height) {
      return false;
    }
    const int dx = tx - ex;
    const int dy = ty - ey;
    const float r = kRange / 7.0f;
    if (static_cast<float>(dx * dx + dy * dy) >= r * r) return false;
    if (dx == 0 && dy == 0) return true;
    float a = std::atan2(eye.direction.y, eye.direction.x) - std::atan2(static_cast<float>(dy), static_cast<float>(dx));
    if (a > kPi) {
      a -= 2.0f * kPi;
    } else if (a < -kPi) {
      a += 2.0f * kPi;
    }
    if (!(std::fabs(a) < eye.hFov * 0.5f)) return false;
    // The march: one cell a step along the major axis, the minor one when
    // the error reaches the step count.
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    const int steps = std::max(ax, ay);
    const int minor = std::min(ax, ay);
    const bool alongX = ay < ax;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    const float start = Level(eye.position.z);
    const float end = Level(target.z) + 1.0f;
    int x = ex;
    int y = ey;
    int error = 0;
    for (int step = 1; step <= steps; ++step) {
      if (alongX) {
        x += sx;
      } else {
        y += sy;
      }
      error += minor;
      if (error >= steps) {
        error -= steps;
        if (alongX) {
          y += sy;
        } else {
          x += sx;
        }
      }
      const float line = start + (end - start) * static_cast<float>(step) / static_cast<float>(steps);
      if (step == 1) {
        // The lower edge of the vertical field of view over the first cell.
        const float px = originX + 7.0f * static_cast<float>(x) - (originX + 7.0f * static_cast<float>(ex));
        const float py = originY + 7.0f * static_cast<float>(y) - (originY + 7.0f * static_cast<float>(ey));
        const float dSq = px * px + py * py;
        const float d = dSq <= 1e-10f ? 0.0f : std::sqrt(dSq);
        const float elevation = kPi / 2.0f - std::acos(std::clamp(eye.direction.z, -1.0f, 1.0f));
        const float low = std::clamp(elevation - eye.vFov / 2.0f, -1.5707864f, 1.5707864f);
        if (line <= Level(eye.position.z + std::tan(low) * d)) return false;
      }
      if (line <= static_cast<float>(levels[static_cast<size_t>(y * width + x)])) return false;
    }
    return true;
  }

  void Quant(const eSightWorld& world, std::vector<uint8_t>& seen) const {
    seen.clear();
    for (int i = 0; i < kUnits; ++i) {
      for (int k = 0; k < kTargets; ++k) {
        seen.push_back(Sees(world.units[static_cast<size_t>(i)].eye, world.Target(i, k).body) ? 1 : 0);
      }
    }
  }
};

void CheckSight() {
  eSightWorld& world = SightWorld();
  const ePlainSight plain(Visibility::GetHeightmap());
  std::vector<uint8_t> ours;
  std::vector<uint8_t> theirs;
  world.Quant(ours);
  plain.Quant(world, theirs);
  if (ours != theirs) std::abort();
  // Both answers occur, and the occluders hide some of the pairs in range.
  const long seen = std::count(ours.begin(), ours.end(), 1);
  if (seen == 0 || seen == static_cast<long>(ours.size())) std::abort();
}

void BM_ConeSightTests(benchmark::State& state) {
  static const bool checked = (CheckSight(), true);
  (void)checked;
  eSightWorld& world = SightWorld();
  std::vector<uint8_t> seen;
  for (auto _ : state) {
    world.Quant(seen);
    benchmark::DoNotOptimize(seen.data());
  }
  state.counters["seen"] = static_cast<double>(std::count(seen.begin(), seen.end(), 1));
}

void BM_PlainRayMarch(benchmark::State& state) {
  static const bool checked = (CheckSight(), true);
  (void)checked;
  eSightWorld& world = SightWorld();
  static auto* plain = new ePlainSight(Visibility::GetHeightmap());
  std::vector<uint8_t> seen;
  for (auto _ : state) {
    plain->Quant(world, seen);
    benchmark::DoNotOptimize(seen.data());
  }
  state.counters["seen"] = static_cast<double>(std::count(seen.begin(), seen.end(), 1));
}

// --- Stamps -----------------------------------------------------------------------------------

struct eStampWorld {
  std::vector<tRef<eGameEntity>> village;
  std::vector<Visibility::eOccluder*> occluders;
  std::mt19937 random{31u};

  eStampWorld() {
    eSightWorld& sight = SightWorld();  // the same ground and grid, its occluders in
    (void)sight;
    const float side = static_cast<float>(kTerrainCells) * 10.0f;
    // 300 occluders in a square of 600 units: each overlaps several.
    std::mt19937 place(37u);
    village = MakeOccluders(place, side * 0.25f, side * 0.25f + 600.0f);
    for (const tRef<eGameEntity>& entity : village) {
      Visibility::eOccluder* occluder = entity->GetOccluder();
      occluder->Build(*entity);
      occluders.push_back(occluder);
    }
  }

  // Applies every occluder and removes them again, each in a fresh order.
  void Cycle() {
    std::shuffle(occluders.begin(), occluders.end(), random);
    for (Visibility::eOccluder* occluder : occluders) occluder->Apply();
    std::shuffle(occluders.begin(), occluders.end(), random);
    for (Visibility::eOccluder* occluder : occluders) occluder->Remove();
  }
};

eStampWorld& StampWorld() {
  static auto* world = new eStampWorld();
  return *world;
}

// The levels of the whole grid from the ground, then raised by the
// occluders' cells.
void RebuildLevels(std::vector<uint8_t>& levels, const std::vector<Visibility::eOccluder*>& occluders) {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  const eHeightmap& terrain = *Scene::GetCurrentTerritory()->GetHeightmap();
  const int width = grid.GetWidth();
  const int height = grid.GetHeight();
  levels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const Vec3 sample(grid.GetOriginX() + 7.0f * static_cast<float>(i), grid.GetOriginY() + 7.0f * static_cast<float>(j),
                        0.0f);
      const float level = grid.ToLevel(terrain.GetHeight(sample, 0));
      levels[static_cast<size_t>(j * width + i)] =
          !(level > 0.0f) ? 0 : level >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(level));
    }
  }
  for (const Visibility::eOccluder* occluder : occluders) {
    for (const Visibility::ePatchCell& cell : occluder->cells) {
      uint8_t& level = levels[static_cast<size_t>(cell.y * width + cell.x)];
      level = std::max(level, cell.level);
    }
  }
}

void CheckStamps() {
  eStampWorld& world = StampWorld();
  std::vector<Visibility::eOccluder*> all;
  for (const tRef<eGameEntity>& entity : SightWorld().occluders) all.push_back(entity->GetOccluder());
  std::vector<uint8_t> without;
  RebuildLevels(without, all);
  if (Visibility::GetHeightmap().GetLevels() != without) std::abort();
  std::shuffle(world.occluders.begin(), world.occluders.end(), world.random);
  for (Visibility::eOccluder* occluder : world.occluders) occluder->Apply();
  for (Visibility::eOccluder* occluder : world.occluders) all.push_back(occluder);
  std::vector<uint8_t> with;
  RebuildLevels(with, all);
  if (Visibility::GetHeightmap().GetLevels() != with) std::abort();
  std::shuffle(world.occluders.begin(), world.occluders.end(), world.random);
  for (Visibility::eOccluder* occluder : world.occluders) occluder->Remove();
  if (Visibility::GetHeightmap().GetLevels() != without) std::abort();
  // The village's patches overlap.
  if (with == without) std::abort();
}

void BM_ApplyAndRemoveInRandomOrder(benchmark::State& state) {
  static const bool checked = (CheckStamps(), true);
  (void)checked;
  eStampWorld& world = StampWorld();
  for (auto _ : state) world.Cycle();
}

void BM_RebuildLevelsFromScratch(benchmark::State& state) {
  static const bool checked = (CheckStamps(), true);
  (void)checked;
  eStampWorld& world = StampWorld();
  std::vector<Visibility::eOccluder*> all;
  for (const tRef<eGameEntity>& entity : SightWorld().occluders) all.push_back(entity->GetOccluder());
  for (Visibility::eOccluder* occluder : world.occluders) all.push_back(occluder);
  std::vector<uint8_t> levels;
  for (auto _ : state) {
    RebuildLevels(levels, all);
    benchmark::DoNotOptimize(levels.data());
  }
}

BENCHMARK(BM_ConeSightTests)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRayMarch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyAndRemoveInRandomOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildLevelsFromScratch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goals: 4,000 sight tests through the cone at most twice the plain march;
  // 300 occluders in and out again in random order at most one rebuild of
  // the levels.
  return Bench::RunSideBySide(
      argc, argv,
      {{"cone sight tests / plain ray march, 200 units x 20 targets", "BM_ConeSightTests", "BM_PlainRayMarch", 2.0},
       {"apply + remove 300 occluders / rebuild the levels", "BM_ApplyAndRemoveInRandomOrder",
        "BM_RebuildLevelsFromScratch", 1.0}});
}
