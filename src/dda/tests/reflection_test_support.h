// Fixtures for the tests of requests, handlers and servers: the text a
// server packs to, loading a server from text, the message of a fatal error,
// and the warning lines written while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/tests/state_guards.h"
#include "dda/server.h"
#include "dda/tests/text_data_support.h"
#include "dda/type_registry.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/scripted_message_box.h"

namespace DDATests {

// What DDA::Pack writes for the server into a fresh writer.
inline std::string Packed(DDA::eServer& server) {
  return Written([&](eSDLWriter& writer) { DDA::Pack(server, writer); });
}

// DDA::Unpack of the server from the text; the reader is closed afterwards.
inline void Load(DDA::eServer& server, const std::string& text) {
  eTextReader reader(text);
  DDA::Unpack(server, *reader);
  reader->Close();
}

// Runs the call, which must raise a fatal error, and returns the message of
// its report (the text before the source position). The error flags are
// clear again afterwards.
template <class Call>
std::string FatalMessage(Call call) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_THROW(call(), Error::eFatal);
  if (boxes.Shown().size() != 1) return "";
  const std::string& text = boxes.Shown()[0].text;
  return text.substr(0, text.rfind(" ("));
}

// Collects the warning lines written to the console while it lives.
class eWarnings {
 public:
  eWarnings() : saved_(Core::FindVariable("con_warnings")->GetInt()) {
    Lines().clear();
    Core::FindVariable("con_warnings")->SetInt(1);
    Core::SetConsolePrintSink([](const std::string& line) { Lines().push_back(line); });
  }
  ~eWarnings() {
    Core::SetConsolePrintSink(nullptr);
    Core::FindVariable("con_warnings")->SetInt(saved_);
  }
  eWarnings(const eWarnings&) = delete;
  eWarnings& operator=(const eWarnings&) = delete;

  const std::vector<std::string>& Get() const { return Lines(); }
  // How many lines hold the text.
  size_t Count(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos;
    return count;
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  int saved_;
};

// Switches the type checks off for a scope.
class eChecksOff {
 public:
  eChecksOff() { DDA::SetTypeChecks(false); }
  ~eChecksOff() { DDA::SetTypeChecks(true); }
  eChecksOff(const eChecksOff&) = delete;
  eChecksOff& operator=(const eChecksOff&) = delete;
};

}  // namespace DDATests
