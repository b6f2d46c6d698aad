// A quant of 1,000 actors' brains: each brain's per-quant order step (its
// state order, held orders and order queue) and its brain pass (the status
// flags, the attack range's period, the zone), every brain with a queue of
// three orders of a trivial registered class whose step counts its calls,
// beside a plain loop that does the same steps on plain structs: the state
// order and held orders looked at, the queue walked to its front order as
// the complex order does (keep count, displaced child, deferred clear and
// stop), that order updated as a single order is (retry wait, finished,
// phase, result and status cell) and its step run, the zone centre taken
// from the actor's position (parent, chassis, entity) while orders are
// queued; then the flags cleared, the sensor, move control and squad fire
// looked at, the period checked, the zone and lock looked at. What is the
// same for the whole quant (the time, the quant step) the plain loop reads
// once. The plain structs are laid out as the brains and orders are (each
// brain and each order an allocation of its own, the orders reached through
// the brain's list, the position through the actor), so the peer differs in
// what the framework adds to the steps (its virtual operations, counted
// handles and calls across the libraries), not in the work or where the
// objects lie. Before timing, both run 50 quanta and must have stepped every
// front order the same number of times, kept the same status words and put
// every zone centre at the same point. Each side reports its actors per
// quant.
//
//   taskset -c 2 build/bench/brain_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/linker.h"
#include "math/vec3.h"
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

// The plain side: what the brains and orders keep that the steps touch, as
// plain structs, and the steps as plain code.
struct ePlainOrder {
  uint32_t flags = 0;
  int32_t result = Order::eOrder::Running;
  int32_t retryTimer = 0;
  // The result word of a bound status cell.
  int32_t* cell = nullptr;
  int32_t steps = 0;
};
struct ePlainQueue {
  // Updating, clear pending, stop pending and the deferred keep count, as
  // the complex order keeps them.
  uint32_t control = 0;
  std::vector<std::unique_ptr<ePlainOrder>> orders;
  ePlainOrder* pendingStop = nullptr;
};
struct ePlainHeld {
  int32_t due = 0;
  uint32_t flags = 0;
  std::unique_ptr<ePlainOrder> order;
};
// A stage-1 memory record's relation word.
struct ePlainRecord {
  uint32_t relation = 0;
};
struct ePlainBrain {
  const eActor* actor = nullptr;
  uint32_t status = Actor::eBrain::kInitialStatus;
  std::unique_ptr<ePlainQueue> stateOrder;
  std::vector<ePlainHeld> held;
  ePlainQueue queue;
  const std::vector<ePlainRecord>* sensor = nullptr;
  const bool* squadFiredUpon = nullptr;
  const void* root = nullptr;
  int32_t ticks = 0;
  Actor::eMoveControl moveControl;
  int32_t nextRefresh = 0;
  float attackRange = 0.0f;
  float zoneX = 0.0f;
  float zoneY = 0.0f;
};

constexpr uint32_t kStarted = Order::eOrder::FlagStarted;
constexpr uint32_t kFinished = Order::eOrder::FlagFinished;
constexpr uint32_t kWaiting = Order::eOrder::FlagWaiting;
constexpr uint32_t kStopPending = Order::eOrder::FlagStopPending;
constexpr uint32_t kUpdating = 0x1;
constexpr uint32_t kClearPending = 0x2;
constexpr uint32_t kQueueStopPending = 0x4;

// The trivial order's step: counts, runs for ever.
int32_t PlainStep(ePlainOrder& order, int32_t phase) {
  if (phase != 2) ++order.steps;
  return Order::eOrder::Running;
}

void StopPlain(ePlainOrder& order) {
  if (!(order.flags & kStarted)) return;
  order.flags &= ~(kStarted | kStopPending);
}

// The single order's update: the retry wait, the finished result, the step
// of its phase and its result.
int32_t UpdatePlainOrder(ePlainOrder& order, int32_t quantStep) {
  if (order.flags & kWaiting) {
    order.retryTimer -= quantStep;
    if (order.retryTimer > 0) return Order::eOrder::Running;
    order.flags &= ~kWaiting;
  }
  if (order.flags & kFinished) return order.result;
  int32_t result = Order::eOrder::Running;
  if (order.flags & kStarted) {
    result = PlainStep(order, 1);
  } else {
    order.flags |= kStarted;
    result = PlainStep(order, 0);
  }
  order.result = result;
  if (order.cell != nullptr) *order.cell = result;
  if (result == Order::eOrder::Running) return result;
  StopPlain(order);
  order.flags |= kFinished;
  return result;
}

// The complex order's update: the keep count, the displaced child stopped,
// the front children run until one keeps running, the deferred work.
int32_t UpdatePlainQueue(ePlainQueue& queue, int32_t quantStep) {
  const auto keep = static_cast<uint32_t>(std::min<size_t>(queue.orders.size(), 0xFFFF));
  queue.control = (queue.control & 0x7u) | (keep << 3) | kUpdating;
  if (queue.pendingStop != nullptr) StopPlain(*std::exchange(queue.pendingStop, nullptr));
  int32_t value = Order::eOrder::Done;
  while (!queue.orders.empty()) {
    if (UpdatePlainOrder(*queue.orders.front(), quantStep) == Order::eOrder::Running) {
      value = Order::eOrder::Running;
      break;
    }
    queue.orders.erase(queue.orders.begin());
  }
  queue.control &= ~kUpdating;
  if (queue.control & kClearPending) queue.orders.clear();
  if ((queue.control & kQueueStopPending) && !queue.orders.empty()) StopPlain(*queue.orders.front());
  queue.control &= ~(kClearPending | kQueueStopPending);
  return value;
}

// The actor's position: the parent's while linked, else the chassis' (none
// here), else the entity's.
void PlainPosition(const eActor& actor, float& x, float& y) {
  const eGameEntity* parent = actor.GetLinker().GetParent();
  const Vec3 at = parent               ? parent->GetPosition()
                  : actor.GetChassis() ? actor.GetChassisPosition()
                                       : actor.GetPosition();
  x = at.x;
  y = at.y;
}

std::vector<std::unique_ptr<ePlainBrain>>& Plains() {
  static std::vector<std::unique_ptr<ePlainBrain>> plains = [] {
    std::vector<std::unique_ptr<ePlainBrain>> made;
    for (int i = 0; i < kActors; ++i) {
      auto brain = std::make_unique<ePlainBrain>();
      brain->actor = World().actors[static_cast<size_t>(i)].Get();
      for (int o = 0; o < kOrders; ++o) brain->queue.orders.push_back(std::make_unique<ePlainOrder>());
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
  // The same for the whole quant.
  const int32_t now = Core::GetTime();
  const int32_t quantStep = Core::GetQuantControl().GetQuantStep();
  for (const std::unique_ptr<ePlainBrain>& plain : Plains()) {
    ePlainBrain& brain = *plain;
    // The order step: the state order, the held orders that are due, the
    // queue, and the zone following the actor while orders are queued.
    if (brain.stateOrder) {
      if (UpdatePlainQueue(*brain.stateOrder, quantStep) != Order::eOrder::Running) brain.stateOrder.reset();
    }
    while (!brain.held.empty() && now >= brain.held.front().due &&
           (brain.queue.orders.empty() ||
            (brain.held.front().flags & (Order::eOrderFlags::Now | Order::eOrderFlags::Reset)))) {
      brain.queue.orders.push_back(std::move(brain.held.front().order));
      brain.held.erase(brain.held.begin());
    }
    if ((brain.status & (Actor::eBrain::StatusOff | Actor::eBrain::StatusQueueRuns)) ==
        Actor::eBrain::StatusQueueRuns) {
      UpdatePlainQueue(brain.queue, quantStep);
      if (!brain.queue.orders.empty()) PlainPosition(*brain.actor, brain.zoneX, brain.zoneY);
    }
    // The pass: the flags from the sensor, the move control, the squad's
    // fire, the range's period, the zone, and the states (none here).
    brain.status &= ~Actor::eBrain::StatusFromSensor;
    if (brain.sensor) {
      for (const ePlainRecord& record : *brain.sensor) {
        if (record.relation & 0x100) brain.status |= Actor::eBrain::StatusSensorAttacking;
        if (record.relation & 0x200) brain.status |= Actor::eBrain::StatusAttacked;
      }
    }
    if (brain.moveControl.mode == Actor::MoveControlDisable && (brain.status & Actor::eBrain::StatusAttacked) &&
        (brain.moveControl.enableOn & 1u)) {
      brain.moveControl.mode = Actor::MoveControlEnable;
    }
    const bool firedUpon =
        brain.squadFiredUpon ? *brain.squadFiredUpon : (brain.status & Actor::eBrain::StatusFiredUpon) != 0;
    brain.status =
        firedUpon ? (brain.status | Actor::eBrain::StatusUnderFire) : (brain.status & ~Actor::eBrain::StatusUnderFire);
    if (brain.nextRefresh == 0) {
      brain.nextRefresh = now + static_cast<int32_t>(static_cast<double>(Core::Random()) / 16777216.0 * 1000);
      brain.attackRange = 1e38f;
    } else if (static_cast<uint32_t>(now) >= static_cast<uint32_t>(brain.nextRefresh)) {
      brain.nextRefresh += 1000;
      brain.attackRange = 1e38f;
    }
    if (brain.status & (Actor::eBrain::StatusReturnToSlot | Actor::eBrain::StatusMoveTask)) {
      PlainPosition(*brain.actor, brain.zoneX, brain.zoneY);
    }
    if ((brain.status & (Actor::eBrain::StatusLockMask | Actor::eBrain::StatusOff)) == 0 && brain.root) ++brain.ticks;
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
    if (!front || front->steps != plain.queue.orders.front()->steps ||
        brain.GetQueue().Count() != plain.queue.orders.size() || brain.GetStatus() != plain.status ||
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
