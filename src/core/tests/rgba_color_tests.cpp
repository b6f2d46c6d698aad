/*
 * Checks colours as packed values, as text and as scales computed from a fraction. The packed
 * value holds alpha in the top byte, then red, green and blue, while the digits of the text form
 * run red, green, blue, alpha: 0x80FF8000 is written as ff800080. Parsing has to accept what
 * writing produces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "core/rgba_color.h"

namespace {

TEST(RGBAColor, ToStringNamesKnownColoursElseHexDigits) {
  EXPECT_STREQ(eRGBAColor(0xFF0000F0).ToString(), "blue");
  EXPECT_STREQ(eRGBAColor(0xFF0000FF).ToString(), "0000ffff");
  EXPECT_STREQ(eRGBAColor(0x80FF8000).ToString(), "ff800080");
  EXPECT_STREQ(eRGBAColor(0xFF3F3F3F).ToString(), "dgray");
  EXPECT_STREQ(eRGBAColor(0x00FFFFFF).ToString(), "ffffff00");  // transparent white has no name
}

TEST(RGBAColor, FromStringForms) {
  // Names aside, six or eight characters without a space are read as hex pairs, and a bad digit
  // counts as zero: "purple" ends in 0E. Other decimal numbers are cut to their low byte: 1122334
  // is 0x11201E, which leaves red 1E. A missing alpha becomes FF, and a fifth number is ignored.
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"blue", 0xFF0000F0},     {"WHITE", 0xFFFFFFFF},      {"DMagenta", 0xFF7F007F},   {"10 20", 0xFF0A1400},
      {"0x102030", 0xFF102030}, {"0xFF8000", 0xFFFF8000},   {"ff8000", 0xFFFF8000},     {"255 128 0", 0xFFFF8000},
      {"ff800080", 0x80FF8000}, {"0Xff800080", 0x80FF8000}, {"11223344", 0x44112233},   {"1 2 3 4 5", 0x04010203},
      {"256 -1", 0xFF00FF00},   {"", 0xFF000000},           {"ff", 0xFFFF0000},         {"zz10zz", 0xFF001000},
      {"purple", 0xFF00000E},   {"1122334", 0xFF1E0000},    {"11223344 5", 0xFF300500}, {"12\t5", 0xFF0C0000},
      {"202020", 0xFF202020},   {"808080", 0xFF808080},     {"202020 1", 0xFF240100},   {"20202", 0xFFEA0000},
  };
  for (const auto& c : cases) {
    // The nonzero start exposes a byte that FromString leaves unset.
    eRGBAColor colour(0x12345678);
    colour.FromString(c.text);
    EXPECT_EQ(colour.GetValue(), c.expected) << c.text;
  }
  eRGBAColor colour(0x12345678);
  colour.FromString(nullptr);
  EXPECT_EQ(colour.GetValue(), 0u);
}

// Eight decimal digits are the hexadecimal form, so that every colour that is
// written reads back, also those whose digits are all decimal.
TEST(RGBAColor, TextFormRoundTrips) {
  for (const uint32_t value : {0xFF0000F0u, 0x80FF8000u, 0x00000000u, 0x01020304u, 0x99999999u, 0xFFFFFFFFu}) {
    eRGBAColor back;
    back.FromString(eRGBAColor(value).ToString());
    EXPECT_EQ(back.GetValue(), value);
  }
}

TEST(RGBAColor, ConstantSetsDifferOnlyInAlpha) {
  EXPECT_EQ(Colors::Blue.GetValue(), 0xFF0000F0u);
  EXPECT_EQ(Colors::Transparent::Blue.GetValue(), 0x000000F0u);
  EXPECT_EQ(Colors::Transparent::White.GetValue(), 0x00FFFFFFu);
}

TEST(RGBAColor, ToStringBufferIsPerThread) {
  // The temporary colour is gone after this statement, so the text has to live outside it.
  const char* mine = eRGBAColor(0x01020304).ToString();
  std::thread([] { eRGBAColor(0x0A0B0C0D).ToString(); }).join();
  EXPECT_STREQ(mine, "02030401");
}

// A limit belongs to the lower step: exactly 2/3 is still yellow and exactly 1/3 still green.
TEST(RGBAColor, StatusColourSteps) {
  EXPECT_EQ(Core::StatusColor(0.9f), eRGBAColor(131, 31, 31, 255));
  EXPECT_EQ(Core::StatusColor(2.0f / 3.0f), eRGBAColor(178, 178, 0, 255));
  EXPECT_EQ(Core::StatusColor(0.5f), eRGBAColor(178, 178, 0, 255));
  EXPECT_EQ(Core::StatusColor(1.0f / 3.0f), eRGBAColor(0, 153, 0, 255));
  EXPECT_EQ(Core::StatusColor(-1.0f), eRGBAColor(0, 153, 0, 255));
}

// Within each third the lit channels fall from 255 to 127: 0.25 is three quarters through the
// first, and 255 - 0.75 * 128 = 159. Values outside 0 to 1 give the nearest end, and NAN gives the
// colour of 0.
TEST(RGBAColor, DamageColourFadesWithinEachThird) {
  const struct {
    float value;
    eRGBAColor expected;
  } cases[] = {
      {-1.0f, eRGBAColor(0, 255, 0, 255)},  {0.0f, eRGBAColor(0, 255, 0, 255)},
      {0.25f, eRGBAColor(0, 159, 0, 255)},  {1.0f / 3.0f, eRGBAColor(0, 127, 0, 255)},
      {0.5f, eRGBAColor(191, 191, 0, 255)}, {2.0f / 3.0f, eRGBAColor(127, 127, 0, 255)},
      {0.75f, eRGBAColor(223, 0, 0, 255)},  {1.0f, eRGBAColor(127, 0, 0, 255)},
      {5.0f, eRGBAColor(127, 0, 0, 255)},   {NAN, eRGBAColor(0, 255, 0, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(Core::DamageColor(c.value), c.expected) << c.value;
}

}  // namespace
