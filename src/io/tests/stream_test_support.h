// Small helpers shared by the stream tests.
#pragma once

#include <initializer_list>
#include <string>

#include "core/error.h"
#include "core/tests/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace StreamTest {

// A byte string from numbers, for expected encodings.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string result;
  for (int b : bytes) result.push_back(static_cast<char>(b));
  return result;
}

// Runs `action`, which must raise a fatal error, and returns the text of the
// error box ("<nothing raised>" when it returned normally). The error flags
// are clear again afterwards.
template <class Action>
std::string RaisedMessage(Action&& action) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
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

}  // namespace StreamTest
