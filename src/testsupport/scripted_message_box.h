#pragma once

#include <deque>
#include <vector>

#include "platform/message_box.h"

namespace TestSupport {

// Answers message boxes from a script and records every box shown. With the
// script empty it answers OK (Cancel where Retry/Cancel is offered).
class eScriptedMessageBox {
 public:
  eScriptedMessageBox();
  ~eScriptedMessageBox();
  eScriptedMessageBox(const eScriptedMessageBox&) = delete;
  eScriptedMessageBox& operator=(const eScriptedMessageBox&) = delete;

  void Answer(Platform::eAnswer answer) { script_.push_back(answer); }
  const std::vector<Platform::eMessageBoxRequest>& Shown() const { return shown_; }

 private:
  std::deque<Platform::eAnswer> script_;
  std::vector<Platform::eMessageBoxRequest> shown_;
};

}  // namespace TestSupport
