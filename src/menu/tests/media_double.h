// A recording double of the media manager for the menus' tests: each Play
// gets the next handle (or, for a file it was told to refuse, -1 after
// sending 114 with -1, as the manager does); every call is kept as a line
// ("play name channel fade [loop] [refused]", "stop name fade"). End sends
// 114 for a handle, as the manager does when a stream ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "gamecontrol/interface_events.h"
#include "menu/media.h"

namespace MenuTests {

class eMediaDouble : public GUI::eMediaCalls {
 public:
  int32_t Play(const std::string& name, int32_t channel, float fadeSeconds, bool loop) override {
    const bool refused = refused_.count(name) != 0;
    calls_.push_back("play " + name + " " + std::to_string(channel) + " " + Seconds(fadeSeconds) +
                     (loop ? " loop" : "") + (refused ? " refused" : ""));
    if (refused) {
      End(-1);
      return -1;
    }
    return next_++;
  }
  void Stop(const std::string& name, float fadeSeconds) override {
    calls_.push_back("stop " + name + " " + Seconds(fadeSeconds));
  }

  void Refuse(const std::string& name) { refused_.insert(name); }
  static void End(int32_t handle) {
    eEvent ended{.id = GameControl::kEventMediaStopped, .data = handle};
    eEvent::Send(ended);
  }
  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  static std::string Seconds(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(seconds));
    return text;
  }

  std::vector<std::string> calls_;
  std::set<std::string> refused_;
  int32_t next_ = 0;
};

}  // namespace MenuTests
