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

TEST(TextEncoding, TypedUtf8ArrivesInTheCodePage) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xE9"},                        // e acute
      {"\xE2\x82\xAC 5", "\x80 5"},                      // euro sign
      {"\xC5\xA0\xC5\x93", "\x8A\x9C"},                  // S caron, oe
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "??"},            // characters the code page lacks
      {"\xEF\xBF\xBD", "?"},                             // the replacement character
      {"\xC2\x81", "?"},                                 // a C1 control
      {"caf\xE9 \xA3", "caf\xE9 \xA3"},                  // a single-byte terminal's text stays
      {"\xC3", "\xC3"},                                  // a sequence cut short
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80"},  // overlong, surrogate: bytes as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::Utf8ToCodePage(c.in), c.out) << c.in;
  // Every byte the code page defines comes back from its UTF-8.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    if (Platform::CodePageToUtf8(one) == "\xEF\xBF\xBD") continue;
    EXPECT_EQ(Platform::Utf8ToCodePage(Platform::CodePageToUtf8(one)), one) << byte;
  }
}

TEST(TextEncoding, TheTerminalGetsUtf8) {
  testing::internal::CaptureStdout();
  Platform::WriteTerminal("near here\xAB\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "near here\xC2\xAB\n");
}

}  // namespace
