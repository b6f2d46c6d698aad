// A quant of the vehicle brains' fire control: 200 tanks, each with a
// cannon (armour-piercing and high-explosive shells in its box) and a
// machine gun (a belt) on turrets of their own, and 20 sensed enemies each, tanks and soldiers in
// turn, all within reach. Every quant each brain rebuilds its weapon
// records from the box, collects its targets through the target selector
// (nearest first) and gives each target to the free weapon whose ammunition
// the table prefers (the cannon's shells against a tank, the belt against a
// soldier), pointing the weapon at it. Beside it a plain loop assigns the
// same targets, in the same order, to the same weapons from preferences
// computed beforehand. Before timing both run once and must give every
// weapon the same target. Each side reports its time per tank.
//
//   taskset -c 2 build/bench/vehicle_brain_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/target_ammo.h"
#include "actor/target_select.h"
#include "actor/vehicle_brain.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "scene/play_flag.h"
#include "side_by_side.h"
#include "temp_folder.h"

namespace {

constexpr int kTanks = 200;
constexpr int kTargets = 20;
constexpr int kWeapons = 2;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

tRef<eEntity> Parse(const std::string& text) {
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  tRef<eEntity> parsed;
  Entity::Raw::Parse(reader, parsed, "bench");
  reader.Close();
  return parsed;
}

void ReadBlocks(eResource& resource, const std::string& text) {
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  resource.LoadBlocks(reader);
  reader.Close();
}

// A sensor that remembers its tank's enemies (stage 1).
class eBenchSensor : public eResource {
 public:
  std::vector<Actor::Sensor::eEntry> memory;
};

// Shooters that never fire into the world.
class eQuietShooter : public Actor::Weapon::eShooter {
 public:
  bool PredictPath(std::vector<Vec3>& out, uint32_t) override {
    out.clear();
    return false;
  }
};
Actor::Weapon::eShooter* NewQuietShooter() { return new eQuietShooter(); }

struct eTankWorld {
  eTankWorld() {
    Bench::EnterTempFolder("kestrand-vehicle-brain-bench");
    WriteFile("resource/set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    WriteFile("resource/set/stuff/dummy_checker", "{item}");
    WriteFile("resource/set/stuff/cannon", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"}
        {Gravity 0} {Filling "shell" 2}})");
    WriteFile("resource/set/stuff/mg", R"({weapon_bullet {Range 100 400} {Speed 700} {Foresight "sight"}
        {Gravity 0} {Filling "belt" 50} {Automatic}})");
    for (const char* name : {"shell.ap", "shell.he", "belt"}) {
      WriteFile(std::string("resource/set/stuff/") + name, R"({bullet {Inventory {Size 1 1} {Weight 1}}})");
    }
    WriteFile("resource/set/target/ammo.set",
              R"({select_ammo {tank {"shell ap"} {"shell he"}} {human {"belt"} {"shell he"}}})");
    WriteFile("resource/set/target/select.set", R"({selectors {selector {type "tank"} {group {sort distance}}}})");
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    Target::LoadSelection();
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetQuantStep(100);
    Core::GetQuantControl().SetTime(10000);
    Scene::SetPlayRunning(true);
    Actor::SensorCalls().memory.Bind(
        [](const eResource* sensor, int32_t stage) -> std::span<const Actor::Sensor::eEntry> {
          if (stage != 1) return {};
          return static_cast<const eBenchSensor*>(sensor)->memory;
        });

    prototype = tRef<eActor>(Actor::FromEntity(Parse(R"({actor
        {Skeleton {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
            {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}
          {Bone revolute "mount" {Terminator} {Speed2 100000} {Position 2 0 12}
            {Bone "mg_sight" {Position 3 0 0}}}}
        {Extender "weaponry" {Place "gun" {Weapon "cannon"}} {Place "mg" {Foresight "mg_sight"} {Weapon "mg"}}}
        {Extender "inventory" {box {size 6 4} {weight 100}
          {item "shell ap" {cell 0 0}} {item "shell he" {cell 1 0}} {item "belt" {cell 2 0}}}}
        {Brain "vehicle"} {TargetSelector "tank"} {TargetClass "tank"}})")
                                                .Get()));
    if (!prototype) std::abort();
    for (int k = 0; k < kTargets; ++k) {
      tRef<eActor> enemy(new eActor(), kAdoptRef);
      enemy->SetState(eEntity::StatePrototype, false);
      ReadBlocks(*enemy, k % 2 ? R"({TargetClass "human"})" : R"({TargetClass "tank"})");
      enemies.push_back(enemy);
    }
    for (int i = 0; i < kTanks; ++i) {
      tRef<eResource> made = prototype->Instance(eResource::CopyFlag);
      tRef<eActor> tank(static_cast<eActor*>(made.Get()));
      tank->SetState(eEntity::StatePrototype, false);
      const Vec3 at(static_cast<float>(i % 20) * 4000.0f, static_cast<float>(i / 20) * 4000.0f, 0.0f);
      tank->SetPlacement(&at, nullptr, eEntity::PlacePosition);
      Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(tank.Get());
      weaponry->SetActor(tank.Get());
      weaponry->GetWeapons()[0]->GetItem()->Fill(Stuff::Get(std::string("shell ap")), 2);
      weaponry->GetWeapons()[1]->GetItem()->Fill(Stuff::Get(std::string("belt")), 50);
      tRef<eBenchSensor> sensor(new eBenchSensor(), kAdoptRef);
      for (int k = 0; k < kTargets; ++k) {
        // Round the tank at 300 to 1,250 units, in no order of distance.
        const float angle = 0.7f * static_cast<float>(k) + 0.1f * static_cast<float>(i);
        const float distance = 300.0f + 50.0f * static_cast<float>((k * 7 + i) % kTargets);
        Actor::Sensor::eEntry entry;
        entry.unit = enemies[static_cast<size_t>(k)].Get();
        entry.entity = entry.unit;
        entry.point = Vec3(at.x + distance * std::cos(angle), at.y + distance * std::sin(angle), 0.0f);
        entry.status = 0x10000000 | 0x20000000;
        entry.relation = 0x1 | 0x2;
        entry.updated = Core::GetTime();
        sensor->memory.push_back(entry);
      }
      tank->SetSensor(sensor);
      sensors.push_back(sensor);
      tanks.push_back(tank);
    }
    PreparePlain();
  }
  ~eTankWorld() { Actor::SensorCalls().memory.Unbind(); }

  // The plain side's inputs: each tank's targets nearest first, and each
  // weapon's best preference against each.
  void PreparePlain() {
    order.resize(static_cast<size_t>(kTanks));
    preference.resize(static_cast<size_t>(kTanks));
    for (int i = 0; i < kTanks; ++i) {
      eActor& tank = *tanks[static_cast<size_t>(i)];
      const std::vector<Actor::Sensor::eEntry>& memory = sensors[static_cast<size_t>(i)]->memory;
      std::vector<int>& sorted = order[static_cast<size_t>(i)];
      for (int k = 0; k < kTargets; ++k) sorted.push_back(k);
      const Vec3 at = tank.GetPosition();
      const auto distance = [&](int k) {
        const Vec3& p = memory[static_cast<size_t>(k)].point;
        return std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z));
      };
      std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return distance(a) < distance(b); });
      const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&tank);
      for (int w = 0; w < kWeapons; ++w) {
        const char* ammo[2][2] = {{"shell ap", "shell he"}, {"belt", nullptr}};
        for (int k = 0; k < kTargets; ++k) {
          int best = -1000;
          for (const char* name : ammo[w]) {
            if (!name) continue;
            const Target::eAmmoEntry* entry =
                Target::SelectAmmo(*Stuff::Get(std::string(name)), tank, memory[static_cast<size_t>(k)]);
            if (entry && entry->preference > best) best = entry->preference;
          }
          preference[static_cast<size_t>(i)][static_cast<size_t>(w)][static_cast<size_t>(k)] = best;
        }
        (void)weaponry;
      }
    }
    plainTargets.assign(static_cast<size_t>(kTanks * kWeapons), -1);
  }

  [[gnu::noinline]] void Quant() {
    for (const tRef<eActor>& tank : tanks) {
      auto* brain = static_cast<Actor::eVehicleBrain*>(tank->GetBrain());
      brain->RefreshWeaponRecords();
      brain->CollectTargets();
      brain->ControlFire();
    }
  }

  [[gnu::noinline]] void PlainQuant() {
    for (int i = 0; i < kTanks; ++i) {
      bool assigned[kWeapons] = {false, false};
      int* out = &plainTargets[static_cast<size_t>(i * kWeapons)];
      out[0] = out[1] = -1;
      const auto& prefs = preference[static_cast<size_t>(i)];
      for (const int k : order[static_cast<size_t>(i)]) {
        int chosen = -1;
        int best = 0;
        for (int w = 0; w < kWeapons; ++w) {
          const int p = prefs[static_cast<size_t>(w)][static_cast<size_t>(k)];
          if (assigned[w] || p == -1000) continue;
          if (chosen < 0 || p > best) {
            chosen = w;
            best = p;
          }
        }
        if (chosen < 0 || best < 0) continue;
        assigned[chosen] = true;
        out[chosen] = k;
      }
    }
  }

  // The target each weapon of the brains points at, as an index of its
  // tank's sensed enemies (-1: none).
  std::vector<int> BrainTargets() const {
    std::vector<int> result;
    for (int i = 0; i < kTanks; ++i) {
      const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(tanks[static_cast<size_t>(i)].Get());
      const std::vector<Actor::Sensor::eEntry>& memory = sensors[static_cast<size_t>(i)]->memory;
      for (const Actor::eWeapon* weapon : weaponry->GetWeapons()) {
        int found = -1;
        if (weapon->IsAiming()) {
          for (int k = 0; k < kTargets; ++k) {
            const Vec3& p = memory[static_cast<size_t>(k)].point;
            const Vec3& q = weapon->GetTarget().GetPoint();
            if (p.x == q.x && p.y == q.y && p.z == q.z) found = k;
          }
        }
        result.push_back(found);
      }
    }
    return result;
  }

  Actor::Weapon::eShooterOverride shooters{&NewQuietShooter};
  tRef<eActor> prototype;
  std::vector<tRef<eActor>> enemies;
  std::vector<tRef<eActor>> tanks;
  std::vector<tRef<eBenchSensor>> sensors;
  std::vector<std::vector<int>> order;
  std::vector<std::array<std::array<int, kTargets>, kWeapons>> preference;
  std::vector<int> plainTargets;
};

eTankWorld& World() {
  static eTankWorld world;
  return world;
}

void Check() {
  eTankWorld& world = World();
  world.Quant();
  world.PlainQuant();
  const std::vector<int> ours = world.BrainTargets();
  int assigned = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != world.plainTargets[i]) {
      std::fprintf(stderr, "weapon %zu: the brain's target %d, the plain loop's %d\n", i, ours[i],
                   world.plainTargets[i]);
      std::abort();
    }
    assigned += ours[i] >= 0 ? 1 : 0;
  }
  // Both weapons of every tank have a target.
  if (assigned != kTanks * kWeapons) std::abort();
}

void BM_VehicleBrains(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  for (auto _ : state) World().Quant();
  state.counters["per_tank"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTanks,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainAssignment(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  for (auto _ : state) {
    World().PlainQuant();
    benchmark::DoNotOptimize(World().plainTargets.data());
  }
  state.counters["per_tank"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTanks,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_VehicleBrains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAssignment)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: at most three times the plain loop.
  return Bench::RunSideBySide(argc, argv, {{"vehicle brains / plain assignment", "BM_VehicleBrains",
                                            "BM_PlainAssignment", 3.0}},
                              "per_tank");
}
