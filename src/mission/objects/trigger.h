// A trigger: a named pair of a condition and a block of actions. While the
// mission runs it tests its condition every 250 ms of game time and, when the
// condition turns true, starts its actions as a mission thread. Without
// autoreset it fires once and stays on until something switches it off; with
// autoreset it follows its condition, running its actions on every change
// from false to true and resetting its condition on every change back. A
// disabled trigger is neither tested nor switched, and keeps its state.
//
// Its properties (the trigger's block in the "triggers" block, and the
// property editor): "disabled" (read, never written: the vector writes the
// "#" mark instead), "on", "autoreset", "condition" (the condition's own
// blocks) and "actions" (the action block's statements). While the
// collection's property mode is 1 (the editor's mission-state view) a
// trigger shows one unnamed switch instead, which switches it through
// SetState.
//
// Quant step (the property editor between quanta).
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/server.h"
#include "mission/terms/condition.h"
#include "mission/threads/thread_statement.h"

namespace Helper {

class eSearch;

class eTrigger : public DDA::eServer {
 public:
  // The flag word.
  static constexpr uint32_t FlagOn = 1u << 0;  // fired, in its true state
  static constexpr uint32_t FlagDisabled = 1u << 1;
  static constexpr uint32_t FlagAutoreset = 1u << 2;
  // The period of the condition's test.
  static constexpr int32_t kPeriodMs = 250;

  // Off, enabled, no autoreset, the empty name, an empty condition and an
  // empty action block.
  eTrigger();
  ~eTrigger() override;
  eTrigger(const eTrigger&) = delete;
  eTrigger& operator=(const eTrigger&) = delete;

  void DDA_Handle() override;

  // The one way to switch the trigger with effects: nothing when it is
  // disabled, when the mission is lost or when the state is already `on`.
  // Switching on starts the actions as a thread of this trigger; unless that
  // switched the trigger off again, it stops there. Otherwise (switching
  // off) the condition is reset.
  void SetState(bool on);
  // The periodic test, once per quant while the mission runs. The first call
  // schedules the first test at a random phase within one period (one draw
  // from the shared generator) and tests at once; after that it tests
  // whenever the schedule is due and advances the schedule by one period.
  void Update();
  // The search visit: a command context around the condition's terms (each
  // in a term context) and the actions' statements.
  void Search(eSearch& search);

  const eTag& GetName() const { return name_; }
  // Lower-cased and interned; the empty text gives the empty name.
  void SetName(const char* name);

  uint32_t GetFlags() const { return flags_; }
  bool IsOn() const { return (flags_ & FlagOn) != 0; }
  bool IsDisabled() const { return (flags_ & FlagDisabled) != 0; }
  bool IsAutoreset() const { return (flags_ & FlagAutoreset) != 0; }
  // The bits alone, without effects (the properties, the vector's mark).
  void SetFlag(uint32_t flag, bool set) { flags_ = set ? (flags_ | flag) : (flags_ & ~flag); }

  eCondition& GetCondition() { return condition_; }
  Thread::eBlock& GetActions() { return actions_; }
  // The game time of the next test; 0 before the first.
  int32_t GetNextCheck() const { return nextCheck_; }

 private:
  void HandleStateSwitch();
  void HandleCondition();

  eCondition condition_;
  // Held in the trigger, not beside it: a search reaches the actions without
  // another object to fetch, and calls the block's own search directly.
  Thread::eBlock actions_;
  uint32_t flags_ = 0;
  eTag name_;
  int32_t nextCheck_ = 0;
};

}  // namespace Helper
