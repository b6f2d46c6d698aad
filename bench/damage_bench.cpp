// A blast wave among 200 hit volumes (100 two-volume entities strewn within
// its reach, their volumes of random thickness), beside a plain loop that
// casts the same rays against the same volumes' boxes and sums the same
// shares: the profile's strength less what the volumes before it absorbed
// (the armour's blast test takes at most a quarter of its thickness in
// blast-wave units, all of a weaker share). Before timing both must give
// every volume the same share (within 0.1 %); each side reports the targets
// and the rays that met a volume.
//
// The shielding walk intersects every ray with every volume, O(targets²) as
// the blast is specified, so the ratio is reported beside the count.
//
//   taskset -c 2 build/bench/damage_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "items/damage/blastwave.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "scene/scene_storage.h"
#include "side_by_side.h"

namespace {

constexpr int kEntities = 100;
constexpr float kR0 = 40.0f;
constexpr float kR1 = 400.0f;
constexpr float kEnergy = 20.0f;
const Vec3 kCentre(0.0f, 0.0f, 10.0f);

// One volume as the plain loop sees it: its world box and thickness.
struct eBox {
  Vec3 min;
  Vec3 max;
  Vec3 centre;
  float thickness = 0.0f;
  const Entity::eVolume* volume = nullptr;
};

tRef<eGameEntity> Parse(const std::string& text) {
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  tRef<eEntity> prototype;
  Entity::Raw::Parse(reader, prototype, "crate");
  reader.Close();
  return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(prototype.Get()));
}

struct eWorld {
  eWorld() {
    const Box3 map(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 200));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Core::GetQuantControl().SetTime(1000);
    desc.energy = kEnergy;
    desc.r0 = kR0;
    desc.r1 = kR1;
    std::mt19937 random(18165);
    std::uniform_real_distribution<float> radius(30.0f, kR1 - 30.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> thick(0.0f, 40.0f);
    for (int i = 0; i < kEntities; ++i) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "{game_entity {Skeleton {Bone \"root\"}}"
                    " {Volume \"low\" {Bone \"root\"} {Box 8 8 8} {Position 0 0 4} {Thickness %.3f}}"
                    " {Volume \"high\" {Bone \"root\"} {Box 6 6 6} {Position 0 0 11} {Thickness %.3f}}}",
                    static_cast<double>(thick(random)), static_cast<double>(thick(random)));
      prototypes.push_back(Parse(text));
      tRef<eResource> copy = prototypes.back()->Instance(eResource::CopyFlag);
      tRef<eGameEntity> entity(static_cast<eGameEntity*>(copy.Get()));
      entity->SetState(eEntity::StatePrototype, false);
      const float r = radius(random);
      const float a = turn(random);
      const Vec3 at(r * std::cos(a), r * std::sin(a), 0.0f);
      entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
      entity->NotifyTransform();
      entity->Refresh();
      for (Entity::eVolume* volume : entity->GetVolumeSet().Volumes()) {
        volume->Sync();
        const float half = volume->GetName().GetText() == std::string("low") ? 4.0f : 3.0f;
        const Vec3 c = volume->world.T;
        boxes.push_back({Vec3(c.x - half, c.y - half, c.z - half), Vec3(c.x + half, c.y + half, c.z + half), c,
                         volume->GetGeneric().sides[0].thickness, volume});
      }
      entities.push_back(entity);
    }
  }
  Damage::eEffectDescBlastwave desc;
  std::vector<tRef<eGameEntity>> prototypes;
  std::vector<tRef<eGameEntity>> entities;
  std::vector<eBox> boxes;
};

eWorld& World() {
  static eWorld world;
  return world;
}

// The blast's start: targets collected, rays cast, shares kept.
std::unique_ptr<Damage::eEffectBlastwave> Blast() {
  auto blast = std::make_unique<Damage::eEffectBlastwave>(World().desc);
  blast->position = kCentre;
  blast->Start();
  return blast;
}

// Where the ray enters the box (or leaves it, from inside); false: missed
// within the reach.
bool SlabDistance(const eBox& box, const Vec3& origin, const Vec3& unit, float& distance) {
  float entry = 0.0f;
  float exit = kR1;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {unit.x, unit.y, unit.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis) {
    if (o[axis] < lo[axis] || o[axis] > hi[axis]) inside = false;
    if (std::fabs(d[axis]) < 1e-7f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - o[axis]) / d[axis];
    float t1 = (hi[axis] - o[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    entry = std::max(entry, t0);
    exit = std::min(exit, t1);
    if (entry > exit) return false;
  }
  distance = inside ? exit : entry;
  return true;
}

float Profile(float distance) {
  if (distance < kR0) return kEnergy;
  if (distance > kR1) return 0.0f;
  return kEnergy * (distance - kR1) / (kR0 - kR1);
}

// The plain loop: the same rays and shares over the boxes; the rays that met
// a volume.
int PlainShares(std::vector<float>& shares) {
  const std::vector<eBox>& boxes = World().boxes;
  shares.assign(boxes.size(), 0.0f);
  std::vector<std::pair<float, size_t>> hits;
  int rays = 0;
  for (size_t t = boxes.size(); t-- > 0;) {
    Vec3 to;
    boxes[t].centre.Minus(to, kCentre);
    const float length = std::sqrt(DotProduct(to, to));
    const Vec3 unit(to.x / length, to.y / length, to.z / length);
    hits.clear();
    for (size_t i = boxes.size(); i-- > 0;) {
      float distance = 0.0f;
      if (SlabDistance(boxes[i], kCentre, unit, distance)) hits.emplace_back(distance, i);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rays += !hits.empty();
    float absorbed = 0.0f;
    for (const auto& [distance, i] : hits) {
      const float share = Profile(distance) - absorbed;
      if (share <= 0.0f) break;
      shares[i] = std::max(shares[i], share);
      absorbed += std::min(share, boxes[i].thickness / 4.0f);
    }
  }
  return rays;
}

// Whether both give every volume the same share; the targets.
bool SameShares(std::string& why, int& targets) {
  const std::unique_ptr<Damage::eEffectBlastwave> blast = Blast();
  std::vector<float> plain;
  (void)PlainShares(plain);
  targets = static_cast<int>(blast->GetTargets().size());
  if (blast->GetTargets().size() != plain.size()) {
    why = "the blast found " + std::to_string(targets) + " targets of " + std::to_string(plain.size());
    return false;
  }
  // The blast lists its targets in the order the scene's query finds them.
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto target = std::find_if(blast->GetTargets().begin(), blast->GetTargets().end(),
                                     [i](const Damage::eBlastTarget& t) { return t.volume == World().boxes[i].volume; });
    const float ours = target == blast->GetTargets().end() ? -1.0f : target->energy;
    if (std::fabs(ours - plain[i]) > 0.001f * std::max(1.0f, plain[i])) {
      why = "volume " + std::to_string(i) + ": the blast gives " + std::to_string(ours) + ", the plain loop " +
            std::to_string(plain[i]);
      return false;
    }
  }
  return true;
}

void Run(benchmark::State& state, bool ours) {
  int targets = 0;
  if (std::string why; !SameShares(why, targets)) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<float> shares;
  for (auto _ : state) {
    if (ours) {
      benchmark::DoNotOptimize(Blast());
    } else {
      benchmark::DoNotOptimize(PlainShares(shares));
    }
  }
  state.counters["targets"] = targets;
  state.counters["per_blast"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Blast(benchmark::State& state) { Run(state, true); }
void BM_PlainRays(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Blast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRays)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: the blast, with its scene query, volume traces, terrain check and
  // armour tests, takes at most four times the plain loop over the boxes.
  return Bench::RunSideBySide(argc, argv, {{"blast / plain rays (200 volumes)", "BM_Blast", "BM_PlainRays", 4.0}},
                              "per_blast");
}
