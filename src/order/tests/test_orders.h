// Orders for the tests and the fuzz target of the order framework: a
// scripted step that answers from a table per call and records the phases
// it was called with, a registered order with fields of its own for saved
// queues, and an order whose class is not registered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"
#include "order/single_order.h"

namespace OrderTests {

// Answers the step's calls from the table in turn (the last answer again
// once the table is used up; 0 for an empty table), and marks itself active
// at phase 0 when asked. Phase 2 calls answer nothing from the table.
class eScriptedStep : public Order::eSingleOrder {
 public:
  static constexpr const char* kClassName = "eScriptedStep";

  eScriptedStep() = default;
  explicit eScriptedStep(std::vector<int32_t> answers, bool active = false)
      : answers_(std::move(answers)), active_(active) {}
  ~eScriptedStep() override {
    if (released != nullptr) ++*released;
  }

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override {
    phases.push_back(phase);
    if (phase == 2) return 0;
    if (phase == 0 && active_) SetFlag(FlagActive, true);
    if (onStep) onStep(phase);
    if (answers_.empty()) return 0;
    const int32_t answer = answers_[std::min(used_, answers_.size() - 1)];
    ++used_;
    return answer;
  }
  void Load(eSDLReader& reader) override { mark = reader.GetInt(); }
  void Save(eSDLWriter& writer) const override { writer.Stream().WriteInt(mark); }

  std::vector<int32_t> phases;
  int32_t mark = 0;
  // Counted up when the order goes.
  int* released = nullptr;
  // Runs inside every step of phase 0 or 1, before the answer.
  std::function<void(int32_t phase)> onStep;

 private:
  std::vector<int32_t> answers_;
  size_t used_ = 0;
  bool active_ = false;
};

// A registered order with fields of its own: a time and a name.
class eNamedWait : public Order::eSingleOrder {
 public:
  static constexpr const char* kClassName = "eNamedWait";

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override { return phase == 2 ? 0 : Running; }
  void Load(eSDLReader& reader) override {
    ms = reader.GetInt();
    name = reader.GetString();
  }
  void Save(eSDLWriter& writer) const override {
    writer.Stream().WriteInt(ms);
    writer.WriteString(name);
  }
  void GetDebugText(std::string& text) const override { text = "waits " + std::to_string(ms) + "\nfor " + name; }

  int32_t ms = 0;
  std::string name;
};

// An order no registry record names.
class eUnsaved : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eUnsaved"; }
  int32_t Step(int32_t phase) override { return phase == 2 ? 0 : Running; }
};

// A new scripted step.
inline tRef<eScriptedStep> Scripted(std::vector<int32_t> answers, bool active = false) {
  return tRef<eScriptedStep>(new eScriptedStep(std::move(answers), active), kAdoptRef);
}

inline const Order::eRegistration g_scriptedStep(eScriptedStep::kClassName, &Order::Create<eScriptedStep>);
inline const Order::eRegistration g_namedWait(eNamedWait::kClassName, &Order::Create<eNamedWait>);

}  // namespace OrderTests
