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
      {"line 3\xAB", "line 3\xC2\xAB"},                    // the position marker
      {"\x80", "\xE2\x82\xAC"},                            // euro sign
      {"\x8A\x9A", "\xC5\xA0\xC5\xA1"},                    // S and s with caron
      {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // undefined
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},        // Latin-1 part
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::CodePageToUtf8(c.in), c.out) << c.in;
  EXPECT_EQ(Platform::CodePageToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextEncoding, TheTerminalGetsUtf8) {
  testing::internal::CaptureStdout();
  Platform::WriteTerminal("near here\xAB\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "near here\xC2\xAB\n");
}

}  // namespace
