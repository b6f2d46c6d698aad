// A quant of 1,000 actors' brains: each brain's per-quant order step (its
// state order, held orders and order queue) and its brain pass (the status
// flags, the attack range's period, the zone), every brain with a queue of
// three orders of a trivial registered class whose step counts its calls,
// beside a plain loop that does the same steps on plain structs: the front
// order of three counted once a quant, the zone centre taken from the
// actor's position while orders are queued, the flags cleared and the
// period checked. The plain structs are laid out as the brains and orders
// are (each actor's brain and each order an allocation of its own, the
// orders reached through the brain's list, the position through the
// actor), so the peer differs in what the framework adds to the steps (its
// virtual operations, counted handles, checks and calls across the
// libraries), not in where the objects lie. Before timing, both run 50 quanta and must have stepped
// every front order the same number of times and put every zone centre at
// the same point. Each side reports its actors per quant.
//
//   taskset -c 2 build/bench/brain_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "order/order_registry.h"
#include "order/single_order.h"
#include "side_by_side.h"

namespace {

constexpr int kActors = 1000;
constexpr int kOrders = 3;
constexpr int32_t kQuantMs = 50;

// Runs for ever, counting its steps.
class eTrivialOrder : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eBenchTrivial"; }
  int32_t Step(int32_t phase) override {
    if (phase != 2) ++steps;
    return Running;
  }
  int32_t steps = 0;
};

const Order::eRegistration g_trivial("eBenchTrivial", &Order::Create<eTrivialOrder>);

struct eWorld {
  eWorld() {
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Core::GetQuantControl().SetTime(1000);
    for (int i = 0; i < kActors; ++i) {
      tRef<eActor> actor(new eActor(), kAdoptRef);
      actor->SetState(eEntity::StatePrototype, false);
      actor->WorldMatrix().T = Vec3(static_cast<float>(i % 40) * 25.0f, static_cast<float>(i / 40) * 25.0f, 0.0f);
      actor->SetBrain(Actor::CreateBrain<Actor::eBrain>());
      for (int o = 0; o < kOrders; ++o) {
        tRef<eTrivialOrder> order(new eTrivialOrder(), kAdoptRef);
        (void)actor->AddOrder(order, Order::eOrderFlags(Order::eOrderFlags::Queue));
      }
      actors.push_back(actor);
    }
  }
  std::vector<tRef<eActor>> actors;
};

eWorld& World() {
  static eWorld world;
  return world;
}

// The plain side: what the brains keep that the steps touch.
struct ePlainOrder {
  uint32_t flags = 0;
  int32_t steps = 0;
};
struct ePlainBrain {
  const eActor* actor = nullptr;
  std::vector<std::unique_ptr<ePlainOrder>> orders;
  uint32_t status = Actor::eBrain::kInitialStatus;
  int32_t nextRefresh = 0;
  float zoneX = 0.0f;
  float zoneY = 0.0f;
};

std::vector<std::unique_ptr<ePlainBrain>>& Plains() {
  static std::vector<std::unique_ptr<ePlainBrain>> plains = [] {
    std::vector<std::unique_ptr<ePlainBrain>> made;
    for (int i = 0; i < kActors; ++i) {
      auto brain = std::make_unique<ePlainBrain>();
      brain->actor = World().actors[static_cast<size_t>(i)].Get();
      for (int o = 0; o < kOrders; ++o) brain->orders.push_back(std::make_unique<ePlainOrder>());
      made.push_back(std::move(brain));
    }
    return made;
  }();
  return plains;
}

void NextTime() { Core::GetQuantControl().SetTime(Core::GetTime() + kQuantMs); }

[[gnu::noinline]] void Quant() {
  NextTime();
  for (const tRef<eActor>& actor : World().actors) {
    Actor::eBrain& brain = *actor->GetBrain();
    brain.UpdateStateOrder();
    brain.Update();
  }
}

[[gnu::noinline]] void Plain() {
  NextTime();
  const int32_t now = Core::GetTime();
  for (const std::unique_ptr<ePlainBrain>& plain : Plains()) {
    ePlainBrain& brain = *plain;
    // The order step: the front order stepped, the zone following the actor.
    ePlainOrder& front = *brain.orders.front();
    front.flags |= Order::eOrder::FlagStarted;
    ++front.steps;
    const Vec3& position = brain.actor->GetPosition();
    brain.zoneX = position.x;
    brain.zoneY = position.y;
    // The pass: the flags from the sensor cleared, the range's period.
    brain.status &= ~Actor::eBrain::StatusFromSensor;
    if (brain.nextRefresh == 0) {
      brain.nextRefresh = now + static_cast<int32_t>(static_cast<double>(Core::Random()) / 16777216.0 * 1000);
    } else if (now >= brain.nextRefresh) {
      brain.nextRefresh += 1000;
    }
  }
}

bool SameWork(std::string& why) {
  static bool checked = false;
  static bool same = true;
  if (checked) return same;
  checked = true;
  for (int quant = 0; quant < 50; ++quant) {
    Quant();
    Plain();
  }
  for (size_t i = 0; i < World().actors.size(); ++i) {
    Actor::eBrain& brain = *World().actors[i]->GetBrain();
    const auto* front = static_cast<const eTrivialOrder*>(brain.GetQueue().Front());
    const ePlainBrain& plain = *Plains()[i];
    if (!front || front->steps != plain.orders.front()->steps || brain.GetQueue().Count() != static_cast<size_t>(kOrders) ||
        brain.GetZoneCentre().x != plain.zoneX || brain.GetZoneCentre().y != plain.zoneY) {
      why = "brain " + std::to_string(i) + " did other work than the plain loop";
      same = false;
      break;
    }
  }
  return same;
}

void Run(benchmark::State& state, bool ours) {
  if (std::string why; !SameWork(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    if (ours) {
      Quant();
    } else {
      Plain();
    }
  }
  state.counters["actors"] = kActors;
  state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kActors,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Brains(benchmark::State& state) { Run(state, true); }
void BM_PlainBrains(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Brains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBrains)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: the brains' order step and pass cost at most twice the plain loop
  // that does the same steps on plain structs.
  return Bench::RunSideBySide(argc, argv, {{"brains / plain brains", "BM_Brains", "BM_PlainBrains", 2.0}},
                              "per_actor");
}
