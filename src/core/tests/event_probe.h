// A receiver for the event, timer and quant-control tests: it writes what it
// hears into a shared log ("name:id", "name:timer:key", "name:dropped:id") and
// can run a test's action on each call.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/eventable.h"

namespace TestSupport {

using eEventLog = std::vector<std::string>;

class eEventProbe : public eEventable {
 public:
  eEventProbe(std::string name, eEventLog* log) : name_(std::move(name)), log_(log) {}

  std::function<void(eEvent&)> onEvent;
  std::function<void(int)> onTimer;

  void HandleEvent(eEvent& event) override {
    log_->push_back(name_ + ":" + std::to_string(event.id));
    last = event;
    if (onEvent) onEvent(event);
  }
  void OnTimer(int key) override {
    log_->push_back(name_ + ":timer:" + std::to_string(key));
    if (onTimer) onTimer(key);
  }
  void OnTimedEventDropped(eEvent* event) override { log_->push_back(name_ + ":dropped:" + std::to_string(event->id)); }

  eEvent last;

 private:
  std::string name_;
  eEventLog* log_;
};

}  // namespace TestSupport
