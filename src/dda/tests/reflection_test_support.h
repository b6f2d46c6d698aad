// Fixtures for the tests of requests, handlers and servers: the text a
// server packs to, loading a server from text, and switching the type checks
// off.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dda/server.h"
#include "dda/type_registry.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"

namespace DDATests {

// The names of a three-step quality list, ended by a null entry.
inline const char* const kQualities[] = {"low", "medium", "high", nullptr};

// What DDA::Pack writes for the server into a fresh writer.
inline std::string Packed(DDA::eServer& server) {
  return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(server, writer); });
}

// DDA::Unpack of the server from the text; the reader is closed afterwards.
inline void Load(DDA::eServer& server, const std::string& text) {
  IoTests::eTextReader reader(text);
  DDA::Unpack(server, *reader);
  reader->Close();
}

// Switches the type checks off for a scope.
class eChecksOff {
 public:
  eChecksOff() { DDA::SetTypeChecks(false); }
  ~eChecksOff() { DDA::SetTypeChecks(true); }
  eChecksOff(const eChecksOff&) = delete;
  eChecksOff& operator=(const eChecksOff&) = delete;
};

}  // namespace DDATests
