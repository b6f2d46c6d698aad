/*
 * Pins down small value types and helpers with fixed inputs and results: colours, bit arrays,
 * random numbers, tokens, checksums and lookups. Colours pass between packed values and text
 * through ToString and FromString, and a random generator carries its state from draw to draw in
 * its seed. The cases sit on limits such as word borders, thirds and null input, where a small
 * change of rounding or comparison shows. The tests use local objects, except for the program's
 * two random generators.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/bit_array.h"
#include "core/crc32.h"
#include "core/named_entry.h"
#include "core/random.h"
#include "core/random_parameter.h"
#include "core/rect.h"
#include "core/rgba_color.h"
#include "core/tokenizer.h"

namespace {

// ---------------------------------------------------------------------------
// Colours

TEST(RGBAColor, ToStringNamesKnownColoursElseHexDigits) {
  EXPECT_STREQ(eRGBAColor(0xFF0000F0).ToString(), "blue");
  EXPECT_STREQ(eRGBAColor(0xFF0000FF).ToString(), "0000ffff");
  // The value is packed as ARGB but written as RRGGBBAA, so alpha moves from the front to the end:
  // 0x80FF8000 becomes "ff800080".
  EXPECT_STREQ(eRGBAColor(0x80FF8000).ToString(), "ff800080");
  EXPECT_STREQ(eRGBAColor(0xFF3F3F3F).ToString(), "dgray");
  EXPECT_STREQ(eRGBAColor(0x00FFFFFF).ToString(), "ffffff00");  // transparent white has no name
}

// Fields separated by spaces are decimal channels that keep their low byte: 256 gives 0 and -1
// gives FF. The lone seven-digit 1122334 is decimal too; it equals 0x11201E, so red becomes 1E.
// Otherwise pairs of hexadecimal digits are read, with other characters counting as 0, so the last
// pair of "purple" gives 0E. Alpha is FF where the text names none, and a fifth field is ignored.
TEST(RGBAColor, FromStringForms) {
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"blue", 0xFF0000F0},     {"WHITE", 0xFFFFFFFF},      {"DMagenta", 0xFF7F007F},   {"10 20", 0xFF0A1400},
      {"0x102030", 0xFF102030}, {"0xFF8000", 0xFFFF8000},   {"ff8000", 0xFFFF8000},     {"255 128 0", 0xFFFF8000},
      {"ff800080", 0x80FF8000}, {"0Xff800080", 0x80FF8000}, {"11223344", 0x44112233},   {"1 2 3 4 5", 0x04010203},
      {"256 -1", 0xFF00FF00},   {"", 0xFF000000},           {"ff", 0xFFFF0000},         {"zz10zz", 0xFF001000},
      {"purple", 0xFF00000E},   {"1122334", 0xFF1E0000},    {"11223344 5", 0xFF300500}, {"12\t5", 0xFF0C0000},
  };
  for (const auto& c : cases) {
    // No byte of this start value is zero, so a channel that the text leaves out must be set, not
    // merely left alone.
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
  // The temporary colour is gone after this statement but its text is read later, so the text must
  // not live inside the colour.
  const char* mine = eRGBAColor(0x01020304).ToString();
  std::thread([] { eRGBAColor(0x0A0B0C0D).ToString(); }).join();
  EXPECT_STREQ(mine, "02030401");
}

// The steps are flat, and a limit belongs to the step below it: exactly 2/3 still gives (178, 178,
// 0), exactly 1/3 already gives (0, 153, 0).
TEST(RGBAColor, StatusColourSteps) {
  EXPECT_EQ(Core::StatusColor(0.9f), eRGBAColor(131, 31, 31, 255));
  EXPECT_EQ(Core::StatusColor(2.0f / 3.0f), eRGBAColor(178, 178, 0, 255));
  EXPECT_EQ(Core::StatusColor(0.5f), eRGBAColor(178, 178, 0, 255));
  EXPECT_EQ(Core::StatusColor(1.0f / 3.0f), eRGBAColor(0, 153, 0, 255));
  EXPECT_EQ(Core::StatusColor(-1.0f), eRGBAColor(0, 153, 0, 255));
}

// Over each third the lit channels fall from 255 to 127. 0.25 lies three quarters into the first
// third, so green is 255 - 96 = 159; 0.75 lies one quarter into the last, so red is 255 - 32 =
// 223. Values outside 0 to 1 are clamped, and NaN counts as 0.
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

// ---------------------------------------------------------------------------
// Bit arrays

TEST(BitArray, FindNextAndBounds) {
  eBitArray bits(64);
  EXPECT_EQ(bits.FindNext(-1), -1);
  bits.Set(5, true);
  bits.Set(40, true);
  EXPECT_EQ(bits.Count(), 2);
  EXPECT_EQ(bits.FindNext(-1), 5);
  EXPECT_EQ(bits.FindNext(5), 40);
  EXPECT_EQ(bits.FindNext(40), -1);
  bits.Set(40, false);
  EXPECT_EQ(bits.FindNext(5), -1);
  EXPECT_EQ(bits.Highest(), 40);  // clearing does not move the bounds
  EXPECT_EQ(bits.Lowest(), 5);
  EXPECT_EQ(bits.Count(), 1);
  bits.Set(5, true);  // no change, no count
  EXPECT_EQ(bits.Count(), 1);
  bits.Set(64, true);  // outside: ignored
  bits.Set(-1, true);
  EXPECT_EQ(bits.Count(), 1);
  EXPECT_FALSE(bits.Get(64));
  // Resizing drops the bits too. The bounds of an empty array are crossed: lowest is the size,
  // highest is -1.
  bits.Resize(10);
  EXPECT_EQ(bits.Count(), 0);
  EXPECT_EQ(bits.Lowest(), 10);
  EXPECT_EQ(bits.Highest(), -1);
  EXPECT_FALSE(bits.Get(5));
}

TEST(BitArray, IteratorVisitsSetBitsAcrossWords) {
  eBitArray bits(200);
  // The indices lie on both sides of the multiples 32 and 64, and 0 and 199 are the ends of the
  // array.
  const std::vector<int> set = {0, 31, 32, 63, 64, 130, 199};
  for (int i : set) bits.Set(i);
  std::vector<int> seen;
  for (int i : bits) seen.push_back(i);
  EXPECT_EQ(seen, set);
  EXPECT_EQ(*eBitArray::eIterator(33, &bits), 63);
  EXPECT_EQ(*eBitArray::eIterator(-5, &bits), -5);  // an end iterator stays as given
  EXPECT_EQ(*eBitArray::eIterator(0, nullptr), -1);
  eBitArray empty(10);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_EQ(*eBitArray::eIterator(200, &bits), -1);
}

// ---------------------------------------------------------------------------
// Random generators and parameters

TEST(Random, DrawRule) {
  eRandom r;
  r.SetSeed(1);
  // A draw replaces the seed with seed * 2147001325 + 715136305 modulo 2^32 and returns its upper
  // 24 bits; from seed 1 that is 2862137630 >> 8 = 11180225.
  EXPECT_EQ(r.Next(), (1u * 2147001325u + 715136305u) >> 8);
  EXPECT_EQ(r.GetSeed(), 1u * 2147001325u + 715136305u);
  EXPECT_EQ(r.GetCount(), 1u);
  r.SetSeed(0xFFFFFFFFu);
  EXPECT_EQ(r.Next(), static_cast<uint32_t>(0xFFFFFFFFull * 2147001325ull + 715136305ull) >> 8);
  EXPECT_EQ(r.GetCount(), 2u);  // SetSeed keeps the count
}

TEST(Random, ProgramGeneratorsAreSeparate) {
  // The generators are global, so their state is put back at the end for whatever runs later.
  const eRandom savedGame = Core::g_GameRandom;
  const eRandom savedInterface = Core::g_InterfaceRandom;
  Core::g_GameRandom.SetSeed(7);
  Core::g_InterfaceRandom.SetSeed(7);
  Core::g_GameRandom.Next();
  EXPECT_EQ(Core::g_InterfaceRandom.GetSeed(), 7u);
  EXPECT_NE(Core::g_GameRandom.GetSeed(), 7u);
  Core::g_GameRandom = savedGame;
  Core::g_InterfaceRandom = savedInterface;
}

// Two numbers are the ends of a range: "2 4" gives center (2 + 4) / 2 = 3 and spread (4 - 2) / 2 =
// 1. Writing restores the ends, or a single number when the spread is 0.
TEST(RandomParameter, TextForms) {
  const struct {
    const char* text;
    float center, spread;
    const char* back;
  } cases[] = {
      {"2 4", 3, 1, "2 4"}, {"5", 5, 0, "5"},     {"-1 1", 0, 1, "-1 1"},
      {"", 0, 0, "0"},      {nullptr, 0, 0, "0"}, {"1.5 1.5", 1.5f, 0, "1.5"},
  };
  for (const auto& c : cases) {
    eRandomParameter p(9, 9);
    p.FromString(c.text);
    EXPECT_EQ(p.center, c.center) << (c.text ? c.text : "null");
    EXPECT_EQ(p.spread, c.spread);
    EXPECT_EQ(p.ToString(), c.back);
  }
}

// ---------------------------------------------------------------------------
// Token scanner

TEST(Tokenizer, SkipsEmptyFields) {
  std::vector<std::string> tokens;
  for (Core::eTokenizer t(" a  b ", " "); t.HasToken(); t.Next()) tokens.emplace_back(t.GetToken());
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
  Core::eTokenizer path("/a/bc//d", "/");
  EXPECT_STREQ(path.GetToken(), "a");
  EXPECT_STREQ(path.Next(), "bc");
  EXPECT_STREQ(path.Next(), "d");
  EXPECT_STREQ(path.Next(), "");
  EXPECT_STREQ(path.Next(), "");
  Core::eTokenizer none(nullptr, " ");
  EXPECT_FALSE(none.HasToken());
}

TEST(Tokenizer, OverlongTokenIsCutAndTheScanGoesOn) {
  const std::string text = std::string(20000, 'x') + " next";
  Core::eTokenizer t(text.c_str(), " ");
  EXPECT_EQ(std::string(t.GetToken()).size(), Core::eTokenizer::kTokenSize - 1);
  EXPECT_STREQ(t.Next(), "next");
}

TEST(Tokenizer, ScanningTheTokenBufferItselfWorks) {
  Core::eTokenizer outer("a b,c d", ",");
  // The inner scan reads its text from the same buffer into which it writes its tokens.
  Core::eTokenizer inner(outer.GetToken(), " ");
  EXPECT_STREQ(inner.GetToken(), "a");
  EXPECT_STREQ(inner.Next(), "b");
  EXPECT_STREQ(inner.Next(), "");
}

TEST(Tokenizer, BufferIsPerThread) {
  Core::eTokenizer t("main", " ");
  std::thread([] { Core::eTokenizer other("worker", " "); }).join();
  EXPECT_STREQ(t.GetToken(), "main");
}

// ---------------------------------------------------------------------------
// CRC-32 and small helpers

TEST(Crc32, MatchesTheStandardCheckValueWithoutInversion) {
  // The result is the raw register, the complement of the usual CRC-32. That lets it serve as the
  // start value for the next piece; a caller who needs the standard value inverts once at the end.
  EXPECT_EQ(Core::Crc32Update("123456789", 0xFFFFFFFF), 0x340BC6D9u);
  EXPECT_EQ(~Core::Crc32Update("123456789", 0xFFFFFFFF), 0xCBF43926u);
  // Running over pieces gives the same as one pass.
  const uint32_t split = Core::Crc32Update("6789", Core::Crc32Update("12345", 0xFFFFFFFF));
  EXPECT_EQ(split, 0x340BC6D9u);
  EXPECT_EQ(Core::Crc32Update(nullptr, 0, 0x1234), 0x1234u);
}

TEST(SmallHelpers, BitRefPointsAndRects) {
  const Core::eBitRef ref = Core::MakeBitRef(13);
  EXPECT_EQ(ref.byte, 1);
  EXPECT_EQ(ref.mask, 0x20);
  EXPECT_EQ(Core::MakeBitRef(0).mask, 1);
  EXPECT_TRUE(Core::PointsDiffer({1, 2}, {1, 3}));
  EXPECT_TRUE(Core::PointsDiffer({0, 2}, {1, 2}));
  EXPECT_FALSE(Core::PointsDiffer({1, 2}, {1, 2}));
  Rect r;
  EXPECT_EQ(r.Set(1, 2, 3, 4), Rect(1, 2, 3, 4));
}

TEST(SmallHelpers, Array2DIndexesByRowsAndClears) {
  eArray2D<int32_t> grid(3, 2);
  grid.At(2, 1) = 7;
  // Rows lie one after another, so (2, 1) in a grid of width 3 is element 5, the last of six.
  EXPECT_EQ(grid.Data()[2 + 1 * 3], 7);
  EXPECT_EQ(grid.End() - grid.Data(), 6);
  grid.Clear();
  EXPECT_EQ(grid.Width(), 0);
  EXPECT_EQ(grid.Height(), 0);
  EXPECT_EQ(grid.Data(), grid.End());
}

TEST(SmallHelpers, FindNamedEntryIgnoresCase) {
  static const Core::eNamedEntry<int> table[] = {{"alpha", 1}, {"Beta", 2}, {nullptr, 0}};
  ASSERT_NE(Core::FindNamedEntry(table, "BETA"), nullptr);
  EXPECT_EQ(Core::FindNamedEntry(table, "beta")->value, 2);
  // Whole names are compared, so a prefix finds nothing. A null name finds nothing either, not
  // even the entry whose own name is null.
  EXPECT_EQ(Core::FindNamedEntry(table, "alph"), nullptr);
  EXPECT_EQ(Core::FindNamedEntry(table, nullptr), nullptr);
}

}  // namespace
