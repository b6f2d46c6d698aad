// A quant of the vehicle brains' fire control: 200 tanks, each with a
// cannon (armour-piercing and high-explosive shells in its box) and a
// machine gun (a belt) on turrets of their own, and 20 sensed enemies each, tanks and soldiers in
// turn, all within reach. Every quant each brain rebuilds its weapon
// records from the box, collects its targets through the target selector
// (nearest first) and gives each target to the free weapon whose ammunition
// the table prefers (the cannon's shells against a tank, the belt against a
// soldier) and whose turret can turn onto it, pointing the weapon at it.
// Beside it a plain loop does the same work on plain arrays copied from the
// same world beforehand: each weapon's ammunition kinds found by scanning
// the box's cells for its filling tags (the loaded rounds first), the
// candidacy test on each sensed record, the cut to the attack range and
// the order nearest first, the ammunition table's entries walked for each
// weapon's kinds against the target's class, the turret's aim test (its
// upright turn onto the point's heading within the aiming tolerance), and
// the weapons stopped and pointed. Tags are bits there, the table a few
// masks. Before timing both run once and must give every weapon the same
// target. Each side reports its time per tank.
//
//   taskset -c 2 build/bench/vehicle_brain_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/target_ammo.h"
#include "actor/target_select.h"
#include "actor/vehicle_brain.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/box.h"
#include "items/cell.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "items/weapons/ammo.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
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

constexpr int kNone = -1000;

// The plain side's records.
struct ePlainAmmoEntry {
  uint32_t ammo;
  int preference;
  bool forAi;
};
struct ePlainAmmoClass {
  int tag;
  std::vector<ePlainAmmoEntry> entries;
};
struct ePlainWeapon {
  uint32_t filling = 0;
  int loaded = -1;
  int loadedCount = 0;
  bool canReload = false;
  float range = 0.0f;
  Vec3 pivot;
  float sight = 0.0f;
  float cosTolerance = 0.0f;
  // The turret's heading (unit, in the ground plane).
  Vec3 facing{1.0f, 0.0f, 0.0f};
  std::array<int, 4> slots{};
  int slotCount = 0;
  bool assigned = false;
  int aimed = -1;
  Vec3 aimPoint;
};
struct ePlainEntry {
  Vec3 point;
  int32_t updated = 0;
  uint32_t status = 0;
  uint32_t relation = 0;
  int unit = 0;
  int targetClass = 0;
  bool armed = false;
  int32_t event = 0;
};
struct ePlainTank {
  Vec3 at;
  float attackRange = 0.0f;
  int32_t control = 0;
  int width = 0;
  int height = 0;
  std::array<int, 32> box{};
  std::array<ePlainWeapon, kWeapons> weapons;
  std::array<ePlainEntry, kTargets> entries;
};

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

  // The plain side's inputs, copied once from the same world: each tank's
  // position, cached attack range, box (stuff per cell, row by row),
  // weapons (filling tags, loaded rounds, range, tolerance, where the
  // turret stands) and sensed enemies; every tag as a bit; the ammunition
  // table as bit masks with preferences.
  int TagBit(const eTag& tag) {
    for (size_t b = 0; b < tagNames.size(); ++b) {
      if (tagNames[b] == tag) return static_cast<int>(b);
    }
    tagNames.push_back(tag);
    if (tagNames.size() > 32) std::abort();
    return static_cast<int>(tagNames.size()) - 1;
  }
  uint32_t TagBits(const eTags& tags) {
    uint32_t bits = 0;
    for (const eTag& tag : tags) bits |= 1u << TagBit(tag);
    return bits;
  }
  int StuffIndex(const eStuff* stuff) {
    if (!stuff) return -1;
    for (size_t s = 0; s < stuffs.size(); ++s) {
      if (stuffs[s] == stuff) return static_cast<int>(s);
    }
    stuffs.push_back(stuff);
    stuffTags.push_back(TagBits(stuff->GetAllTags()));
    return static_cast<int>(stuffs.size()) - 1;
  }

  void PreparePlain() {
    for (const Target::eAmmoClass& ammoClass : Target::GetAmmoTable()) {
      ePlainAmmoClass& row = ammoTable.emplace_back();
      row.tag = TagBit(ammoClass.tag);
      if (ammoClass.cover != Target::eAmmoClass::CoverAny) std::abort();
      for (const Target::eAmmoEntry& entry : ammoClass.entries) {
        if (entry.Has(Target::eAmmoEntry::FlagVolume | Target::eAmmoEntry::FlagCheckGrenade)) std::abort();
        row.entries.push_back({TagBits(entry.ammo), entry.preference, entry.Has(Target::eAmmoEntry::FlagEnableForAi)});
      }
    }
    plain.resize(static_cast<size_t>(kTanks));
    for (int i = 0; i < kTanks; ++i) {
      eActor& tank = *tanks[static_cast<size_t>(i)];
      ePlainTank& p = plain[static_cast<size_t>(i)];
      p.at = tank.GetPosition();
      p.attackRange = tank.GetBrain()->GetCachedAttackRange();
      p.control = tank.GetBrain()->GetControl();
      const Inventory::eBox* box = Inventory::GetBox(&tank);
      if (!box || box->GetWidth() * box->GetHeight() > static_cast<int>(p.box.size())) std::abort();
      p.width = box->GetWidth();
      p.height = box->GetHeight();
      p.box.fill(-1);
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const Inventory::eCell cell{static_cast<int8_t>(x), static_cast<int8_t>(y)};
          const Inventory::eItem* item = box->GetItemAt(cell);
          if (item && item->GetCell() == cell) p.box[static_cast<size_t>(y * p.width + x)] = StuffIndex(item->GetStuff());
        }
      }
      const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&tank);
      if (weaponry->GetWeapons().size() != kWeapons) std::abort();
      for (int w = 0; w < kWeapons; ++w) {
        Actor::eWeapon& weapon = *weaponry->GetWeapons()[static_cast<size_t>(w)];
        ePlainWeapon& pw = p.weapons[static_cast<size_t>(w)];
        pw.filling = TagBits(weapon.GetStuff()->GetFillingTags());
        pw.loaded = StuffIndex(weapon.GetAmmo().GetLoadedStuff());
        pw.loadedCount = weapon.GetAmmo().GetLoadedCount();
        pw.canReload = weapon.GetAmmo().CanReload();
        pw.range = weapon.GetRange();
        pw.cosTolerance = std::cos(weapon.GetStuff()->GetAimingTolerance());
        // The turret's pivot and the sight on its forward axis.
        pw.pivot = w == 0 ? Vec3(0.0f, 0.0f, 10.0f) : Vec3(2.0f, 0.0f, 12.0f);
        pw.sight = w == 0 ? 5.0f : 3.0f;
      }
      const std::vector<Actor::Sensor::eEntry>& memory = sensors[static_cast<size_t>(i)]->memory;
      for (int k = 0; k < kTargets; ++k) {
        const Actor::Sensor::eEntry& entry = memory[static_cast<size_t>(k)];
        ePlainEntry& e = p.entries[static_cast<size_t>(k)];
        e.point = entry.point;
        e.updated = entry.updated;
        e.status = entry.status;
        e.relation = entry.relation;
        e.unit = k;
        e.armed = entry.weapon != nullptr;
        e.event = entry.event;
        e.targetClass = TagBit(entry.unit->GetTargetClass());
      }
    }
    plainTargets.assign(static_cast<size_t>(kTanks * kWeapons), -1);
  }

  // The ammunition table's preference of the stuff against the class
  // (kNone: no entry).
  int Preference(int targetClass, int stuff) const {
    const uint32_t tags = stuffTags[static_cast<size_t>(stuff)];
    for (const ePlainAmmoClass& row : ammoTable) {
      if (row.tag != targetClass) continue;
      for (const ePlainAmmoEntry& entry : row.entries) {
        if ((tags & entry.ammo) != entry.ammo || !entry.forAi) continue;
        return entry.preference;
      }
    }
    return kNone;
  }

  // The aim test: the turret turns about its upright axis onto the
  // point's heading from where its sight stands now; whether the barrel's
  // remaining angle (the height it cannot take) is within the weapon's
  // tolerance.
  static bool Reaches(const ePlainTank& p, const ePlainWeapon& w, const Vec3& point) {
    const Vec3 sight(p.at.x + w.pivot.x + w.facing.x * w.sight, p.at.y + w.pivot.y + w.facing.y * w.sight,
                     p.at.z + w.pivot.z);
    const float dx = point.x - sight.x, dy = point.y - sight.y, dz = point.z - sight.z;
    const float length2 = dx * dx + dy * dy + dz * dz;
    if (length2 <= 0.0f) return true;
    return std::sqrt((dx * dx + dy * dy) / length2) > w.cosTolerance;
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
    const int32_t now = Core::GetTime();
    for (int i = 0; i < kTanks; ++i) {
      ePlainTank& p = plain[static_cast<size_t>(i)];
      // The box scan: each weapon's ammunition kinds, the loaded first.
      for (ePlainWeapon& w : p.weapons) {
        w.slotCount = 0;
        const auto add = [&w](int stuff) {
          for (int s = 0; s < w.slotCount; ++s) {
            if (w.slots[static_cast<size_t>(s)] == stuff) return;
          }
          if (w.slotCount < static_cast<int>(w.slots.size())) w.slots[static_cast<size_t>(w.slotCount++)] = stuff;
        };
        bool searchBox = true;
        if (w.loadedCount > 0) {
          add(w.loaded);
          searchBox = w.canReload;
        }
        if (searchBox && w.filling) {
          for (int cell = 0; cell < p.width * p.height; ++cell) {
            const int stuff = p.box[static_cast<size_t>(cell)];
            if (stuff >= 0 && (stuffTags[static_cast<size_t>(stuff)] & w.filling) == w.filling) add(stuff);
          }
        }
      }
      // Candidacy, the range cut and the order (nearest first).
      std::array<std::pair<float, int>, kTargets> candidates;
      int count = 0;
      bool near = false;
      const float range2 = p.attackRange * p.attackRange;
      for (int k = 0; k < kTargets; ++k) {
        const ePlainEntry& e = p.entries[static_cast<size_t>(k)];
        const float seconds = static_cast<float>(now - e.updated) / 1000.0f;
        if (seconds > 20.0f) continue;
        if (p.control == 1 && seconds > 10.0f) continue;
        if (e.relation & 0x1) {
          if (!(e.relation & 0x2)) continue;
        } else if (!(e.status & 0x10000000) || (!(e.relation & 0x400) && !(e.armed && now - e.event < 5000))) {
          continue;
        }
        const float dx = p.at.x - e.point.x, dy = p.at.y - e.point.y, dz = p.at.z - e.point.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        near = near || d2 < range2;
        candidates[static_cast<size_t>(count++)] = {d2, k};
      }
      int kept = 0;
      for (int c = 0; c < count; ++c) {
        if (!near || candidates[static_cast<size_t>(c)].first < range2) candidates[static_cast<size_t>(kept++)] = candidates[static_cast<size_t>(c)];
      }
      for (int c = 1; c < kept; ++c) {
        const std::pair<float, int> moving = candidates[static_cast<size_t>(c)];
        int j = c;
        for (; j > 0 && candidates[static_cast<size_t>(j - 1)].first > moving.first; --j) {
          candidates[static_cast<size_t>(j)] = candidates[static_cast<size_t>(j - 1)];
        }
        candidates[static_cast<size_t>(j)] = moving;
      }
      // Weapons between shots are stopped, then each target goes to the
      // free weapon that reaches it with the most preferred ammunition.
      for (ePlainWeapon& w : p.weapons) {
        w.assigned = false;
        w.aimed = -1;
      }
      int free = kWeapons;
      for (int c = 0; c < kept && free > 0; ++c) {
        const int k = candidates[static_cast<size_t>(c)].second;
        const ePlainEntry& e = p.entries[static_cast<size_t>(k)];
        bool taken = false;
        for (const ePlainWeapon& w : p.weapons) taken = taken || (w.aimed >= 0 && p.entries[static_cast<size_t>(w.aimed)].unit == e.unit);
        if (taken) continue;
        int chosen = -1;
        int best = kNone;
        for (int wi = 0; wi < kWeapons; ++wi) {
          const ePlainWeapon& w = p.weapons[static_cast<size_t>(wi)];
          if (w.assigned || !Reaches(p, w, e.point)) continue;
          for (int s = 0; s < w.slotCount; ++s) {
            const int preference = Preference(e.targetClass, w.slots[static_cast<size_t>(s)]);
            if (preference == kNone || (chosen >= 0 && preference <= best)) continue;
            chosen = wi;
            best = preference;
          }
        }
        if (chosen < 0 || best < 0) continue;
        ePlainWeapon& w = p.weapons[static_cast<size_t>(chosen)];
        w.assigned = true;
        --free;
        // Not due to fire in this benchmark's quants: pointed.
        w.aimed = k;
        w.aimPoint = e.point;
      }
      for (int w = 0; w < kWeapons; ++w) plainTargets[static_cast<size_t>(i * kWeapons + w)] = p.weapons[static_cast<size_t>(w)].aimed;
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
  std::vector<eTag> tagNames;
  std::vector<const eStuff*> stuffs;
  std::vector<uint32_t> stuffTags;
  std::vector<ePlainAmmoClass> ammoTable;
  std::vector<ePlainTank> plain;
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
