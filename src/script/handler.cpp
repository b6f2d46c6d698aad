#include "script/handler.h"

#include <algorithm>

#include "core/game_time.h"
#include "core/thread_manager.h"
#include "platform/clock.h"
#include "script/actions_std.h"
#include "script/function_table.h"
#include "script/script_context.h"

namespace Script {

namespace {

// Whether the clock has reached the deadline; the difference is compared, so
// it holds across the wrap of the 32-bit count.
bool Reached(int32_t now, int32_t deadline) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(deadline)) >= 0;
}

}  // namespace

int32_t MsClockNow(uint8_t channel) {
  // Game time is kept in whole milliseconds already; taking it as it is keeps
  // the deadlines exact after hours of play, where a detour through float
  // seconds would round them.
  if (channel != 0) return Core::GetTime();
  const int64_t ticks = Platform::QueryPerformanceCounter() - Core::GetStartTime();
  return static_cast<int32_t>(static_cast<uint32_t>(ticks / Core::GetTicksPerMs()));
}

int32_t MsClockSetDeadline(uint8_t channel, float seconds) {
  return static_cast<int32_t>(static_cast<uint32_t>(MsClockNow(channel)) +
                              static_cast<uint32_t>(Core::SecondsToMs(seconds)));
}

eHandler::eHandler(eFunctionTable* table, uint8_t clockChannel) : clockChannel_(clockChannel), table_(table) {
  if (table_) ++table_->hosts_;
}

eHandler::~eHandler() {
  *alive_ = false;
  if (table_) --table_->hosts_;
}

void eHandler::AddDelay(eAction_Delay* action, std::unique_ptr<eContext> context, float seconds, const eTag& name) {
  const int32_t deadline = MsClockSetDeadline(clockChannel_, seconds);
  for (eDelayEntry& entry : delays_) {
    if (entry.action != action) continue;
    if (entry.context) entry.context->state &= ~eContext::kDelayedCopy;
    entry.context = std::move(context);
    entry.deadline = deadline;
    entry.pass = pass_;
    return;
  }
  delays_.push_back(eDelayEntry{action, std::move(context), name, deadline, pass_});
}

void eHandler::AddEffectDelay(const eTag& name, float seconds) {
  const int32_t deadline = MsClockSetDeadline(clockChannel_, seconds);
  for (eEffectDelay& entry : effectDelays_) {
    if (entry.name == name) {
      entry.deadline = deadline;
      entry.pass = pass_;
      return;
    }
  }
  effectDelays_.push_back(eEffectDelay{name, deadline, pass_});
}

void eHandler::KillDelay(const eTag& name) {
  for (auto it = effectDelays_.begin(); it != effectDelays_.end(); ++it) {
    if (it->name == name) {
      effectDelays_.erase(it);
      break;
    }
  }
  for (auto it = delays_.begin(); it != delays_.end(); ++it) {
    if (it->name == name) {
      delays_.erase(it);
      break;
    }
  }
}

void eHandler::RunDueDelays(const eContextMaker& makeContext) {
  const auto hostContext = [&] { return makeContext ? makeContext() : std::make_unique<eContext>(this); };
  const uint32_t pass = ++pass_;
  // A fired action may destroy this host (an object removed by its own
  // script): the run ends there, touching nothing of the host.
  const std::shared_ptr<const bool> alive = alive_;
  for (;;) {
    const int32_t now = MsClockNow(clockChannel_);
    auto due = [&](const auto& entry) { return entry.pass != pass && Reached(now, entry.deadline); };

    auto delay = std::find_if(delays_.begin(), delays_.end(), due);
    if (delay != delays_.end()) {
      eDelayEntry entry = std::move(*delay);
      delays_.erase(delay);
      // A client's own context takes over what a "delay_ex" saved.
      std::unique_ptr<eContext> own;
      if (!entry.context || makeContext) {
        own = hostContext();
        if (entry.context) {
          own->arguments = entry.context->arguments;
          own->state = entry.context->state;
        }
      }
      eContextScope current(own ? own.get() : entry.context.get());
      entry.action->Fire();
      if (!*alive) return;
      continue;
    }

    auto effect = std::find_if(effectDelays_.begin(), effectDelays_.end(), due);
    if (effect != effectDelays_.end()) {
      const eTag name = effect->name;
      effectDelays_.erase(effect);
      const int column = table_ ? table_->FindEffectColumn(name) : -1;
      if (column >= 0) hostContext()->ExecuteIfBound(static_cast<uint8_t>(column));
      if (!*alive) return;
      continue;
    }
    break;
  }
}

}  // namespace Script
