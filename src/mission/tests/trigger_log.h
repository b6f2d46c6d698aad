// What a mission played, for tests that play a level twice (straight on and
// saved, loaded and resumed) and compare: the test commands' log and the
// triggers' switches, each line (quant, command or "on"/"off", trigger,
// value).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_time.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/tests/mission_test_commands.h"

namespace MissionTests {

using eLine = std::tuple<int32_t, std::string, std::string, int32_t>;

class eTriggerLog {
 public:
  explicit eTriggerLog(int32_t quantMs) : quantMs_(quantMs) {}

  void Clear() {
    switches_.clear();
    states_.clear();
  }
  // Notes every trigger that switched since the last call (one that starts
  // off is not a switch).
  void NoteSwitches() {
    for (const Helper::eTrigger* trigger : Helper::Triggers()) {
      const std::string name = trigger->GetName().GetText();
      const auto known = states_.find(name);
      if (known != states_.end() && known->second == trigger->IsOn()) continue;
      if (known != states_.end() || trigger->IsOn()) {
        switches_.emplace_back(Core::GetTime() / quantMs_, trigger->IsOn() ? "on" : "off", name, 0);
      }
      states_[name] = trigger->IsOn();
    }
  }
  // The log from the quant on: the commands, then the switches, each in
  // their order.
  std::vector<eLine> LogFrom(int32_t quant) const {
    std::vector<eLine> lines;
    for (const eLogged& logged : CommandLog()) {
      if (logged.time < quant * quantMs_) continue;
      const std::string trigger = logged.context.trigger ? logged.context.trigger->GetName().GetText() : "";
      lines.emplace_back(logged.time / quantMs_, logged.command, trigger, logged.value);
    }
    for (const eLine& line : switches_) {
      if (std::get<0>(line) >= quant) lines.push_back(line);
    }
    return lines;
  }
  size_t SwitchCount() const { return switches_.size(); }

 private:
  int32_t quantMs_;
  std::vector<eLine> switches_;
  std::map<std::string, bool> states_;
};

}  // namespace MissionTests
