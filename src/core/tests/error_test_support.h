// What a fatal error showed: tests run an action that must raise, read the
// text of the "Exception" box it showed, and leave the error flags clear.
#pragma once

#include <string>

#include "core/error.h"
#include "core/tests/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace CoreTests {

// Runs `action`, which must raise a fatal error, and returns the whole text
// of the last "Exception" box ("<nothing raised>" when it returned normally,
// "<no error box>" when it raised without one). The error flags are clear
// again afterwards.
template <class Action>
std::string RaisedMessage(Action&& action) {
  const eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  try {
    action();
  } catch (const Error::eFatal&) {
    for (auto it = boxes.Shown().rbegin(); it != boxes.Shown().rend(); ++it) {
      if (it->caption == "Exception") return it->text;
    }
    return "<no error box>";
  }
  return "<nothing raised>";
}

// The message of the error `action` raises: the box text before the source
// position " (file, line)".
template <class Action>
std::string FatalMessage(Action&& action) {
  const std::string text = RaisedMessage(action);
  return text.substr(0, text.rfind(" ("));
}

}  // namespace CoreTests
