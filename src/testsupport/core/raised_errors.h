// What a fatal error showed: tests run an action that must raise, read the
// text of the "Exception" box it showed, and leave the error flags clear.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "testsupport/core/state_guards.h"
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

// Runs `action`, which must raise a fatal error showing one box, and returns
// the message of that box: its text before the source position
// " (file, line)"; empty when the error showed no box or more than one. The
// error flags are clear again afterwards.
template <class Action>
std::string FatalMessage(Action&& action) {
  const eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_THROW(action(), Error::eFatal);
  if (boxes.Shown().size() != 1) return "";
  const std::string& text = boxes.Shown()[0].text;
  return text.substr(0, text.rfind(" ("));
}

}  // namespace CoreTests
