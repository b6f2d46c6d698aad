// The AI's threat weighing: for each of 50 targets its hitpoints, then for
// each of 200 armed soldiers the best attack rate they carry and the ratio
// of the two (Damage::GetBestAttackRate, GetHitpoints, MinRatio), beside a
// plain loop that looks the same items' rates up in a table precomputed per
// stuff and walks the same boxes. Before timing, both must give the same
// sum of ratios; each side reports its pairs per run.
//
//   taskset -c 2 build/bench/attack_rate_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/box.h"
#include "items/damage/damage_tables.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "side_by_side.h"
#include "temp_folder.h"

namespace {

// Soldiers cycle through four loadouts and targets through five kinds, so 200 and 50 give 50
// soldiers per loadout and 10 targets per kind. One run weighs 200 * 50 = 10,000 pairs.
constexpr int kActors = 200;
constexpr int kTargets = 50;

// Creates the parent folders first, since fopen makes none. A file that can't be opened aborts the
// bench.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Parses one entity from text and returns a live copy: the parsed prototype is instanced and the
// copy's prototype state cleared. Text that yields anything but a game entity aborts.
tRef<eGameEntity> Parse(const std::string& text, const char* name) {
  // The stream takes a writable pointer into these bytes, so it gets a local copy that outlives
  // the reader.
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  tRef<eEntity> parsed;
  Entity::Raw::Parse(reader, parsed, name);
  reader.Close();
  tRef<eGameEntity> prototype(dynamic_cast<eGameEntity*>(parsed.Get()));
  if (!prototype) std::abort();
  tRef<eResource> made = prototype->Instance(eResource::CopyFlag);
  tRef<eGameEntity> entity(static_cast<eGameEntity*>(made.Get()));
  entity->SetState(eEntity::StatePrototype, false);
  return entity;
}

// Adds one table row: the node's name is the whole space-separated tag list, and its two children
// hold the rates as text.
void AddEntry(eRegistry::eNode& top, const char* tags, const char* human, const char* tank) {
  eRegistry::eNode* entry = top.AddChild(tags, true);
  entry->AddChild("human", true)->value = human;
  entry->AddChild("tank", true)->value = tank;
}

// The order of construction matters: the stuff files are written before the resources are mounted
// and Stuff::Init runs, the registry rows are filled before LoadTables, and the soldiers come last
// because their boxes name the stuffs.
struct eWorld {
  eWorld() {
    // Comes first because every path below is relative to the current folder.
    Bench::EnterTempFolder("kestrand-attack-rate-bench");
    WriteFile("resource/set/stuff/dummy_checker", "{item}");
    const char* stuffs[][2] = {
        {"rifle", R"({item {Tag "weapon" "rifle" "bolt"} {Filling "rifle_rounds" 5} {Inventory {Size 1 3} {Weight 4}}})"},
        {"smg", R"({item {Tag "weapon" "smg" "auto"} {Filling "smg_rounds" 30} {Inventory {Size 1 2} {Weight 3}}})"},
        {"rifle_rounds", R"({item {Tag "rifle_rounds" "stackable"} {Inventory {Size 1 1} {Weight 1}}})"},
        {"smg_rounds", R"({item {Tag "smg_rounds" "stackable"} {Inventory {Size 1 1} {Weight 1}}})"},
        {"frag", R"({item {Tag "missile" "grenade" "frag"} {Inventory {Size 1 1} {Weight 1}}})"},
        {"at_grenade", R"({item {Tag "missile" "grenade" "at"} {Inventory {Size 1 1} {Weight 1}}})"},
        {"bandage", R"({item {Tag "bandage"} {Inventory {Size 1 1} {Weight 1}}})"},
    };
    for (const auto& [name, text] : stuffs) WriteFile(std::string("resource/set/stuff/") + name, text);
    IO::MountResources("", -1);
    Stuff::Init();

    // Tables of some length, the matching entries not first.
    eRegistry::eNode& hitpoints = *eRegistry::GetRoot().AddChild("hitpoints", true);
    eRegistry::eNode& rates = *eRegistry::GetRoot().AddChild("attackrate", true);
    // No target or stuff carries an unused tag, so these twelve rows never match and only lengthen
    // the search.
    for (int i = 0; i < 12; ++i) {
      const std::string unused = "unused" + std::to_string(i);
      AddEntry(hitpoints, (unused + " tank").c_str(), "1", "1");
      AddEntry(rates, (unused + " weapon").c_str(), "1", "1");
    }
    // Must stand before the plain "tank" row: a tiger carries both rows' tags, and the peer stops
    // at the first row that matches.
    AddEntry(hitpoints, "tiger tank heavy", "0", "12");
    AddEntry(hitpoints, "tank", "0", "4");
    AddEntry(hitpoints, "car", "2", "1");
    AddEntry(rates, "rifle", "3", "0.05");
    AddEntry(rates, "auto", "5", "0.1");
    // An at_grenade also carries "grenade", so this row has to precede that one to give it 1 and 8
    // rather than 6 and 0.5.
    AddEntry(rates, "missile at", "1", "8");
    AddEntry(rates, "grenade", "6", "0.5");
    Damage::LoadTables();

    const char* boxes[] = {
        R"({item "rifle" filling "rifle_rounds" 5 {cell 0 0}} {item "frag" 2 {cell 1 0}} {item "bandage" {cell 2 0}})",
        R"({item "smg" {cell 0 0}} {item "smg_rounds" 30 {cell 1 0}} {item "at_grenade" {cell 2 0}})",
        R"({item "rifle" {cell 0 0}} {item "bandage" {cell 1 0}} {item "smg_rounds" 30 {cell 2 0}})",
        R"({item "smg" filling "smg_rounds" 30 {cell 0 0}} {item "rifle" filling "rifle_rounds" 2 {cell 1 0}})",
    };
    for (int i = 0; i < kActors; ++i) {
      actors.push_back(Parse(std::string(R"({game_entity {Props "human"} {Extender "inventory" {box {size 8 4} {weight 40} )") +
                                 boxes[i % 4] + "} {hand_left} {hand_right}}}",
                             "soldier"));
      // PlainBest uses the box without a null check, so a soldier without one stops the bench
      // here.
      if (!Inventory::GetBox(actors.back().Get())) std::abort();
    }
    const char* kinds[] = {R"("tank" "tiger" "heavy")", R"("tank")", R"("car")", R"("human")", R"("house")"};
    // The "house" kind matches no hitpoint row, which covers the case of a failed search.
    for (int i = 0; i < kTargets; ++i) {
      targets.push_back(Parse(std::string("{game_entity {Props ") + kinds[i % 5] + "}}", "target"));
    }
  }
  std::vector<tRef<eGameEntity>> actors;
  std::vector<tRef<eGameEntity>> targets;
};

eWorld& World() {
  static eWorld world;
  return world;
}

// Hitpoints are fetched once per target, outside the inner loop, as in Plain. Both functions also
// add the ratios in the same order, so that rounding can't make their sums differ.
[[gnu::noinline]] double Ours() {
  double sum = 0.0;
  for (const tRef<eGameEntity>& target : World().targets) {
    const Damage::eRates hitpoints = Damage::GetHitpoints(target.Get());
    for (const tRef<eGameEntity>& actor : World().actors) {
      sum += Damage::MinRatio(hitpoints, Damage::GetBestAttackRate(actor.Get()));
    }
  }
  return sum;
}

// The peer: every stuff's rates and every target's hitpoints looked up once,
// then the same walk over the boxes with no tags compared.
struct ePeer {
  ePeer() {
    const eWorld& world = World();  // the stuffs and tables first
    const eTag weaponTag("weapon");
    const eTag missileTag("missile");
    const eTag humanTag("human");
    for (const tRef<eStuff>& stuff : Stuff::All()) {
      eStuffRates entry;
      const eTags& tags = stuff->GetAllTags();
      // Only weapons and missiles count for an attack; PlainBest skips the rest, such as
      // ammunition and bandages.
      entry.fires = tags.Contains(weaponTag) || tags.Contains(missileTag);
      entry.filling = &stuff->GetFillingTags();
      // The first row whose tags the stuff all carries wins; without one the rates keep their
      // defaults.
      for (const Damage::eTableEntry& row : Damage::GetAttackRateTable()) {
        if (tags.ContainsAll(row.tags)) {
          entry.rates = row.rates;
          break;
        }
      }
      rates[stuff.Get()] = entry;
    }
    for (const tRef<eGameEntity>& target : world.targets) {
      const eTags& props = target->GetGeneric()->props;
      Damage::eRates found;
      // Humans bypass the table and get fixed hitpoints.
      if (props.Contains(humanTag)) {
        found = {1.0f, 0.0f};
      } else {
        for (const Damage::eTableEntry& row : Damage::GetHitpointTable()) {
          if (props.ContainsAll(row.tags)) {
            found = row.rates;
            break;
          }
        }
      }
      hitpoints.push_back(found);
    }
  }
  struct eStuffRates {
    Damage::eRates rates;
    bool fires = false;
    // Points into the stuff's own tags, so the stuff must outlive the peer.
    const eTags* filling = nullptr;
  };
  std::unordered_map<const eStuff*, eStuffRates> rates;
  std::vector<Damage::eRates> hitpoints;
};

ePeer& Peer() {
  static ePeer peer;
  return peer;
}

// Takes the highest human and tank rates separately, so they may come from different items: the
// second loadout gets 5 from its smg and 8 from its at_grenade.
Damage::eRates PlainBest(const eGameEntity* actor) {
  Damage::eRates best;
  const Inventory::eBox* box = Inventory::GetBox(actor);
  const auto& table = Peer().rates;
  for (const Inventory::eItem* item : box->GetItems()) {
    const ePeer::eStuffRates& entry = table.at(item->GetStuff());
    if (!entry.fires) continue;
    // An unfilled weapon counts only if the box holds matching ammunition. The second loadout's
    // smg passes through its loose smg_rounds; the third's rifle finds only smg_rounds and is
    // skipped.
    if (!entry.filling->IsEmpty() && !item->GetData().HasFilling()) {
      bool carried = false;
      for (const Inventory::eItem* other : box->GetItems()) {
        carried = carried || (other->GetAmount() != 0 && other->GetStuff()->GetAllTags().ContainsAll(*entry.filling));
      }
      if (!carried) continue;
    }
    best.human = std::max(best.human, entry.rates.human);
    best.tank = std::max(best.tank, entry.rates.tank);
  }
  return best;
}

[[gnu::noinline]] double Plain() {
  double sum = 0.0;
  const std::vector<Damage::eRates>& hitpoints = Peer().hitpoints;
  for (const Damage::eRates& target : hitpoints) {
    for (const tRef<eGameEntity>& actor : World().actors) {
      const Damage::eRates best = PlainBest(actor.Get());
      // A rate under 0.1 gives a flat 10 instead of dividing by almost nothing. A car (2, 1)
      // against the first loadout (6, 0.5) gives 2 / 6 = 0.33 and 1 / 0.5 = 2, so 0.33 is added.
      const float human = best.human < 0.1f ? 10.0f : target.human / best.human;
      const float tank = best.tank < 0.1f ? 10.0f : target.tank / best.tank;
      sum += std::min(human, tank);
    }
  }
  return sum;
}

void Run(benchmark::State& state, bool ours) {
  // These first calls also build the world and the peer, which keeps that work out of the timed
  // loop. The sums are compared exactly, without tolerance.
  const double expected = Plain();
  if (Ours() != expected) {
    state.SkipWithError("the tables rate the soldiers differently from the plain loop");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ours ? Ours() : Plain());
  const double pairs = static_cast<double>(kActors) * kTargets;
  state.counters["sum"] = expected;
  // Inverting the rate turns pairs per second into seconds per pair: 100 iterations in 0.05 s are
  // 1,000,000 pairs, or 50 ns each.
  state.counters["per_pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * pairs,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AttackRates(benchmark::State& state) { Run(state, true); }
void BM_PlainRates(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_AttackRates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRates)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmarks and the counter are named by text here, so renaming a BM_ function or "per_pair"
// means changing these strings too.
int main(int argc, char** argv) {
  // Goal: the tables' look-ups by tags cost at most three times the plain
  // loop over rates precomputed per stuff.
  return Bench::RunSideBySide(argc, argv, {{"attack rates / plain loop", "BM_AttackRates", "BM_PlainRates", 3.0}},
                              "per_pair");
}
