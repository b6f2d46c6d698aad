/*
 * Checks that places in compiler messages, written as source index times 1000000 plus line, are
 * turned back into file names and lines, while other text passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx/source_names.h"

namespace D3DX {
namespace {

TEST(SourceNames, TheCompilersPlacesBecomeFileAndLineAndOtherLinesStay) {
  const std::vector<std::string> sources = {"", "defines", "effect", "common.fxh"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Each way compilers write a place; the line tells the source, also
      // when the compiler reports source 0.
      {"0:3000003(11): error: `nope' undeclared", "common.fxh(3): error: `nope' undeclared"},
      {"3:3000012(2): error: syntax error", "common.fxh(12): error: syntax error"},
      {"2(2000004) : error C1008: undefined variable \"nope\"", "effect(4): error C1008: undefined variable \"nope\""},
      {"ERROR: 0:1000001: 'X' : redefinition", "defines(1): ERROR: 'X' : redefinition"},
      {"WARNING: 2:2000007: unused", "effect(7): WARNING: unused"},
      // Places outside the named sources, and lines without a place.
      {"0:12(3): error: in the back end's own lines", "0:12(3): error: in the back end's own lines"},
      {"0:9000001(1): error: no such source", "0:9000001(1): error: no such source"},
      {"error: no place at all", "error: no place at all"},
      {"0:3000003 without a colon", "0:3000003 without a colon"},
      {"0:99999999999999(1): error: too long a number", "0:99999999999999(1): error: too long a number"},
      {"", ""},
  };
  for (const auto& [message, named] : cases) EXPECT_EQ(NameSources(message, sources), named) << message;
  // A message of several lines is handled line by line, keeping its newlines.
  EXPECT_EQ(NameSources("0:2000001(1): a\nplain\n0:3000002(1): b\n", sources),
            "effect(1): a\nplain\ncommon.fxh(2): b\n");
}

}  // namespace
}  // namespace D3DX
