// The script host of one object: its tagged flags, its variables, its
// pending delays and the function table its tags selected. A host is made on
// a table of a core and must be destroyed before that core is cleared.
//
// Delays count milliseconds on the host's clock channel: channel 0 is real
// time since start-up, any other channel game time. "delay" and "delay_ex"
// schedule an action list under the scheduling action (running the same
// action again before it fires restarts it), "delay_effect" schedules a named
// effect, "kill_delay" cancels by name. RunDueDelays fires what is due.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "dda/value.h"
#include "script/tagged_flags.h"

namespace Script {

class eAction_Delay;
class eContext;
class eFunctionTable;

// The order of variable keys: by name.
struct eTagLess {
  bool operator()(const eTag& a, const eTag& b) const { return a.GetText() < b.GetText(); }
};

// `pass` stamps an entry with the run of eHandler::RunDueDelays during which
// it was scheduled, so that a run never fires what it scheduled itself.
struct eEffectDelay {
  eTag name;
  int32_t deadline = 0;  // milliseconds on the host's clock
  uint32_t pass = 0;
};

struct eDelayEntry {
  eAction_Delay* action = nullptr;    // the scheduling action; the core owns it
  std::unique_ptr<eContext> context;  // the saved context of "delay_ex", or null
  eTag name;
  int32_t deadline = 0;
  uint32_t pass = 0;
};

// Now, in milliseconds: game time on a non-zero channel; on channel 0 the
// real time since start-up (performance counter since the start mark).
int32_t MsClockNow(uint8_t channel);
// now + the seconds as milliseconds (truncated toward zero).
int32_t MsClockSetDeadline(uint8_t channel, float seconds);

class eHandler {
 public:
  using eVariables = std::map<eTag, DDA::eValue, eTagLess>;

  // A host with no flags, variables or delays. The table may be null: such a
  // host runs nothing.
  eHandler(eFunctionTable* table, uint8_t clockChannel);
  eHandler(const eHandler&) = delete;
  eHandler& operator=(const eHandler&) = delete;
  virtual ~eHandler();

  // Schedules the action's list to fire after the seconds, or, when the
  // action is pending already, replaces its saved context and deadline.
  void AddDelay(eAction_Delay* action, std::unique_ptr<eContext> context, float seconds, const eTag& name);
  // Schedules the named effect, or moves the deadline of a pending one.
  void AddEffectDelay(const eTag& name, float seconds);
  // Removes the first pending effect and the first pending delay entry of the
  // name, if any.
  void KillDelay(const eTag& name);

  // Fires every entry whose deadline the host's clock has reached: a delay
  // entry runs its action's list (eAction::Fire) with its saved context
  // current, or a fresh context for this host when none was saved; an effect
  // delay runs the effect's column of the host's table, when the table binds
  // it. Each entry is taken off its list before it runs. Delay entries run
  // before effect delays, each list in its order. An entry scheduled while
  // this runs (also one that reschedules itself with no delay) waits for the
  // next call. The client calls it on its own clock: a page per frame, a
  // game object per quant. An action that destroys the host ends the run.
  // A client whose actions need more than the host (a page's actions work on
  // the page) passes what makes its context, which then also carries the
  // arguments and state an entry saved; without it an entry that saved none,
  // and an effect, run in a plain context for this host.
  using eContextMaker = std::function<std::unique_ptr<eContext>()>;
  void RunDueDelays(const eContextMaker& makeContext = nullptr);

  eFunctionTable* GetTable() const { return table_; }
  uint8_t GetClockChannel() const { return clockChannel_; }

  eTaggedFlags flags;
  eVariables variables;

  const std::vector<eEffectDelay>& GetEffectDelays() const { return effectDelays_; }
  const std::vector<eDelayEntry>& GetDelays() const { return delays_; }

 private:
  std::vector<eEffectDelay> effectDelays_;
  std::vector<eDelayEntry> delays_;
  uint8_t clockChannel_;
  eFunctionTable* table_;
  uint32_t pass_ = 0;
  // Cleared by the destructor; RunDueDelays keeps a copy to notice it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Script
