// Bullets in flight over a 256 x 256 heightmap of rolling hills
// (bench/map_files.h): 1,000 shells launched from random points in random
// directions, each advanced by one 100 ms quant with its segment traced
// through the scene, beside a plain loop that integrates the same arcs over
// the same quant without tracing. Before timing, every bullet that flew on
// must stand where the plain loop puts its arc (within 0.01 units). The
// ratio is reported without a goal: the traces are the work.
//
// Damage resolution per hit: a round striking an armoured volume square on,
// piercing it (and using the plate up), its entity's "bullet_hit" running
// three actions; beside a plain function that does the same arithmetic (the
// three actions as calls through a table, the obliquity, the damage curve,
// the energies, the armour's pierce test, the damage factor) with the same
// numbers. Before timing both must leave the same damage factor and count
// the same actions. Goal: at most 5x the plain function.
//
//   taskset -c 2 build/bench/bullets_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "interaction/action.h"
#include "interaction/rules.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/damage/damage_value.h"
#include "items/weapons/ballistics.h"
#include "scene/terrain/line_trace.h"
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
#include "temp_folder.h"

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

// --- Damage resolution per hit ---------------------------------------------------------

// The action the hit's handler runs three times: one count each.
int g_tally = 0;

class eTally : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo&) override { ++g_tally; }
};

const Interaction::tActionRegistrar<eTally> g_tallyAction("tally");

void WriteGameFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

constexpr float kPlate = 10.0f;
constexpr float kDamage = 100.0f;
constexpr float kAimRange = 1000.0f;

struct eHitWorld {
  eHitWorld() {
    // The tank stands in the flight benchmark's world (its storages).
    (void)World();
    // The interaction tables come from a game folder of the run's own.
    Bench::EnterTempFolder("kestrand-bullets-bench");
    WriteGameFile("resource/set/interaction_entity/entity.set",
                  R"({entities {"" {on bullet_hit {tally} {tally} {tally}}}})");
    WriteGameFile("resource/set/interaction_terrain/effects.set", "{effects}");
    WriteGameFile("resource/set/interaction_terrain/terrains.set", R"({terrains {"grass" {pp "ground"}}})");
    WriteGameFile("resource/set/interaction_terrain/textures.set", "{textures}");
    IO::MountResources("", -1);
    Interaction::Init();
    char text[256];
    std::snprintf(text, sizeof text,
                  "{game_entity {Skeleton {Bone \"root\"}} {Volume \"hull\" {Bone \"root\"} {Box 4 4 2}"
                  " {Position 0 0 1} {Thickness %g}}}",
                  static_cast<double>(kPlate));
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLReader reader(stream);
    tRef<eEntity> parsed;
    Entity::Raw::Parse(reader, parsed, "tank");
    reader.Close();
    prototype = tRef<eGameEntity>(dynamic_cast<eGameEntity*>(parsed.Get()));
    tRef<eResource> instance = prototype->Instance(eResource::CopyFlag);
    tank = tRef<eGameEntity>(static_cast<eGameEntity*>(instance.Get()));
    tank->SetState(eEntity::StatePrototype, false);
    const Vec3 at(1100.0f, 1000.0f, 0.0f);
    tank->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    tank->NotifyTransform();
    tank->Refresh();
    (void)Interaction::ChooseEntityType(tank.Get());
    params = tRef<Actor::eBullet::eParams>(new Actor::eBullet::eParams, kAdoptRef);
    params->aimRange = kAimRange;
    params->projectileDamage = kDamage;
    curve.curve.Add(0.0f, 1.0f);
    curve.curve.Add(2.0f, 0.5f);
    params->curve = &curve;
    bullet = std::make_unique<Actor::eBullet>(nullptr, nullptr);
    bullet->SetParams(params);
    bullet->Launch(Vec3(1000.0f, 1000.0f, 1.0f), Vec3(10.0f, 0.0f, 0.0f), 0.0f);
    bullet->SetDistance(500.0f);
    for (Entity::eVolume* volume : tank->GetVolumeSet().Volumes()) hit.volume = volume;
    hit.kind = Scene::eTraceHit::kEntityVolume;
    hit.distance = 98.0f;
    hit.point = Vec3(1098.0f, 1000.0f, 1.0f);
    hit.entity = tank.Get();
    // The face the segment's trace found there travels with the hit.
    std::vector<eVolumeHit> faces;
    (void)hit.volume->Trace(bullet->GetPosition(), Vec3(1.0f, 0.0f, 0.0f), faces, true);
    for (const eVolumeHit& one : faces) {
      if (one.distance == hit.distance) face = one;
    }
  }
  tRef<eGameEntity> prototype;
  tRef<eGameEntity> tank;
  tRef<Actor::eBullet::eParams> params;
  Actor::Weapon::eDamageCurve curve;
  std::unique_ptr<Actor::eBullet> bullet;
  Scene::eTraceHit hit;
  eVolumeHit face;
  std::vector<eGameEntity*> hitEntities;
};

eHitWorld& HitWorld() {
  static eHitWorld world;
  return world;
}

// One hit through the bullet's resolution; the damage factor it leaves.
float ResolveOnce() {
  eHitWorld& world = HitWorld();
  world.bullet->SetDamageFactor(1.0f);
  world.hitEntities.clear();
  (void)Actor::Bullets::ResolveHit(*world.bullet, world.hit, world.face, Vec3(1.0f, 0.0f, 0.0f),
                                  world.hitEntities);
  return world.bullet->GetDamageFactor();
}

// The plain side: the same numbers worked out by hand.
struct ePlainHit {
  void (*actions[3])(int&) = {[](int& n) { ++n; }, [](int& n) { ++n; }, [](int& n) { ++n; }};
  Vec3 normal{-1.0f, 0.0f, 0.0f};
  Vec3 direction{1.0f, 0.0f, 0.0f};
  float flown = 500.0f;
};

float PlainHit(const ePlainHit& plain, int& tally) {
  for (auto* action : plain.actions) action(tally);
  const float c = std::min(std::fabs(DotProduct(plain.normal, plain.direction)), 1.0f);
  const float theta = std::acos(c);
  const float k = theta > 0.0f ? (theta < 1.5707964f ? 1.0f + 0.20000005f * theta / 1.5707964f : 1.2f) : 1.0f;
  // The curve (0, 1) - (2, 0.5) at the flown share of the aim range.
  const float x = plain.flown / kAimRange;
  const float f = 1.0f - 0.25f * x;
  const float d = std::min(kDamage * 1.0f * f, 1e38f) / k;
  const float energy = Damage::eValue(Damage::eValue::kProjective, d).Get(Damage::eValue::kEnergy);
  // The armour: engaged above 5 % of the plate, pierced at the plate's
  // strength, which it then absorbs.
  const float e = std::max(kPlate, 0.001f);
  float p = d;
  if (e * 0.05f >= p) return 1.0f;
  p = p >= e ? e : p;
  return energy > 0.0f ? std::clamp(1.0f - p / energy, 0.0f, 1.0f) : 1.0f;
}

bool SameHit(std::string& why) {
  g_tally = 0;
  const float ours = ResolveOnce();
  int tally = 0;
  const float plain = PlainHit(ePlainHit{}, tally);
  if (g_tally != 3 || tally != 3) {
    why = "the handler ran " + std::to_string(g_tally) + " actions";
    return false;
  }
  if (std::fabs(ours - plain) > 1e-6f || !(ours < 1.0f)) {
    why = "damage factors differ: " + std::to_string(ours) + " vs " + std::to_string(plain);
    return false;
  }
  return true;
}

void BM_ResolveHit(benchmark::State& state) {
  std::string why;
  if (!SameHit(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ResolveOnce());
  // The table's figure: one hit is one bullet's work.
  state.counters["per_bullet"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainHit(benchmark::State& state) {
  const ePlainHit plain;
  int tally = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainHit(plain, tally));
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(tally);
  state.counters["per_bullet"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ResolveHit)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainHit)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  // No goal for the quant: the bullets trace their segments, the plain loop
  // does not. A hit may cost at most five times the plain arithmetic.
  return Bench::RunSideBySide(argc, argv,
                              {{"bullets' quant / plain arcs", "BM_BulletsQuant", "BM_PlainArcs", 0.0},
                               {"damage resolution per hit / plain", "BM_ResolveHit", "BM_PlainHit", 5.0}},
                              "per_bullet");
}
