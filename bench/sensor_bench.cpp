// 500 sensors looking at 500 enemy units spread over the benchmark
// heightmap (360 terrain cells of 10 units, a visibility grid of about 512 x
// 512 cells of 7 units). Each sensor's owner has one visor on a head bone
// with a 120-degree field and a range of 20 m against actors; every unit
// shows one sight volume 10 units above its ground. A quant advances the
// game time by 60 ms and lets every sensor look once (the schedule, which
// spreads the looks over quants, only decides how many looks a quant
// holds): the scan box, the spatial storage's box query, sorting the units,
// the range and cone tests on the grid, and the walk over the memory lists.
// Beside it a plain loop does the same range, cone and grid tests for every
// sensor over a plain array of the units and keeps what it saw in plain
// per-sensor arrays. Before timing both run 100 quants and must agree, look
// by look, on which units each sensor sees. Each side reports its time per
// look.
//
//   taskset -c 5 build/bench/sensor_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "heightmap_world.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "perception/sensor.h"
#include "perception/sensor_entry.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "platform/counted_ref.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr int kSensors = 500;
constexpr int kUnits = 500;
constexpr int kCells = 360;
constexpr int32_t kQuantMs = 60;
constexpr int kCheckQuants = 100;
constexpr uint8_t kOwnPlayer = 0;
constexpr uint8_t kEnemyPlayer = 1;

using eEntry = Actor::Sensor::eMemoryEntry;

tRef<eActor> NewActor(const Vec3& at, uint8_t player) {
  tRef<eActor> actor(new eActor(), kAdoptRef);
  actor->SetState(eEntity::StatePrototype, false);
  actor->SetState(eEntity::StateShown, true);
  actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  actor->ChangePlayer(player);
  actor->SetActorState(eActor::StateOperatable, true);
  return actor;
}

Vec3 OnGround(float x, float y) {
  const Vec3 at(x, y, 0.0f);
  return Vec3(x, y, Scene::GetCurrentTerritory()->GetHeightmap()->GetHeight(at, 0));
}

struct eWorld {
  std::vector<tRef<eActor>> owners;
  std::vector<tRef<eActor>> units;
  std::vector<tRef<Actor::eSensor>> sensors;
  struct eZone {
    eBoundingCircle2 circle;
    Entity::eZoneHandle handle;
    ~eZone() { handle.Destroy(); }
  };
  std::vector<std::unique_ptr<eZone>> zones;

  eWorld() {
    (void)Bench::OpenHeightmapWorld(kCells);
    Visibility::GetHeightmap().Build();
    Scene::Players().Cell(kOwnPlayer, kEnemyPlayer) = Scene::RelationEnemy;
    Scene::Players().Cell(kEnemyPlayer, kOwnPlayer) = Scene::RelationEnemy;
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Core::GetQuantControl().SetTime(1000);
    const float side = static_cast<float>(kCells) * 10.0f;
    std::mt19937 random(23u);
    std::uniform_real_distribution<float> along(100.0f, side - 100.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    for (int i = 0; i < kUnits; ++i) {
      tRef<eActor> unit = NewActor(OnGround(along(random), along(random)), kEnemyPlayer);
      Entity::eVolume* body = unit->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("body")));
      body->flags = Entity::eVolume::kVisible;
      body->world.T = Vec3(unit->GetPosition().x, unit->GetPosition().y, unit->GetPosition().z + 10.0f);
      auto zone = std::make_unique<eZone>();
      zone->circle = eBoundingCircle2(Vec2(unit->GetPosition().x, unit->GetPosition().y), 10.0f);
      zone->handle.owner = unit.Get();
      zone->handle.Init(&Scene::GetSpatialStorage(0), &zone->circle, eGameEntityZone::MaskBody, 0);
      zone->handle.Register(-1);
      zones.push_back(std::move(zone));
      units.push_back(unit);
    }
    for (int i = 0; i < kSensors; ++i) {
      tRef<eActor> owner = NewActor(OnGround(along(random), along(random)), kOwnPlayer);
      eSkeleton& skeleton = owner->GetOrCreateSkeleton();
      tRef<eBone> head(new eBone(), kAdoptRef);
      head->SetTag(eTag("head"));
      const float angle = turn(random);
      Mat34 local = Mat34::Identity;
      local.R0 = Vec3(std::cos(angle), std::sin(angle), 0.0f);
      local.R1 = Vec3(-std::sin(angle), std::cos(angle), 0.0f);
      local.T = Vec3(0.0f, 0.0f, 15.0f);
      head->SetLocalMatrix(local);
      head->AttachTo(&skeleton);
      Mat34 world = Mat34::Identity;
      world.T = owner->GetPosition();
      skeleton.SetLocalMatrix(world);
      tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
      IoTests::eTextReader reader(R"({visor "eyes" {bone "head"} {vision {h_fov 120} {v_fov 90} {actor 20}}})");
      sensor->Load(*reader);
      reader->Close();
      owner->SetSensor(sensor);
      sensor->Attach(owner.Get());
      owners.push_back(owner);
      sensors.push_back(sensor);
    }
  }

  void Quant() {
    Core::GetQuantControl().SetTime(Core::GetTime() + kQuantMs);
    for (const tRef<Actor::eSensor>& sensor : sensors) sensor->Look();
  }

  // The units sensor i sees now, in the unit array's order.
  std::vector<int> Seen(int i) const {
    std::vector<int> seen;
    for (const Actor::eSensor::eList& list : sensors[static_cast<size_t>(i)]->GetLists()) {
      for (const eEntry* entry : list) {
        if (!entry->Has(eEntry::Visible)) continue;
        for (size_t u = 0; u < units.size(); ++u) {
          if (units[u].Get() == entry->actor) seen.push_back(static_cast<int>(u));
        }
      }
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

// The same looks on plain arrays: every unit's range and cone test for
// every sensor, and what it saw kept per sensor.
struct ePlain {
  struct eRecord {
    int unit = -1;
    Vec3 position;
    int32_t time = 0;
    bool visible = false;
  };
  const eWorld& world;
  std::vector<std::vector<eRecord>> records;

  explicit ePlain(const eWorld& w) : world(w), records(static_cast<size_t>(kSensors)) {}

  void Quant() {
    const int32_t now = Core::GetTime();
    for (size_t i = 0; i < world.sensors.size(); ++i) {
      const Actor::eSensor& sensor = *world.sensors[i];
      std::vector<eRecord>& memory = records[i];
      for (eRecord& record : memory) record.visible = false;
      for (const std::unique_ptr<Actor::eVisor>& visor : sensor.GetVisors()) {
        const Actor::eVision* vision = visor->GetVision();
        if (!visor->IsActive() || !vision) continue;
        const Visibility::eEye eye = visor->GetEye();
        Visibility::BeginCone(eye, vision->range, nullptr);
        for (size_t u = 0; u < world.units.size(); ++u) {
          eActor& unit = *world.units[u];
          const Vec3& at = unit.GetPosition();
          const float dx = at.x - eye.position.x;
          const float dy = at.y - eye.position.y;
          const float dz = at.z - eye.position.z;
          if (std::sqrt(dx * dx + dy * dy + dz * dz) >= vision->GetRangeFor(&unit)) continue;
          if (!Visibility::IsEntityInCone(unit)) continue;
          auto found = std::find_if(memory.begin(), memory.end(),
                                    [u](const eRecord& record) { return record.unit == static_cast<int>(u); });
          if (found == memory.end()) {
            eRecord record;
            record.unit = static_cast<int>(u);
            found = memory.insert(memory.end(), record);
          }
          found->visible = true;
          found->position = unit.GetPosition();
          found->time = now;
        }
        Visibility::EndCone(nullptr);
      }
    }
  }

  std::vector<int> Seen(int i) const {
    std::vector<int> seen;
    for (const eRecord& record : records[static_cast<size_t>(i)]) {
      if (record.visible) seen.push_back(record.unit);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

eWorld& World() {
  static auto* world = new eWorld();
  return *world;
}

// 100 quants of looks on both sides; every look must see the same units.
void Check() {
  eWorld& world = World();
  ePlain plain(world);
  size_t pairs = 0;
  for (int quant = 0; quant < kCheckQuants; ++quant) {
    world.Quant();
    plain.Quant();
    for (int i = 0; i < kSensors; ++i) {
      const std::vector<int> ours = world.Seen(i);
      if (ours != plain.Seen(i)) {
        std::fprintf(stderr, "sensor %d sees %zu units in quant %d, the plain loop %zu\n", i, ours.size(), quant,
                     plain.Seen(i).size());
        std::abort();
      }
      pairs += ours.size();
    }
  }
  if (pairs == 0) {
    std::fprintf(stderr, "no sensor saw anything\n");
    std::abort();
  }
  std::fprintf(stderr, "checked: %zu sightings over %d quants\n", pairs, kCheckQuants);
}

void PerLook(benchmark::State& state) {
  const double looks = static_cast<double>(state.iterations()) * kSensors;
  state.counters["per_look"] = benchmark::Counter(looks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SensorLooks(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  eWorld& world = World();
  for (auto _ : state) world.Quant();
  PerLook(state);
}

void BM_PlainLooks(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  static auto* plain = new ePlain(World());
  for (auto _ : state) plain->Quant();
  PerLook(state);
}

BENCHMARK(BM_SensorLooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLooks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"sensor looks / plain loop, 500 sensors and 500 units", "BM_SensorLooks", "BM_PlainLooks", 2.0}},
      "per_look");
}
