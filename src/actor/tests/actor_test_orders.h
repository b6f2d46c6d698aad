// Orders and a brain state for the actor tests: an order of the class
// "eWait" that runs until told, a step that answers from a script and
// counts its phases, and the state "test_state" that records what it hears.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "actor/brain_state.h"
#include "order/order_registry.h"
#include "order/single_order.h"

namespace ActorTests {

// Runs until `done`; records its phases.
class eWaitOrder : public Order::eSingleOrder {
 public:
  explicit eWaitOrder(std::string mark = {}) : mark_(std::move(mark)) {}
  const char* GetClassName() const override { return "eWait"; }
  int32_t Step(int32_t phase) override {
    phases.push_back(phase);
    if (phase == 0) SetFlag(FlagActive, true);
    if (onStep) onStep(phase);
    return done ? Done : Running;
  }
  void GetDebugText(std::string& text) const override { text = mark_; }
  const std::string& Mark() const { return mark_; }

  std::vector<int32_t> phases;
  bool done = false;
  std::function<void(int32_t)> onStep;

 private:
  std::string mark_;
};

inline tRef<eWaitOrder> Wait(const std::string& mark = {}) { return tRef<eWaitOrder>(new eWaitOrder(mark), kAdoptRef); }

// A trivial registered order: done when stepped the given number of times.
class eCountedOrder : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eCountedOrder"; }
  int32_t Step(int32_t phase) override {
    if (phase == 2) return Running;
    return ++steps >= limit ? Done : Running;
  }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t steps = 0;
  int32_t limit = 1 << 30;
};

// Records the events it hears and the calls it gets.
class eTestState : public Actor::eBrainState {
 public:
  static constexpr const char* kName = "test_state";

  eTestState() { SetName(kName); }
  void Tick() override {
    ++ticks;
    if (onTick) onTick();
  }
  void Think() override { ++thinks; }
  // Each event as kind * 10 + b; leaving (4) also counts.
  void HandleEvent(const Actor::eBrainEvent& event) override {
    events.push_back(event.kind * 10 + event.b);
    if (event.kind == 4) ++leaves;
  }

  int32_t ticks = 0;
  int32_t thinks = 0;
  int32_t leaves = 0;
  std::vector<int32_t> events;
  std::function<void()> onTick;
};

}  // namespace ActorTests
