// Raising an interaction event beside a plain switch over the same actions.
// 100 game entities of two types (tanks and heavy tanks) each take 100
// bullet hits per iteration: 10,000 raises. A raise goes the whole way a hit
// goes: through the physics' entry to the rules, the type's table (the
// column of the kind), the inherit walk down the matching rows (the generic
// block, then the tank block, which inherits), three actions, and the
// extender hooks of the entity's state (none here). The peer runs the same
// three action objects on a context of its own, chosen by a switch on the
// event kind: what a hand-written dispatch would cost.
//
// Both report the raises made ("raises") and the sum the actions added per
// raise ("sum/raise"), which must be equal.
//
//   taskset -c 2 build/bench/interaction_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "interaction/rules.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "side_by_side.h"

namespace {

constexpr int kEntities = 100;
constexpr int kRounds = 100;

int64_t g_sum = 0;

// "add" n: adds n, and a bit of the entity's address, to the sum.
class eAdd : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    g_sum += value + static_cast<int64_t>(reinterpret_cast<uintptr_t>(info.GetEntity()) >> 4 & 1);
  }
  void Parse(eSDLReader& reader) override { value = reader.GetInt(); }

  int64_t value = 0;
};
const Interaction::tActionRegistrar<eAdd> g_add("add");

const char* const kTables = R"(
  {"generic" {on bullet_hit {add 1}}}
  {"tank" {on bullet_hit {add 2} {add 3}} {on "door" {add 9}}}
  {"heavy tank" {on blast {add 5}}}
)";

struct eWorld {
  eWorld() {
    std::string text = kTables;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    Interaction::ReadEntityBlocks(reader);
    reader.Close();
    for (int i = 0; i < kEntities; ++i) {
      tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
      entity->SendEvent(eEntity::EventLoadBegin);
      entity->GetGeneric()->props.FromString(i % 2 ? "tank" : "heavy tank", ' ');
      entity->GetGeneric()->interactionType = Interaction::GetEntityInfo(entity->GetGeneric()->props);
      (void)entity->CreateInteractionHandler();
      entities.push_back(entity);
    }
    // The actions in the order the raise runs them.
    const auto& blocks = Interaction::EntityBlocks();
    actions = {blocks[0]->handlers[0]->actions.At(0), blocks[1]->handlers[0]->actions.At(0),
               blocks[1]->handlers[0]->actions.At(1)};
  }

  std::vector<tRef<eGameEntity>> entities;
  std::vector<Interaction::eAction*> actions;
};

eWorld& World() {
  static eWorld* world = new eWorld;
  return *world;
}

template <class Raise>
void Run(benchmark::State& state, const Raise& raise) {
  eWorld& world = World();
  g_sum = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (const tRef<eGameEntity>& entity : world.entities) raise(*entity);
    }
    benchmark::ClobberMemory();
  }
  state.counters["raises"] = static_cast<double>(state.iterations()) * kEntities * kRounds;
  state.counters["sum/raise"] = static_cast<double>(g_sum) / (static_cast<double>(state.iterations()) * kEntities * kRounds);
  state.counters["raise"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEntities * kRounds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Raise(benchmark::State& state) {
  Run(state, [](eGameEntity& entity) {
    Interaction::eInfo info(&entity);
    info.RunIfValid(entity.GetGeneric()->interactionType->GetColumn(Interaction::EventBulletHit, 0));
  });
}

void Switch(benchmark::State& state) {
  const std::vector<Interaction::eAction*>& actions = World().actions;
  Run(state, [&actions](eGameEntity& entity) {
    Interaction::eInfo info(&entity);
    int kind = Interaction::EventBulletHit;
    benchmark::DoNotOptimize(kind);
    switch (kind) {
      case Interaction::EventBulletHit:
        actions[0]->Execute(info);
        actions[1]->Execute(info);
        actions[2]->Execute(info);
        break;
      case Interaction::EventBlast:
        actions[0]->Execute(info);
        break;
      default:
        break;
    }
  });
}

BENCHMARK(Raise);
BENCHMARK(Switch);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv, {{"raise / switch over the same actions", "Raise", "Switch", 5.0}}, "raise");
}
