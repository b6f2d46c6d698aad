// A fog-of-war update in full mode: 200 units of the current player spread
// over a map of 4 km a side (80,000 world units: a fog grid of 1,333 x 1,333
// cells of 60 units), each with two visors on bones of its skeleton, a
// 120-degree plain cone of 40 m ahead and a curved 60-degree one of 25 m
// behind. Our side is the manager's update: the unit sectors made again from
// the pools, then the grid rasterised by walking each sector's box. Beside
// it a plain loop does the same work on plain arrays: it reads the same
// visors into an array of cones and then tests every fog cell against every
// cone, at the sample point that cone's box walk would give the cell. Before
// timing both must give the same grid byte for byte. Each side reports its
// time per update; the goal is that the box walk never loses to the plain
// loop.
//
//   taskset -c 5 build/bench/fog_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "math/box2.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "perception/fog_manager.h"
#include "perception/sensor.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "platform/counted_ref.h"
#include "scene/id_registries.h"
#include "scene/players.h"
#include "side_by_side.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr int kUnits = 200;
constexpr float kSide = 80000.0f;
constexpr uint8_t kPlayer = 0;

constexpr const char* kBenchVisions = R"({visions
  {"ahead" {h_fov 120} {v_fov 90} {actor 40}}
  {"behind" {h_fov 60} {v_fov 90} {wide 2} {actor 25}}})";

tRef<eBone> Bone(const char* name, float heading) {
  tRef<eBone> bone(new eBone(), kAdoptRef);
  bone->SetTag(eTag(name));
  Mat34 local = Mat34::Identity;
  local.R0 = Vec3(std::cos(heading), std::sin(heading), 0.0f);
  local.R1 = Vec3(-std::sin(heading), std::cos(heading), 0.0f);
  local.T = Vec3(0.0f, 0.0f, 15.0f);
  bone->SetLocalMatrix(local);
  return bone;
}

struct eWorld {
  std::vector<tRef<eActor>> units;

  eWorld() {
    IoTests::eTextReader visions(kBenchVisions);
    visions->ExpectBlockStart();
    (void)visions->GetIdent();
    Actor::ReadVisions(*visions);
    visions->ExpectBlockEnd();
    visions->Close();
    Scene::SetCurrentPlayer(Scene::ePlayerId(kPlayer));
    Visibility::FogSimple().SetBool(false);
    Core::GetQuantControl().SetTime(1000);
    std::mt19937 random(29u);
    std::uniform_real_distribution<float> along(0.0f, kSide);
    std::uniform_real_distribution<float> turn(-std::numbers::pi_v<float>, std::numbers::pi_v<float>);
    for (int i = 0; i < kUnits; ++i) {
      tRef<eActor> unit(new eActor(), kAdoptRef);
      unit->SetState(eEntity::StatePrototype, false);
      const Vec3 at(along(random), along(random), 0.0f);
      unit->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
      unit->ChangePlayer(kPlayer);
      unit->SetActorState(eActor::StateOperatable, true);
      unit->SetTaggedFlag(eTag("select"), true);
      eSkeleton& skeleton = unit->GetOrCreateSkeleton();
      Mat34 world = Mat34::Identity;
      world.T = at;
      skeleton.SetLocalMatrix(world);
      const float heading = turn(random);
      Bone("head", heading)->AttachTo(&skeleton);
      Bone("rear", heading + std::numbers::pi_v<float>)->AttachTo(&skeleton);
      tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
      IoTests::eTextReader reader(R"({visor "eyes" {bone "head"} {vision "ahead"}}
                                     {visor "back" {bone "rear"} {vision "behind"}})");
      sensor->Load(*reader);
      reader->Close();
      unit->SetSensor(sensor);
      sensor->Attach(unit.Get());
      unit->SetMid(static_cast<uint16_t>(100 + i));
      Scene::RegisterActor(unit.Get(), true);
      units.push_back(unit);
    }
    Visibility::GetFogManager().Init(Box2(Vec2(0.0f, 0.0f), Vec2(kSide, kSide)));
  }
};

eWorld& World() {
  static auto* world = new eWorld();
  return *world;
}

// The same update on plain arrays.
struct ePlain {
  struct eCone {
    float x, y, radius, rangeSq, heading, halfFov, power, curve;
    float x0, y0, x1, y1;  // the box, clipped to the map
    int32_t nx, ny;
  };
  std::vector<eCone> cones;
  std::vector<uint8_t> grid;
  std::vector<int> rowCounts;
  std::vector<float> rowSamples;
  int32_t columns = 0;
  int32_t rows = 0;
  float cellW = 0.0f;
  float cellH = 0.0f;
  Box2 box;

  ePlain() {
    const Visibility::eFogManager& fog = Visibility::GetFogManager();
    columns = fog.GetColumns();
    rows = fog.GetRows();
    cellW = fog.GetCellWidth();
    cellH = fog.GetCellHeight();
    box = fog.GetBox();
  }

  static bool Contains(const eCone& c, float px, float py) {
    const float dx = px - c.x;
    const float dy = py - c.y;
    if (dx * dx + dy * dy >= c.rangeSq) return false;
    if (c.power != 0.0f) {
      const float forward = dx * std::cos(c.heading) + dy * std::sin(c.heading);
      const float lateral = dx * std::sin(c.heading) - dy * std::cos(c.heading);
      return forward >= c.curve * std::pow(std::fabs(lateral), c.power);
    }
    constexpr float kPi = std::numbers::pi_v<float>;
    float angle = c.heading - std::atan2(dy, dx);
    if (angle > kPi) {
      angle -= 2.0f * kPi;
    } else if (angle < -kPi) {
      angle += 2.0f * kPi;
    }
    return std::fabs(angle) < c.halfFov;
  }

  void Box(eCone& c) const {
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    const Vec2 d(std::cos(c.heading), std::sin(c.heading));
    const Vec2 n(-d.y, d.x);
    const float b = c.halfFov >= kHalfPi ? c.radius : c.radius * std::sin(c.halfFov);
    float x0 = c.x, y0 = c.y, x1 = c.x, y1 = c.y;
    const auto grow = [&](float px, float py) {
      x0 = std::min(x0, px);
      y0 = std::min(y0, py);
      x1 = std::max(x1, px);
      y1 = std::max(y1, py);
    };
    const float fx = c.x + c.radius * d.x;
    const float fy = c.y + c.radius * d.y;
    grow(fx + b * n.x, fy + b * n.y);
    grow(fx - b * n.x, fy - b * n.y);
    grow(c.x + b * n.x, c.y + b * n.y);
    grow(c.x - b * n.x, c.y - b * n.y);
    if (c.halfFov > kHalfPi) {
      const float back = c.radius * std::sin(c.halfFov - kHalfPi);
      grow(c.x - back * d.x + b * n.x, c.y - back * d.y + b * n.y);
      grow(c.x - back * d.x - b * n.x, c.y - back * d.y - b * n.y);
    }
    c.x0 = std::max(x0, box.min.x);
    c.y0 = std::max(y0, box.min.y);
    c.x1 = std::min(x1, box.max.x);
    c.y1 = std::min(y1, box.max.y);
    c.nx = static_cast<int32_t>((c.x1 - c.x0) / cellW);
    c.ny = static_cast<int32_t>((c.y1 - c.y0) / cellH);
  }

  // The cones of every unit's active visors.
  void Gather(const eWorld& world) {
    cones.clear();
    for (const tRef<eActor>& unit : world.units) {
      const auto* sensor = Actor::AsSensor(unit->GetSensor());
      for (const std::unique_ptr<Actor::eVisor>& visor : sensor->GetVisors()) {
        if (!visor->IsActive()) continue;
        const Actor::eVision& vision = *visor->GetVision();
        eCone c{};
        const Vec3 at = visor->GetPosition();
        const Vec3 look = visor->GetDirection();
        c.x = at.x;
        c.y = at.y;
        c.radius = vision.range;
        c.rangeSq = c.radius * c.radius;
        c.halfFov = vision.hFov / 2.0f;
        c.heading = std::atan2(look.y, look.x);
        c.power = vision.hFov >= std::numbers::pi_v<float> ? 0.0f : static_cast<float>(vision.wide) * vision.power;
        c.curve = std::fabs(c.radius * std::cos(c.halfFov)) / std::pow(std::fabs(c.radius * std::sin(c.halfFov)), c.power);
        Box(c);
        cones.push_back(c);
      }
    }
  }

  // The samples of a cone's walk along one axis that fall in cell i
  // (sample k at top - k x cell lands in cell trunc((s - min) / cell - 0.5),
  // so cell 0 can take two), into `out`; how many.
  static int SamplesIn(float top, float min, float cell, int32_t count, int32_t i, float out[2]) {
    const float a = (top - min) / cell - 0.5f;
    const auto near = static_cast<int32_t>(std::floor(a - static_cast<float>(i)));
    int found = 0;
    for (int32_t k = std::max(near - 1, 0); k <= near + 2 && k < count; ++k) {
      const float s = top - static_cast<float>(k) * cell;
      if (static_cast<int32_t>((s - min) / cell - 0.5f) == i && found < 2) out[found++] = s;
    }
    return found;
  }

  // Every cell against every cone (a cone's samples of a row are found once
  // per row).
  void Rasterise() {
    grid.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 1);
    rowCounts.resize(cones.size());
    rowSamples.resize(cones.size() * 2);
    for (int32_t j = 0; j < rows; ++j) {
      for (size_t c = 0; c < cones.size(); ++c) {
        rowCounts[c] = SamplesIn(cones[c].y1, box.min.y, cellH, cones[c].ny, j, &rowSamples[2 * c]);
      }
      for (int32_t i = 0; i < columns; ++i) {
        uint8_t& cell = grid[static_cast<size_t>(j) * static_cast<size_t>(columns) + static_cast<size_t>(i)];
        for (size_t c = 0; c < cones.size() && cell != 0; ++c) {
          if (rowCounts[c] == 0) continue;
          float xs[2];
          const int columnCount = SamplesIn(cones[c].x1, box.min.x, cellW, cones[c].nx, i, xs);
          for (int a = 0; a < columnCount && cell != 0; ++a) {
            for (int b = 0; b < rowCounts[c]; ++b) {
              if (Contains(cones[c], xs[a], rowSamples[2 * c + static_cast<size_t>(b)])) {
                cell = 0;
                break;
              }
            }
          }
        }
      }
    }
  }

  void Update(const eWorld& world) {
    Gather(world);
    Rasterise();
  }
};

void Check() {
  eWorld& world = World();
  Visibility::eFogManager& fog = Visibility::GetFogManager();
  fog.Update();
  ePlain plain;
  plain.Update(world);
  const std::vector<uint8_t>& ours = fog.GetGrid();
  size_t seen = 0;
  size_t differ = 0;
  for (size_t c = 0; c < ours.size(); ++c) {
    seen += ours[c] == 0;
    differ += ours[c] != plain.grid[c];
  }
  if (plain.cones.size() != fog.GetSectors().size() || differ != 0 || seen == 0) {
    std::fprintf(stderr, "%zu sectors against %zu cones, %zu cells seen, %zu cells differ\n", fog.GetSectors().size(),
                 plain.cones.size(), seen, differ);
    std::abort();
  }
  std::fprintf(stderr, "checked: %zu cones, %zu of %zu cells seen, the grids agree\n", plain.cones.size(), seen,
               ours.size());
}

void BM_FogUpdate(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  Visibility::eFogManager& fog = Visibility::GetFogManager();
  for (auto _ : state) {
    fog.Update();
    benchmark::DoNotOptimize(fog.GetGrid().data());
  }
  state.counters["cells"] = static_cast<double>(fog.GetGrid().size());
}

void BM_PlainFogUpdate(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  static auto* plain = new ePlain();
  for (auto _ : state) {
    plain->Update(World());
    benchmark::DoNotOptimize(plain->grid.data());
  }
  state.counters["cells"] = static_cast<double>(plain->grid.size());
}

BENCHMARK(BM_FogUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFogUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"fog update / plain loop, 200 units with two visors on 4 km", "BM_FogUpdate", "BM_PlainFogUpdate", 1.0}});
}
