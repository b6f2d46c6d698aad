/*
 * Pins down the text layer: a formatter fed by streaming arguments, conversions between values and
 * text, and helpers for strings and shared text blocks. The formatter works in one of two modes,
 * replacing numbered marks if the text holds "%1%" and handling printf conversions otherwise, and
 * each argument is worked into the text in turn. The number conversions return a pointer into a
 * buffer kept per thread, so a result lasts until the next conversion on that thread. Many cases
 * fix what happens on null, malformed, overlong or surplus input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/tokenizer.h"

namespace {

// ---------------------------------------------------------------------------
// Positional mode

TEST(FormatPositional, FillsNumberedPlaceholdersInAnyOrder) {
  EXPECT_EQ((eFormat("Shared object still reserved by %1%") << "squad").GetText(),
            "Shared object still reserved by squad");
  EXPECT_EQ((eFormat("%2% of %1%") << 5 << 7).GetText(), "7 of 5");
  // Floats take their shortest usual form with up to six significant digits, hence 1.5 here and
  // 1e+20 below.
  EXPECT_EQ((eFormat("%1%/%2%/%3%") << "a" << -12 << 1.5f).GetText(), "a/-12/1.5");
  EXPECT_EQ((eFormat("%1% %2%") << 0.1f << 1e20f).GetText(), "0.1 1e+20");
}

TEST(FormatPositional, MissingSurplusAndRepeatedPlaceholders) {
  // An argument replaces one occurrence of its own number, so the second "%1%" stays although its
  // value is known.
  EXPECT_EQ((eFormat("%1% %1%") << "x").GetText(), "x %1%");
  EXPECT_EQ((eFormat("%1% and %3%") << "a").GetText(), "a and %3%");
  EXPECT_EQ((eFormat("%1%") << "a"
                            << "b" << 3)
                .GetText(),
            "a");
  // A skipped number drops its argument but the numbering goes on.
  EXPECT_EQ((eFormat("%1% %3%") << "a"
                                << "b"
                                << "c")
                .GetText(),
            "a c");
}

TEST(FormatPositional, ArgumentTextIsSearchedByLaterArguments) {
  // The first argument turns the text into "<%2%>!", and the second then finds its mark inside
  // what was just inserted. Argument text that looks like a mark is therefore not protected.
  EXPECT_EQ((eFormat("%1%!") << "<%2%>"
                             << "x")
                .GetText(),
            "<x>!");
}

TEST(FormatPositional, IntegerTypesKeepTheirValue) {
  // 4294967295 does not fit a signed 32-bit int and 5000000000 does not fit 32 bits at all, so a
  // detour through int would change both.
  EXPECT_EQ((eFormat("%1% %2% %3% %4%") << 4294967295u << size_t{5000000000} << int64_t{-7} << true).GetText(),
            "4294967295 5000000000 -7 1");
  EXPECT_EQ((eFormat("%1%") << 2.5).GetText(), "2.5");
  EXPECT_EQ((eFormat("%1%") << static_cast<const char*>(nullptr)).GetText(), "");
  EXPECT_EQ((eFormat("%1%") << std::string_view("view")).GetText(), "view");
}

TEST(FormatPositional, PercentSignsInArgumentsAreNotConversions) {
  // The mode was settled by the format, so the "%d" brought in by the first argument does not take
  // the 5.
  EXPECT_EQ((eFormat("%1% %2%") << "100%d" << 5).GetText(), "100%d 5");
}

// ---------------------------------------------------------------------------
// Printf mode

struct PrintfCase {
  const char* format;
  const char* expected;
};

TEST(FormatPrintf, EachConversionOwnsTheTextUpToTheNextPercent) {
  EXPECT_EQ((eFormat("Value %d, next %s.") << 3 << "a").GetText(), "Value 3, next a.");
  // Unlike C's printf, a "%%" pair is neither a conversion nor shortened to one sign: it stays
  // doubled in the result.
  EXPECT_EQ((eFormat("Done %d%%") << 5).GetText(), "Done 5%%");
  EXPECT_EQ((eFormat("100%% done %d") << 5).GetText(), "100%% done 5");
  // Flags, width and precision work as in C: 3.14159 becomes "3.14" padded to five, 7 is padded on
  // the right to four, and 255 becomes "ff" filled with zeros.
  EXPECT_EQ((eFormat("%5.2f|%-4d|%04x|%+i") << 3.14159f << 7 << 255 << 9).GetText(), " 3.14|7   |00ff|+9");
  EXPECT_EQ((eFormat("%x %u %o") << -1 << -1 << 8).GetText(), "ffffffff 4294967295 10");
  EXPECT_EQ((eFormat("%X") << 4294967295u).GetText(), "FFFFFFFF");
  // The length modifier need not fit the argument: plain ints go to %ld and %hd, a size_t to %lld,
  // and the values come out whole.
  EXPECT_EQ((eFormat("%lld %ld %hd") << size_t{5000000000} << 3 << 4).GetText(), "5000000000 3 4");
  EXPECT_EQ((eFormat("[%.3s]") << "abcdef").GetText(), "[abc]");
  EXPECT_EQ((eFormat("%c%c") << 'o' << 'k').GetText(), "ok");
}

TEST(FormatPrintf, MissingAndSurplusArguments) {
  // A conversion that gets no argument stays in the text as written.
  EXPECT_EQ((eFormat("%d and %d") << 1).GetText(), "1 and %d");
  EXPECT_EQ((eFormat("no conversions") << 1 << "x").GetText(), "no conversions");
  EXPECT_EQ((eFormat("ends in %") << 1).GetText(), "ends in %");
}

// Mismatched kinds are converted, never handed to printf as the wrong type.
TEST(FormatPrintf, MismatchedKindsAreConverted) {
  // The arguments are streamed in while the table is built and the loop only compares the texts.
  // In the clamped row 1e30 ends at 9223372036854775807, the largest 64-bit signed value, so even
  // a plain %d prints more than 32 bits here.
  const struct {
    eFormat format;
    const char* expected;
  } cases[] = {
      {eFormat("%g") << 2, "2"},                        // int as double
      {eFormat("%.1f") << -3, "-3.0"},                  // int as double
      {eFormat("%d") << 2.9f, "2"},                     // float truncated
      {eFormat("%x") << 255.7f, "ff"},                  // float truncated
      {eFormat("%d") << NAN, "0"},                      // no value
      {eFormat("%d") << 1e30f, "9223372036854775807"},  // clamped, not undefined
      {eFormat("%s") << 42, "42"},                      // number shown as text
      {eFormat("%6s|") << 1.5f, "   1.5|"},             // with its width
      {eFormat("%-5d|") << "ab", "ab   |"},             // text stays text, width kept
      {eFormat("%.2f") << "text", "text"},              // precision of a number not applied to text
      {eFormat("%s") << static_cast<const char*>(nullptr), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format.GetText(), c.expected);
}

// Formats may come from data files: no conversion may read beyond its one
// argument, write through %n or overflow the segment buffer.
TEST(FormatPrintf, HostileConversionsBecomeTheArgumentText) {
  // Every row gets the single argument 7. A "*" would make printf fetch a width that was never
  // passed, so the whole conversion is replaced by "7". In "%I64d" the conversion ends at the
  // unknown letter I, and "64d" follows as ordinary text.
  const PrintfCase cases[] = {
      {"%n!", "7!"},     {"%*d!", "7!"}, {"%.*f!", "7!"},    {"%p!", "7!"},
      {"%I64d", "764d"}, {"%5", "7"},    {"%-#0 +k!", "7!"}, {"%1$d!", "7!"},
  };
  for (const auto& c : cases) EXPECT_EQ((eFormat(c.format) << 7).GetText(), c.expected) << c.format;
  // A rejected conversion still uses up its argument: "a" stands in for %n and %s receives "b".
  EXPECT_EQ((eFormat("%n%s") << "a"
                             << "b")
                .GetText(),
            "ab");
  // Flags that C leaves undefined for a conversion are dropped.
  EXPECT_EQ((eFormat("%#05s|%#d|%0c") << "ab" << 3 << 'x').GetText(), "   ab|3|x");
}

TEST(FormatPrintf, OverlongResultsAreCut) {
  // The limit holds for one conversion with its text, not for the whole result, so two pieces of
  // 8000 characters add up to 16000.
  const std::string big = (eFormat("%8000d%8000d") << 1 << 2).GetText();
  EXPECT_EQ(big.size(), 16000u);
  // A width of 8192 is still accepted, but the piece is cut to 8191 characters, which leaves room
  // for the terminator.
  EXPECT_EQ((eFormat("%8192d") << 1).GetText().size(), 8191u);
  EXPECT_EQ((eFormat("%9000d") << 1).GetText(), "1");      // a width beyond the buffer is invalid
  EXPECT_EQ((eFormat("%.9000f") << 1.0f).GetText(), "1");  // precision beyond the buffer is invalid
  // This width does not even fit an int, so reading its digits must not overflow before the width
  // is rejected.
  EXPECT_EQ((eFormat("%99999999999d") << 1).GetText(), "1");
  const std::string longText(20000, 'x');
  EXPECT_EQ((eFormat("%s") << longText).GetText().size(), 8191u);
}

TEST(FormatPrintf, FindPlaceholderSkipsLiteralPairs) {
  int start = 0;
  int end = 0;
  eFormat("a%%b %d c %s").FindPlaceholder(start, end);
  // The pair at 1 and 2 is passed over and "%d" starts at 5. The end is exclusive and lies at the
  // next percent sign, 10, or at the end of the text as in the case below.
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 10);
  eFormat("%d").FindPlaceholder(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  eFormat("only %% here %").FindPlaceholder(start, end);
  // A single percent sign at the very end starts no placeholder; -1 in start is the sign that none
  // was found.
  EXPECT_EQ(start, -1);
}

TEST(FormatCopy, RestartsNumberingFromTheCurrentText) {
  eFormat original("%1% %2%");
  original << "a";
  eFormat copy(original);  // "a %2%" has no "%1%": printf mode
  copy << 5;
  // "%2" is no conversion: replaced by the argument's text, the '%' behind stays.
  EXPECT_EQ(copy.GetText(), "a 5%");
  eFormat positional("%1%-%2%");
  eFormat assigned("x");
  // Assignment replaces both the text and the mode of the target: "x" alone had no marks, yet the
  // arguments below fill "%1%" and "%2%".
  assigned = positional;
  assigned << "p"
           << "q";
  EXPECT_EQ(assigned.GetText(), "p-q");
  EXPECT_EQ((eFormat(assigned) << "z").GetText(), "p-q");
}

TEST(FormatThreads, SegmentBufferIsPerThread) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. The results vector
    // has its full size beforehand and each thread writes its own element, so no lock is needed.
    threads.emplace_back([t, &results] {
      std::string last;
      // Each thread formats its own digit over and over; with a buffer common to all, digits of
      // other threads would turn up in the results.
      for (int i = 0; i < 2000; ++i) last = (eFormat("%d-%s") << t << std::to_string(t)).GetText();
      results[t] = last;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], std::to_string(t) + "-" + std::to_string(t));
}

// ---------------------------------------------------------------------------
// Value to text

TEST(NumberText, Conversions) {
  // The second argument selects hexadecimal, which shows the 32-bit pattern, so -1 gives eight f
  // digits and no minus sign.
  EXPECT_STREQ(Core::IntToString(-1, true), "0xffffffff");
  EXPECT_STREQ(Core::IntToString(255), "255");
  EXPECT_STREQ(Core::IntToString(255, true), "0xff");
  EXPECT_STREQ(Core::IntToString(INT_MIN), "-2147483648");
  EXPECT_STREQ(Core::FloatToString(0.25f), "0.25");
  EXPECT_STREQ(Core::FloatToString(1234567.0f), "1.23457e+06");
  EXPECT_STREQ(Core::BoolToString(true), "1");
  EXPECT_STREQ(Core::BoolToString(false), "0");
  EXPECT_STREQ(Core::PointToString({3, -4}), "3 -4");
  EXPECT_STREQ(Core::Vec2ToString(Vec2(1.5f, -2)), "1.5 -2");
  EXPECT_STREQ(Core::Vec3ToString(Vec3(1, 2, 3.25f)), "1 2 3.25");
  EXPECT_STREQ(Core::StringText(std::string()), "");
}

TEST(NumberText, RoundedHalfAwayFromZeroForOneToSixPlaces) {
  // Scaled by 100 the value is about 234.5, which rounds to 235, and the negative one to -235.
  // Places outside 1 to 6, such as 0 and 7 below, leave the value unrounded.
  EXPECT_STREQ(Core::RoundedFloatToString(2.345f, 2), "2.35");
  EXPECT_STREQ(Core::RoundedFloatToString(-2.345f, 2), "-2.35");
  EXPECT_STREQ(Core::RoundedFloatToString(2.345f, 0), "2.345");
  EXPECT_STREQ(Core::RoundedFloatToString(2.345f, 7), "2.345");
  EXPECT_STREQ(Core::RoundedFloatToString(0.00004f, 4), "0");
  EXPECT_STREQ(Core::RoundedFloatToString(123456789.0f, 4), "1.23457e+08");
}

TEST(NumberText, BufferIsSharedWithinAThreadOnly) {
  const char* first = Core::IntToString(1);
  Core::FloatToString(2.0f);
  EXPECT_STREQ(first, "2");  // the same buffer: callers copy first
  std::string other;
  // The result is copied into a std::string inside the thread, because the pointer refers to that
  // thread's own buffer and must not be used after it ends.
  std::thread([&other] { other = Core::IntToString(99); }).join();
  EXPECT_STREQ(first, "2");
  EXPECT_EQ(other, "99");
}

TEST(Sprintf, IsBoundedBySize) {
  char buffer[8];
  // The filler makes a write past the given size visible: with size 6, five characters and the
  // terminator fill indexes 0 to 5, and index 6 must still hold '#'.
  std::memset(buffer, '#', sizeof buffer);
  // Returns the 5 characters stored, not the 8 that C's snprintf would report as wanted.
  EXPECT_EQ(Core::Sprintf(buffer, 6, "%s", "abcdefgh"), 5);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(buffer[6], '#');
  EXPECT_EQ(Core::Sprintf(buffer, sizeof buffer, "%d", 42), 2);
  EXPECT_STREQ(buffer, "42");
  EXPECT_EQ(Core::Sprintf(buffer, 0, "%d", 42), 0);
}

// ---------------------------------------------------------------------------
// Text to value

TEST(TextToValue, IntegersDecimalAndHex) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"0X1F", 31},
      {"0x1g", 16},
      {nullptr, 0},
      {"", 0},
      {"  -42abc", -42},
      {"+7", 7},
      {"abc", 0},
      {"0xffffffff", -1},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    // A start value that no row expects shows that the output is written even for null or
    // unreadable text.
    int out = 123;
    EXPECT_EQ(Core::StringToInt(out, c.text), c.expected) << (c.text ? c.text : "null");
    EXPECT_EQ(out, c.expected);
  }
  uint32_t unsignedOut = 0;
  EXPECT_EQ(Core::StringToInt(unsignedOut, "0xFFFFFFFF"), 0xFFFFFFFFu);
  // In hex a character that is no digit counts as a zero digit instead of ending the number: 1 *
  // 16 + 0 = 16. Decimal text stops at the first such character, as "-42abc" shows, and clamps
  // where hex wraps.
  EXPECT_EQ(Core::HexToInt("1z"), 16);
  EXPECT_EQ(Core::HexToInt("1ffffffff0"), -16);  // wraps at 32 bits
}

TEST(TextToValue, BoolsFloatsAndStrings) {
  bool b = true;
  // "0abc" is false although more text follows the zero, and "no" is true: words are not
  // interpreted.
  EXPECT_FALSE(Core::ParseBool(b, "0abc"));
  EXPECT_TRUE(Core::ParseBool(b, "no"));
  EXPECT_FALSE(Core::ParseBool(b, ""));
  EXPECT_FALSE(Core::ParseBool(b, nullptr));
  EXPECT_FALSE(b);
  float f = 1;
  EXPECT_FLOAT_EQ(Core::StringToFloat(f, " 2.5e1x"), 25.0f);
  EXPECT_EQ(Core::StringToFloat(f, nullptr), 0.0f);
  const char* c = "x";
  EXPECT_STREQ(Core::StringToCString(c, nullptr), "");
  std::string s = "old";
  EXPECT_EQ(Core::AssignString(s, nullptr), "");
  EXPECT_EQ(Core::AssignString(s, "new"), "new");
}

TEST(TextToValue, VectorsReadBlankSeparatedComponents) {
  // The nines show that components missing from the text are set to 0 rather than left alone.
  Vec3 v3(9, 9, 9);
  Core::ParseVec3(v3, "1 2");
  EXPECT_EQ(v3.x, 1);
  EXPECT_EQ(v3.y, 2);
  EXPECT_EQ(v3.z, 0);
  Vec2 v2(9, 9);
  Core::ParseVec2(v2, "  1.5   -2  7 ");
  EXPECT_EQ(v2.x, 1.5f);
  EXPECT_EQ(v2.y, -2.0f);
  tPoint2<int> p(9, 9);
  // "x5" does not start with a number, so y becomes 0 and parsing does not fail.
  EXPECT_EQ(Core::ParsePoint(p, "4 x5"), tPoint2<int>(4, 0));
  EXPECT_EQ(Core::ParsePoint(p, nullptr), tPoint2<int>(0, 0));
}

// A vector token taken straight from a scan must parse whole and leave the
// caller's scan where it was.
TEST(TextToValue, VectorParsingInsideAScanKeepsTheScan) {
  Core::eTokenizer scan("1 2 3/4 5 6", "/");
  Vec3 v;
  Core::ParseVec3(v, scan.GetToken());
  EXPECT_EQ(v.z, 3.0f);
  // Splitting the token in place at its blanks would leave "1" here.
  EXPECT_STREQ(scan.GetToken(), "1 2 3");
  scan.Next();
  Core::ParseVec3(v, scan.GetToken());
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_EQ(v.z, 6.0f);
  scan.Next();
  EXPECT_FALSE(scan.HasToken());
}

// ---------------------------------------------------------------------------
// String and path helpers

TEST(StringHelpers, SlashesAndCase) {
  std::string s;
  EXPECT_EQ(Core::AddTrailingSlash(s), "/");
  EXPECT_EQ(Core::AddTrailingSlash(s), "/");
  s = "a//";
  EXPECT_EQ(Core::RemoveTrailingSlash(s), "a/");
  EXPECT_TRUE(Core::HasTrailingSlash(s));
  s = "";
  EXPECT_FALSE(Core::HasTrailingSlash(s));
  EXPECT_EQ(Core::RemoveTrailingSlash(s), "");
  // The byte C9 is a capital letter in Latin-1 and E9 its small form, so lowering must go beyond
  // ASCII while leaving the slash alone.
  s = "Data/MAP\xC9.Scn";
  EXPECT_EQ(Core::ToLower(s), "data/map\xE9.scn");
}

TEST(StringHelpers, IdentifierAndNumberTests) {
  EXPECT_TRUE(Core::IsIdentifier("_a1"));
  EXPECT_TRUE(Core::IsIdentifier("caf\xE9"));
  EXPECT_FALSE(Core::IsIdentifier("1a"));
  EXPECT_FALSE(Core::IsIdentifier("a-b"));
  EXPECT_FALSE(Core::IsIdentifier(""));
  EXPECT_FALSE(Core::IsIdentifier(nullptr));
  EXPECT_TRUE(Core::IsUnsigned("0123"));
  EXPECT_FALSE(Core::IsUnsigned("-1"));
  EXPECT_FALSE(Core::IsUnsigned(""));
  // The test looks at the characters, digits and dots, and not at whether they form one number; an
  // exponent is refused.
  EXPECT_TRUE(Core::IsNumber("1.2.3"));
  EXPECT_FALSE(Core::IsNumber("1e3"));
  EXPECT_FALSE(Core::IsNumber(nullptr));
}

TEST(StringHelpers, SplitFirst) {
  std::string head;
  std::string tail = "unchanged";
  EXPECT_FALSE(Core::SplitFirst("abc", head, tail, ' '));
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(tail, "unchanged");
  EXPECT_TRUE(Core::SplitFirst("a b c", head, tail, ' '));
  EXPECT_EQ(head, "a");
  EXPECT_EQ(tail, "b c");
  std::string self = "x=y";
  // Input and head are the same string here, so the tail has to be taken before the head
  // overwrites the text.
  EXPECT_TRUE(Core::SplitFirst(self, self, tail, '='));
  EXPECT_EQ(self, "x");
  EXPECT_EQ(tail, "y");
}

TEST(StringHelpers, EscapeTable) {
  std::string s = "a\\b\"c\nd\re\tf";
  EXPECT_EQ(Core::EscapeText(s, true), "a\\\\b\\\"c\\nd\\re\\tf");
  EXPECT_EQ(Core::EscapeText(s, false), "a\\b\"c\nd\re\tf");
  // Unknown pairs and a trailing backslash stay as they are.
  s = "\\q\\";
  EXPECT_EQ(Core::EscapeText(s, false), "\\q\\");
}

// A backslash followed by 'n' must come back as those two characters, not as a
// newline: unescaping is one left-to-right pass.
TEST(StringHelpers, EscapeThenUnescapeGivesBackAnyText) {
  // The last text is built with its length of 3, since it begins with a null character at which a
  // plain C string would end.
  const std::string texts[] = {"\\n", "\\\\n", "\\\"", "\\", "a\\tb\n\"\\", "\\\\\\", std::string("\0\\r", 3)};
  for (const std::string& original : texts) {
    std::string s = original;
    Core::EscapeText(s, true);
    Core::EscapeText(s, false);
    EXPECT_EQ(s, original);
  }
  std::string s = "\\n";
  EXPECT_EQ(Core::EscapeText(s, true), "\\\\n");
}

TEST(SharedBuffer, EmptyTextsShareOneBlockOthersAreCopies) {
  SharedBuffer empty(nullptr);
  SharedBuffer blank("");
  EXPECT_TRUE(empty.IsShared());
  EXPECT_EQ(empty.c_str(), blank.c_str());
  char source[] = "text";
  SharedBuffer copy(source);
  source[0] = 'n';
  EXPECT_STREQ(copy.c_str(), "text");
  // The source lies inside the block being replaced, so its characters must be copied before that
  // block is released.
  copy.Assign(copy.c_str() + 2);  // its own text
  EXPECT_STREQ(copy.c_str(), "xt");
  SharedBuffer second = copy;
  EXPECT_NE(second.c_str(), copy.c_str());
  SharedBuffer moved = std::move(second);
  EXPECT_STREQ(moved.c_str(), "xt");
  moved.Assign("");
  EXPECT_TRUE(moved.IsShared());
}

}  // namespace
