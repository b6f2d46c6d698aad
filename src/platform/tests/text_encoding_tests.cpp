#include <gtest/gtest.h>

#include <string>

#include "platform/terminal.h"
#include "platform/text_encoding.h"

namespace {

TEST(TextEncoding, CodePageBytesLeaveAsUtf8) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain text 09", "plain text 09"},
      {"line 3\xAB", "line 3\xC2\xAB"},                                                          // the position marker
      {"\x80", "\xE2\x82\xAC"},                                                                  // euro sign
      {"\x8A\x9A", "\xC5\xA0\xC5\xA1"},                                                          // S and s with caron
      {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // undefined
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},                                              // Latin-1 part
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::CodePageToUtf8(c.in), c.out) << c.in;
  EXPECT_EQ(Platform::CodePageToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextEncoding, Utf8ComesInAsCodePageBytes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text 09", "plain text 09"},
      {"\xE2\x82\xAC and \xC5\xA0", "\x80 and \x8A"},  // euro sign, S with caron
      {"\xC2\xA0\xC3\xA9\xC3\xBF", "\xA0\xE9\xFF"},    // Latin-1 part
      {"\xE4\xB8\xAD|\xF0\x9F\x98\x80", "?|?"},        // outside the code page
      {"\xC2\x85", "?"},                               // a C1 control the code page lacks
      {"\xC0\xAF\xE2\x82", "????"},                     // an overlong form, a cut sequence
      {"\xFF\x80"
       "a",
       "??a"},                // stray bytes; the next one resynchronises
      {"\xED\xA0\x80", "?"},  // a surrogate half
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::Utf8ToCodePage(c.in), c.out) << c.in;
  // Every byte the code page defines makes the round trip.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string back = Platform::Utf8ToCodePage(Platform::CodePageToUtf8(one));
    if (back != "?") {
      EXPECT_EQ(back, one) << byte;
    }
  }
}

TEST(TextEncoding, TheTerminalGetsUtf8) {
  testing::internal::CaptureStdout();
  Platform::WriteTerminal("near here\xAB\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "near here\xC2\xAB\n");
}

}  // namespace
