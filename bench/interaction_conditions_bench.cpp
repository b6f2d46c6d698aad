// An if-action of five conditions beside the same tests written as plain
// C++ booleans. 10,000 contexts (100 game entities, 100 events each) go
// through one if whose branches test, in order: the entity's named flag
// "opened", the data above 50 (min_energy), the name among "mud" "water",
// full impregnability, and a position ahead of the entity (hit_side front);
// a last branch takes the rest. Each branch adds its number to a sum. The
// peer reads the same facts directly (the flag bit, the data, the name, the
// impregnability bits, the forward axis) in the same order.
//
// Both report the contexts run ("contexts") and the mean branch number
// ("branch/context"), which must be equal; the goal is at most 5 times the
// peer's time.
//
//   taskset -c 2 build/bench/interaction_conditions_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "side_by_side.h"

namespace {

constexpr int kEntities = 100;
constexpr int kEvents = 100;

int64_t g_sum = 0;

// "add" n: adds n to the sum.
class eAdd : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo&) override { g_sum += value; }
  void Parse(eSDLReader& reader) override { value = reader.GetInt(); }

  int64_t value = 0;
};
const Interaction::tActionRegistrar<eAdd> g_add("add");

const char* const kIf = R"({if "opened" {add 1}
  else min_energy 50 {add 2}
  else name "mud" "water" {add 3}
  else impregnable {add 4}
  else hit_side front {add 5}
  else {add 6}})";

struct eWorld {
  eWorld() {
    std::string text = kIf;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    rules.Parse(reader);
    reader.Close();
    opened = Interaction::GetFlagIndex(eTag("opened"));
    const eTag names[] = {eTag("mud"), eTag("water"), eTag("sand"), eTag("rock")};
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int i = 0; i < kEntities; ++i) {
      tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
      Mat34 world = Mat34::Identity;
      if (i % 3 == 0) {
        world.R0 = Vec3(0.0f, 1.0f, 0.0f);
        world.R1 = Vec3(-1.0f, 0.0f, 0.0f);
      }
      world.T = Vec3(static_cast<float>(i), 0.0f, 0.0f);
      entity->MoveOwner(world);
      entity->CreateInteractionHandler()->SetFlag(opened, i % 7 == 0);
      entity->SetImpregnability(i % 5 == 0 ? eGameEntity::ImpregnabilityFull : eGameEntity::ImpregnabilityHarmless);
      for (int e = 0; e < kEvents; ++e) {
        Interaction::eInfo info(entity.Get());
        if (next() % 3 == 0) info.SetData(static_cast<float>(next() % 100));
        if (next() % 2 == 0) info.SetName(names[next() % 4]);
        if (next() % 2 == 0) {
          info.SetPosition(
              Vec3(world.T.x + static_cast<float>(next() % 21) - 10.0f, static_cast<float>(next() % 21) - 10.0f, 0.0f));
        }
        contexts.push_back(info);
      }
      entities.push_back(entity);
    }
  }

  Interaction::eComplexAction rules;
  int opened = 0;
  std::vector<tRef<eGameEntity>> entities;
  std::vector<Interaction::eInfo> contexts;
};

eWorld& World() {
  static eWorld* world = new eWorld;
  return *world;
}

// The five tests as a designer's C++ would write them.
int Branch(const Interaction::eInfo& info, int opened) {
  using Interaction::eInfo;
  const auto* entity = static_cast<const eGameEntity*>(info.GetEntity());
  if (entity->GetInteractionHandler()->TestFlag(opened)) return 1;
  if (info.Has(eInfo::FlagData) && info.GetData() > 50.0f) return 2;
  if (info.Has(eInfo::FlagName)) {
    static const eTag mud("mud");
    static const eTag water("water");
    if (info.GetName() == mud || info.GetName() == water) return 3;
  }
  if (entity->GetImpregnability() == eGameEntity::ImpregnabilityFull) return 4;
  if (info.HasPosition()) {
    const Mat34& m = entity->GetWorldMatrix();
    const Vec3 column = CrossProduct(m.R1, m.R2);
    if (DotProduct(Difference(info.GetPosition(), m.T), column) / DotProduct(m.R0, column) > 0.0f) return 5;
  }
  return 6;
}

template <class Step>
void Run(benchmark::State& state, const Step& step) {
  eWorld& world = World();
  g_sum = 0;
  for (auto _ : state) {
    for (Interaction::eInfo& info : world.contexts) step(info);
    benchmark::ClobberMemory();
  }
  const double contexts = static_cast<double>(state.iterations()) * kEntities * kEvents;
  state.counters["contexts"] = contexts;
  state.counters["branch/context"] = static_cast<double>(g_sum) / contexts;
  state.counters["context"] = benchmark::Counter(contexts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void If(benchmark::State& state) {
  Interaction::eAction& action = *World().rules.At(0);
  Run(state, [&action](Interaction::eInfo& info) { action.Execute(info); });
}

void Booleans(benchmark::State& state) {
  const int opened = World().opened;
  Run(state, [opened](Interaction::eInfo& info) { g_sum += Branch(info, opened); });
}

BENCHMARK(If);
BENCHMARK(Booleans);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv, {{"if of five conditions / plain booleans", "If", "Booleans", 5.0}},
                              "context");
}
