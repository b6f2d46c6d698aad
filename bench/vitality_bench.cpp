// A quant's vitality ticks of 1,000 soldiers: each regenerates, interpolates
// its stamina rate between the load columns of its load (the loads spread
// over every level), applies it, looks into its right hand (an inventory
// of a box and two hands, the hands empty) and picks its movement limit
// from three limits. Beside it a plain loop does the same arithmetic on plain arrays
// of the same numbers. Before timing both run 20 ticks and must leave every
// soldier with the same health, energy and limit. Each side reports its
// soldiers per quant. The tick's arithmetic is the plain loop's; what it
// costs beyond that is waiting for memory: each soldier's tick reads its
// actor, its vitality extender and its movement limits, and goes through
// the actor's inventory to its right hand, about ten cache lines that lie
// apart, where the plain loop streams through seven arrays.
//
//   taskset -c 2 build/bench/vitality_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/vitality_extender.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "side_by_side.h"

namespace {

constexpr int kSoldiers = 1000;
constexpr int32_t kTickMs = 300;

const char kSoldier[] =
    "{actor {Extender \"inventory\" {box {size 6 4} {weight 10}} {hand_left} {hand_right}}"
    " {Extender \"vitality\" {Health {max 100} {inc 2}}"
    " {Energy 100 {movement_limits {walk 0 5} {normal 20 30} {fast 50 60}}"
    " {update {none 10 8 6 4} {walk -1 -2 -3 -4}} {load 20 40 60}}}}";

float LoadOf(int i) { return static_cast<float>(i % 80); }

// The soldier whose carried mass is being taken.
int g_loading = 0;

struct eWorld {
  tRef<eActor> prototype;
  std::vector<tRef<eActor>> soldiers;
  std::vector<Actor::eVitalityExtender*> vitalities;

  eWorld() {
    std::string text = kSoldier;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    tRef<eEntity> entity;
    Entity::Raw::Parse(reader, entity, "bench_soldier");
    reader.Close();
    prototype = tRef<eActor>(Actor::FromEntity(entity.Get()));
    Entity::ItemCalls().getCarriedMass.Bind([](const eGameEntity*) { return LoadOf(g_loading); });
    for (int i = 0; i < kSoldiers; ++i) {
      tRef<eResource> copy = prototype->Instance(eResource::CopyFlag);
      tRef<eActor> soldier(static_cast<eActor*>(copy.Get()));
      soldier->SetState(eEntity::StatePrototype, false);
      g_loading = i;
      soldier->UpdateCarriedMass();
      Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::Of(soldier.Get());
      vitality->HealthRecord().hcurrent = 20.0f;
      vitality->EnergyRecord().energy = 40.0f + static_cast<float>(i % 50);
      vitalities.push_back(vitality);
      soldiers.push_back(std::move(soldier));
    }
  }
};

// The same numbers in plain arrays.
struct ePlain {
  std::vector<float> hcurrent, hmax, inc, energy, load;
  std::vector<int32_t> limit;
  // Whether the right hand holds what forces a walk (the soldiers' hands
  // are empty).
  std::vector<uint8_t> forcesWalk;
  std::array<float, 4> levels{0, 20, 40, 60};
  std::array<float, 4> rates{10, 8, 6, 4};
  struct eLimit {
    int32_t mode;
    float keep, enter;
  };
  std::array<eLimit, 3> limits{{{1, 20, 30}, {2, 50, 60}, {3, 0, 5}}};

  ePlain() {
    for (int i = 0; i < kSoldiers; ++i) {
      hcurrent.push_back(20.0f);
      hmax.push_back(100.0f);
      inc.push_back(2.0f);
      energy.push_back(40.0f + static_cast<float>(i % 50));
      load.push_back(LoadOf(i));
      limit.push_back(1);
      forcesWalk.push_back(0);
    }
  }
  void Tick() {
    const float seconds = static_cast<float>(kTickMs) / 1000.0f;
    for (size_t i = 0; i < hcurrent.size(); ++i) {
      if (hcurrent[i] < hmax[i]) hcurrent[i] += seconds * inc[i];
      if (hcurrent[i] > hmax[i]) hcurrent[i] = hmax[i];
      int level = 0;
      for (int l = 3; l >= 0; --l) {
        if (load[i] >= levels[static_cast<size_t>(l)]) {
          level = l;
          break;
        }
      }
      float f = 0.0f;
      if (level < 3)
        f = (load[i] - levels[static_cast<size_t>(level)]) /
            (levels[static_cast<size_t>(level) + 1] - levels[static_cast<size_t>(level)]);
      float rate = rates[static_cast<size_t>(level)];
      if (f > 0.0f) rate = rate + f * (rates[static_cast<size_t>(level) + 1] - rate);
      energy[i] = std::clamp(energy[i] + seconds * rate, 0.0f, 100.0f);
      int32_t chosen = 0;
      if (forcesWalk[i]) {
        limit[i] = 3;
        continue;
      }
      for (auto it = limits.rbegin(); it != limits.rend(); ++it) {
        if (energy[i] >= it->enter || (it->mode == limit[i] && energy[i] >= it->keep)) {
          chosen = it->mode;
          break;
        }
      }
      limit[i] = chosen;
    }
  }
};

void Check(eWorld& world, ePlain& plain) {
  for (int t = 0; t < 20; ++t) {
    const auto facts = Actor::eVitalityExtender::eQuantFacts::Read();
    for (Actor::eVitalityExtender* vitality : world.vitalities) vitality->Tick(kTickMs, facts);
    plain.Tick();
  }
  for (int i = 0; i < kSoldiers; ++i) {
    const Actor::eVitalityExtender& v = *world.vitalities[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(i);
    if (v.GetHealthRecord().hcurrent != plain.hcurrent[k] || v.GetEnergy() != plain.energy[k] ||
        v.GetEnergyRecord().limit != plain.limit[k]) {
      std::abort();
    }
  }
}

void Run(benchmark::State& state, bool ours) {
  static eWorld world;
  static ePlain plain;
  static const bool checked = (Check(world, plain), true);
  (void)checked;
  for (auto _ : state) {
    if (ours) {
      // What is the same for the whole quant is read once, as the quant does.
      const auto facts = Actor::eVitalityExtender::eQuantFacts::Read();
      for (Actor::eVitalityExtender* vitality : world.vitalities) vitality->Tick(kTickMs, facts);
      benchmark::DoNotOptimize(world.vitalities.front()->GetEnergy());
    } else {
      plain.Tick();
      benchmark::DoNotOptimize(plain.energy.front());
    }
  }
  state.counters["per_soldier"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSoldiers,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Vitality(benchmark::State& state) { Run(state, true); }
void BM_PlainVitality(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Vitality)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVitality)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: a soldier's vitality tick costs at most twice the plain loop's.
  return Bench::RunSideBySide(argc, argv, {{"vitality / plain vitality", "BM_Vitality", "BM_PlainVitality", 2.0}},
                              "per_soldier");
}
