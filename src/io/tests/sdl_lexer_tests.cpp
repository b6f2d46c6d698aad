// The text data language below the reader's getters: the lexer with token
// completion, argument substitution, and the control blocks and tags as the
// reader delivers them, with the messages of their errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/debug_stack.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/sdl_parser.h"
#include "io/sdl_reader.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::RaisedMessage;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

eSDLKeyword* g_texture = nullptr;
const eSDLKeyword g_extension(g_texture, "Extension", 7);
const eSDLKeyword g_mipmap(g_texture, "Mipmap", 9);

// "kind:text" of a token, with the integer value for numbers and keywords.
std::string Show(const eSDLToken& token) {
  std::string shown = std::to_string(token.kind) + ":" + std::string(token.text);
  if (token.kind == eSDLToken::Int || token.kind == eSDLToken::Keyword || token.kind == eSDLToken::Float) {
    shown += "=" + std::to_string(token.intValue);
  }
  return shown;
}

// Every token the parser state lexes from the text, up to End or the first
// Error (which is not consumed, so it would repeat).
std::vector<std::string> Lexed(std::string text, const eSDLParser::eKeywordStack* keywords = nullptr) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLParser parser("", stream, keywords, {}, 1 << 20);
  std::vector<std::string> shown;
  for (;;) {
    const eSDLToken& token = parser.Lex();
    if (token.kind == eSDLToken::End) break;
    shown.push_back(Show(token));
    if (token.kind == eSDLToken::Error) break;
  }
  return shown;
}

// Every token the reader delivers from the text, up to End.
std::vector<std::string> Read(std::string text, bool keepTags = false) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  if (keepTags) reader.PushKeepTags(1);
  std::vector<std::string> shown;
  for (int i = 0; i < 1000000; ++i) {
    const eSDLToken& token = reader.Next();
    if (token.kind == eSDLToken::End) break;
    shown.push_back(Show(token));
    if (token.kind == eSDLToken::Error) break;
  }
  return shown;
}

// The error box text of reading the whole text.
std::string ReadError(std::string text) {
  return RaisedMessage([&] { Read(std::move(text)); });
}

struct eLexCase {
  const char* text;
  std::vector<std::string> tokens;
};

TEST(SdlLexer, CutsAndCompletesTokensAsTheLanguageSays) {
  const eLexCase cases[] = {
      {"speed = 10", {"1:speed", "11:10=10"}},  // '=' is a blank
      {"0x1F", {"11:31=31"}},
      {"0xffffffff 0x123456789", {"11:-1=-1", "11:591751049=591751049"}},  // 32-bit pattern, modulo 2^32
      {"0x", {"11:0=0"}},
      {"-0x10", {"11:-0=0", "1:x10"}},  // only a leading "0x" is hexadecimal
      {"0X1F", {"11:0=0", "1:X1F"}},
      {"0123 -7 +5", {"11:0123=123", "11:-7=-7", "11:+5=5"}},
      {"99999999999", {"11:99999999999=2147483647"}},
      {"1e+006 2. 1.5e-3x", {"10:1e+006=1000000", "10:2.=2", "10:1.5e-3=0", "1:x"}},
      {"0e5", {"11:0=0", "1:e5"}},
      {"3e10 -2.7", {"10:3e10=2147483647", "10:-2.7=-2"}},
      {"1.2.3", {"10:1.2=1", "-1:"}},
      {".5", {"-1:"}},
      {"- + * / -a", {"13:-", "13:+", "13:*", "13:/", "13:-", "1:a"}},
      {"%size a_b9 \xC0t\xFF", {"1:%size", "1:a_b9", "1:\xC0t\xFF"}},
      {"a\x80", {"1:a", "-1:"}},                // 0x80-0xBF are not name bytes
      {"\"a\\\"b\" \"\"", {"3:a\\\"b", "3:"}},  // escapes stay until the reader resolves them
      {"\"ab\ncd\"", {"-1:ab"}},                // a line end inside a string
      {"\"open", {}},                           // the text ends inside a string
      {"x ; comment\ny ; to the end", {"1:x", "1:y"}},
      {"{ {#hidden {##hidden {#a-b+c9#} { #x", {"4:", "4:hidden", "4:#hidden", "4:a-b+c9#", "5:", "4:", "-1:"}},
      {"()", {"7:", "8:"}},
      {"a, b", {"1:a", "-1:"}},
  };
  for (const eLexCase& c : cases) {
    EXPECT_THAT(Lexed(c.text), ElementsAreArray(c.tokens)) << c.text;
  }
  // A NUL inside the text ends it.
  EXPECT_THAT(Lexed(std::string("a\0b", 3)), ElementsAre("1:a"));
}

TEST(SdlLexer, FloatsKeepTheirValueAndCountLines) {
  std::string text = "1e+006\r\n\n  2.5";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLParser parser("", stream, nullptr, {}, 1 << 20);
  EXPECT_FLOAT_EQ(parser.Lex().floatValue, 1000000.0f);
  EXPECT_EQ(parser.Line(), 1);
  EXPECT_FLOAT_EQ(parser.Lex().floatValue, 2.5f);
  EXPECT_EQ(parser.Line(), 3);  // only LF counts
  EXPECT_EQ(parser.Lex().kind, eSDLToken::End);
}

TEST(SdlLexer, NamesOfTheInnermostKeywordListBecomeKeywords) {
  eSDLParser::eKeywordStack keywords{g_texture};
  EXPECT_THAT(Lexed("Extension EXTENSION extension mipmap ext", &keywords),
              ElementsAre("2:Extension=7", "2:EXTENSION=7", "2:extension=7", "2:mipmap=9", "1:ext"));
  // Only the innermost list counts, and an empty one finds nothing.
  keywords.push_back(nullptr);
  EXPECT_THAT(Lexed("Extension", &keywords), ElementsAre("1:Extension"));

  EXPECT_EQ(eSDLKeyword::FindId(g_texture, "MIPMAP"), 9);
  EXPECT_EQ(eSDLKeyword::FindId(g_texture, "mip"), 0);
  EXPECT_STREQ(eSDLKeyword::FindName(g_texture, 7), "Extension");
  EXPECT_EQ(eSDLKeyword::FindName(g_texture, 8), nullptr);
}

// The shortcuts for common token shapes must cut exactly what the state
// table cuts: random texts of the bytes that matter, token by token.
TEST(SdlLexer, ShortcutsAgreeWithTheTableOnEveryText) {
  static const char kBytes[] = "aZ_%09-+.eExX\"\\\n\r\t =;{}#()*/,\xC1\xAB";
  std::mt19937 random(3);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (size_t n = random() % 40; n > 0; --n) text += kBytes[random() % (sizeof kBytes - 1)];
    size_t fast = 0, slow = 0, fastBegin = 0, fastEnd = 0, slowBegin = 0, slowEnd = 0;
    int32_t fastLine = 1, slowLine = 1;
    for (int step = 0; step < 64; ++step) {
      const auto kind = eSDLLexer::Lex(text.c_str(), fast, fastLine, fastBegin, fastEnd);
      const auto expected = eSDLLexer::LexByTable(text.c_str(), slow, slowLine, slowBegin, slowEnd);
      ASSERT_EQ(kind, expected) << text;
      ASSERT_EQ(fast, slow) << text;
      ASSERT_EQ(fastLine, slowLine) << text;
      ASSERT_EQ(fastBegin, slowBegin) << text;
      ASSERT_EQ(fastEnd, slowEnd) << text;
      if (kind == eSDLToken::End || kind == eSDLToken::Error) break;
    }
  }
}

// The parser completes the common token shapes in line, converting numbers
// as it scans them. Random texts, heavy in numbers of every length, names of
// a keyword list in both cases, hexadecimal numbers and strings with
// escapes, are read token by token and compared with what the state table
// cuts and the C conversions give for the same bytes: kind, text, values
// (floats bit for bit), position and line; a token put back, also across a
// change of keyword list, is read again the same.
TEST(SdlLexer, CompletedTokensAreTheTablesTokensWithTheCConversionsValues) {
  static const char* const kPieces[] = {" ",
                                        "\t",
                                        "\n",
                                        "\r\n",
                                        "=",
                                        "{",
                                        "}",
                                        "{#tag",
                                        "(",
                                        ")",
                                        "*",
                                        "/",
                                        ";note\n",
                                        "mipmap",
                                        "MipMap",
                                        "Extension",
                                        "ext",
                                        "%arg",
                                        "_a1",
                                        "\xC1x",
                                        "\"",
                                        "\"a b\"",
                                        "\"\\\"q\\\"\"",
                                        "\"\\\\\"",
                                        "\\",
                                        "0x",
                                        "0x1F",
                                        "0XaB",
                                        "0xffffffff1",
                                        "-",
                                        "+",
                                        ".",
                                        "e",
                                        "E",
                                        "e5",
                                        "0",
                                        "00",
                                        "-0",
                                        "+7",
                                        "x"};
  std::mt19937 random(17);
  const auto digits = [&](uint32_t most) {
    std::string text;
    for (uint32_t n = 1 + random() % most; n > 0; --n) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  eSDLParser::eKeywordStack keywords{g_texture};
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    for (size_t n = random() % 24; n > 0; --n) {
      switch (random() % 4) {
        case 0:
          text += kPieces[random() % std::size(kPieces)];
          break;
        case 1:  // a number: sign, digits (up to far past 64 bits), fraction
          text += (random() % 3 == 0) ? "-" : (random() % 8 == 0) ? "+" : "";
          text += digits(random() % 4 == 0 ? 24 : 7);
          if (random() % 2) text += "." + (random() % 6 == 0 ? std::string() : digits(random() % 4 == 0 ? 14 : 6));
          break;
        case 2:
          text += "0x" + digits(12);
          break;
        default:
          text += ' ';
          break;
      }
    }
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLParser parser("", stream, &keywords, {}, 1 << 20);
    size_t position = 0, begin = 0, end = 0;
    int32_t line = 1;
    for (int step = 0; step < 64; ++step) {
      const auto kind = eSDLLexer::LexByTable(text.c_str(), position, line, begin, end);
      std::string span = text.substr(begin, end - begin);
      const eSDLToken token = parser.Lex();
      ASSERT_EQ(parser.Position(), position) << text;
      ASSERT_EQ(parser.Line(), line) << text;
      if (kind == eSDLToken::Ident && eSDLKeyword::FindId(g_texture, span) != 0) {
        ASSERT_EQ(token.kind, eSDLToken::Keyword) << text;
        ASSERT_EQ(token.intValue, eSDLKeyword::FindId(g_texture, span)) << text;
      } else if (kind == eSDLToken::Hex) {
        uint32_t value = 0;  // wraps as the text conversion's does
        for (size_t i = 2; i < span.size(); ++i) value = value * 16 + std::stoul(span.substr(i, 1), nullptr, 16);
        ASSERT_EQ(token.kind, eSDLToken::Int) << text;
        ASSERT_EQ(token.intValue, static_cast<int32_t>(value)) << text;
        span = std::to_string(static_cast<int32_t>(value));
      } else {
        ASSERT_EQ(token.kind, kind) << text;
      }
      if (kind == eSDLToken::BlockStart && !span.empty()) span.erase(0, 1);
      ASSERT_EQ(token.text, span) << text;
      if (kind == eSDLToken::Int) {
        const long value = std::strtol(span.c_str(), nullptr, 10);
        ASSERT_EQ(token.intValue, static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX))) << text;
        ASSERT_EQ(token.floatValue, static_cast<float>(token.intValue)) << text;
      } else if (kind == eSDLToken::Float) {
        const float value = std::strtof(span.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&token.floatValue, &value, sizeof value), 0) << text << " " << span;
        const double truncated = std::trunc(static_cast<double>(value));
        ASSERT_EQ(token.intValue,
                  std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp<double>(truncated, INT32_MIN, INT32_MAX)))
            << text;
      }
      if (kind == eSDLToken::End || kind == eSDLToken::Error) break;
      if (random() % 4 == 0) {
        // Read again, once with no keyword list innermost: a name is then an
        // Ident, and a keyword again once the list is back.
        const bool without = random() % 2 == 0;
        if (without) keywords.push_back(nullptr);
        parser.PutBack();
        const eSDLToken& again = parser.Lex();
        ASSERT_EQ(parser.Position(), position) << text;
        ASSERT_EQ(again.text, token.text) << text;
        ASSERT_EQ(again.kind, without && token.kind == eSDLToken::Keyword ? eSDLToken::Ident : token.kind) << text;
        if (without) {
          keywords.pop_back();
          parser.PutBack();
          ASSERT_EQ(parser.Lex().kind, token.kind) << text;
        }
      }
    }
  }
}

// Number values as the C conversions give them, also for the texts the
// lexer lets through that they read only in part, and out of range.
TEST(SdlLexer, NumberValuesAreThoseOfTheCConversions) {
  for (const char* text : {"1.5", "+2.25", "-0.1", "-0.0", "1e", "1e+-5", "1e5-3", "7.", "1e999", "-1e999", "1e-999",
                           "3.4028236e38", "0.1e1", "123456789.123456789", "1E3", "16777216.5", "1677721.7",
                           "0.0000000001", "0.00000000001", "-1999.999", "0.1", "0.3", "2.675"}) {
    const std::vector<std::string> tokens = Lexed(text);
    ASSERT_FALSE(tokens.empty()) << text;
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLParser parser("", stream, nullptr, {}, 1 << 20);
    const eSDLToken& token = parser.Lex();
    EXPECT_EQ(token.kind, eSDLToken::Float) << text;
    const float expected = std::strtof(text, nullptr);
    EXPECT_EQ(std::memcmp(&token.floatValue, &expected, sizeof expected), 0) << text << " " << token.floatValue;
  }
  // And a sweep of the short decimals data files are full of.
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text = (random() % 2) ? "-" : "";
    for (uint32_t n = 1 + random() % 8; n > 0; --n) text += static_cast<char>('0' + random() % 10);
    text += '.';
    for (uint32_t n = random() % 9; n > 0; --n) text += static_cast<char>('0' + random() % 10);
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLParser parser("", stream, nullptr, {}, 1 << 20);
    const float value = parser.Lex().floatValue;
    const float expected = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof expected), 0) << text;
  }
  for (const char* text : {"42", "+7", "-0", "007", "2147483647", "2147483648", "-2147483649", "99999999999999999999"}) {
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLParser parser("", stream, nullptr, {}, 1 << 20);
    const eSDLToken& token = parser.Lex();
    EXPECT_EQ(token.kind, eSDLToken::Int) << text;
    const long value = std::strtol(text, nullptr, 10);
    EXPECT_EQ(token.intValue, static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX))) << text;
  }
}

// A token read again after a look-ahead is not lexed again, yet comes back
// as the text has it: whatever the first reader did to the token (escapes
// resolved, lower-cased) is not done twice, and a keyword list pushed in
// between is the one its name is looked up in.
TEST(SdlLexer, ATokenReadAgainIsTheTextsToken) {
  std::string text = "\"a\\\\n\" Mipmap Mipmap";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  EXPECT_TRUE(reader.Peek(eSDLToken::String));
  EXPECT_EQ(reader.GetString(), "a\\n");
  EXPECT_TRUE(reader.Peek(eSDLToken::Ident));
  EXPECT_FALSE(reader.Peek(eSDLToken::Keyword));
  EXPECT_EQ(reader.GetIdent(true), "mipmap");
  reader.PutBack();
  reader.PushKeywordList(g_texture);
  EXPECT_EQ(reader.GetKeywordId(), 9);
  EXPECT_EQ(reader.Current().text, "Mipmap");
  EXPECT_TRUE(reader.Peek(eSDLToken::Keyword, 9));
  reader.PopKeywordList();
  EXPECT_EQ(reader.Next().kind, eSDLToken::Ident);
}

// Texts the reader makes (an unescaped string, an expression's result, a
// hexadecimal number's decimal value) live in buffers the following tokens
// reuse: each token still shows its own text, also when an expression puts
// the token before it back.
TEST(SdlLexer, TextsTheReaderMakesStayWithTheirTokens) {
  for (const char* text : {"\"a\\\"b\" (+ 0x1 0x2) 0x10 \"c\"", "x \"a\\\"b\" (* 0x1 1 0x3) 0x10 \"c\""}) {
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLReader reader(stream);
    if (copy[0] == 'x') {
      EXPECT_EQ(reader.GetIdent(true), "x");  // the string then lies in the other slot
    }
    EXPECT_EQ(reader.GetString(), "a\"b") << text;
    EXPECT_FLOAT_EQ(reader.GetFloat(), 3.0f) << text;
    reader.PutBack();
    EXPECT_EQ(reader.Current().kind, eSDLToken::String) << text;
    EXPECT_EQ(reader.Current().text, "a\"b") << text;
    EXPECT_FLOAT_EQ(reader.GetFloat(), 3.0f) << text;
    EXPECT_EQ(reader.GetInt(), 16) << text;
    EXPECT_EQ(reader.Current().text, "16") << text;
    reader.PutBack();
    EXPECT_EQ(reader.Next().text, "16") << text;
    EXPECT_EQ(reader.GetString(), "c") << text;
  }
}

TEST(SdlLexer, PutBackRestoresOneTokenWithItsLineAndPosition) {
  std::string text = "a\nb c";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLParser parser("", stream, nullptr, {}, 1 << 20);
  EXPECT_FALSE(parser.HasSaved());
  parser.PutBack();  // nothing saved yet: nothing happens
  parser.Lex();
  EXPECT_EQ(parser.Lex().text, "b");
  EXPECT_EQ(parser.Line(), 2);
  parser.PutBack();
  parser.PutBack();  // one level only
  EXPECT_EQ(parser.Current().text, "a");
  EXPECT_EQ(parser.Line(), 1);
  EXPECT_EQ(parser.Lex().text, "b");
  EXPECT_EQ(parser.Lex().text, "c");
}

TEST(SdlLexer, SubstitutionReplacesLongerNamesFirstAndNeverRescansAValue) {
  auto substituted = [](std::string text, const eSDLParser::eArguments& arguments) {
    EXPECT_TRUE(eSDLParser::Substitute(text, arguments, 1 << 20));
    return text;
  };
  EXPECT_EQ(substituted("%ab %a %abc %c", {{"a", "X"}, {"ab", "Y"}}), "Y X Yc %c");
  EXPECT_EQ(substituted("%a", {{"a", "%a%a"}}), "%a%a");
  // A smaller name sees what a larger one inserted.
  EXPECT_EQ(substituted("%b", {{"a", "1"}, {"b", "%a"}}), "1");
  EXPECT_EQ(substituted("%10 %1", {{"1", "one"}, {"10", "ten"}}), "ten one");

  // Growth past the limit is refused and leaves the text alone.
  std::string text = "%a%a%a";
  EXPECT_FALSE(eSDLParser::Substitute(text, {{"a", std::string(10, 'x')}}, 20));
  EXPECT_EQ(text, "%a%a%a");
}

TEST(SdlControlBlocks, DefinesArithmeticModsAndTagsAsTheReaderDeliversThem) {
  eSDLReader::GetActiveMods().clear();
  const eLexCase cases[] = {
      {"(+ 1 2 3)", {"10:6=0"}},
      {"(- 10 2 3) (* 2 (+ 1 2)) (/ 1 4)", {"10:5=0", "10:6=0", "10:0.25=0"}},
      {"(/ 1 0)", {"10:inf=0"}},
      {"(define \"w\" 10 20) (\"w\") (\"w\")", {"11:10=10", "11:20=20", "11:10=10", "11:20=20"}},
      {"(define \"w\" 1) (\"w\") (define \"w\" 2) (\"w\")", {"11:1=1", "11:2=2"}},
      {"(define \"p\" (+ 1 2) x) (\"p\")", {"10:3=0", "1:x"}},
      {"(define \"c\" 1 ; a ) in a comment\n 2) (\"c\")", {"11:1=1", "11:2=2"}},
      {"(define \"e\") a (\"e\") b", {"1:a", "1:b"}},
      {"(define \"d\" %a %b) (\"d\" a(1) b(x y))", {"11:1=1", "1:x", "1:y"}},
      {"(define \"d\" %0 %1 %2) (\"d\" args 0x10 \"s \\\" t\" name)", {"11:16=16", "3:s \" t", "1:name"}},
      {"(define \"d\" %0 %1) (\"d\" args(5))", {"11:5=5"}},  // "args" first: positional ("(" has no text)
      {"a ) b", {"1:a", "1:b"}},
      {"(mod \"x\" a (b) {c}) d", {"1:d"}},
      {"(mod not \"x\" a b) c", {"1:a", "1:b", "1:c"}},
      {"{#hidden Name 1}", {"4:hidden", "1:Name", "11:1=1", "5:"}},
      {"{##hidden Name (1) {x}} z", {"1:z"}},
      {"\"a\\tb\\\\\"", {"3:a\tb\\"}},
  };
  for (const eLexCase& c : cases) {
    EXPECT_THAT(Read(c.text), ElementsAreArray(c.tokens)) << c.text;
  }
  EXPECT_THAT(Read("{##hidden 1} 2", true), ElementsAre("4:#hidden", "11:1=1", "5:", "11:2=2"));

  eSDLReader::GetActiveMods().push_back("x");
  EXPECT_THAT(Read("(mod \"x\" a) (mod not \"x\" b) c"), ElementsAre("1:a", "1:c"));
  eSDLReader::GetActiveMods().clear();
}

TEST(SdlControlBlocks, ArgsAsAKeywordOfTheInnermostListIsANamedArgument) {
  static eSDLKeyword* list = nullptr;
  static const eSDLKeyword args(list, "Args", 3);
  std::string text = "(define \"d\" %args) (\"d\" args(5))";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.PushKeywordList(list);
  EXPECT_EQ(reader.GetInt(), 5);
}

TEST(SdlControlBlocks, ErrorsNameTheirCause) {
  const std::pair<const char*, const char*> cases[] = {
      {"(5)", "Identifier expected!"},
      {"(foo)", "Invalid control block!"},
      {"(\"nope\")", "define not found"},
      {"(define \"w\" 1 2", "Block terminator expected!"},
      {"(define \"w\" 1 .)", "Block terminator expected!"},
      {"{##x 1 (2 }", "Block terminator expected!"},
      {"(mod not \"a\" (mod \"b\" x))", "Nested mods not supported"},
      {"(mod foo \"a\")", "unexpected token"},
      {"(define \"d\" 1)(\"d\" args 1 2", "')' required"},
      {"(define \"d\" 1)(\"d\" a (1))", "'(' required"},
      {"(define \"d\" 1)(\"d\" a(1", "')' required"},
      {"(define \"d\" 1)(\"d\" a(1) 5)", "')' required"},
      {"(+ 1 x)", "Number expected!"},
      {"(+ 1 2", "Number expected!"},
      {"(include 5)", "String expected!"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(ReadError(text), HasSubstr(message)) << text;
  }
  EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
}

TEST(SdlControlBlocks, RecursionAndRunawayExpansionEndInAnErrorNotACrash) {
  EXPECT_THAT(ReadError("(define \"r\" x (\"r\")) (\"r\")"), HasSubstr("nested more than 64 deep"));
  EXPECT_THAT(ReadError(std::string(1000, '(')), HasSubstr("Control blocks are nested more than 64 deep"));
  EXPECT_THAT(ReadError(std::string(200, '(') + "+ 1)"), HasSubstr("nested more than 64 deep"));

  // Each define uses the one before it ten times: 10^9 tokens if nothing
  // stopped it.
  std::string laughs = "(define \"l0\" a)";
  for (int i = 1; i <= 9; ++i) {
    laughs += "(define \"l" + std::to_string(i) + "\"";
    for (int j = 0; j < 10; ++j) laughs += " (\"l" + std::to_string(i - 1) + "\")";
    laughs += ")";
  }
  laughs += "(\"l9\")";
  EXPECT_THAT(ReadError(laughs), HasSubstr("Includes and defines expand to more than"));

  // Named arguments whose values double at each step, %m first: 64 KiB
  // times 2^12.
  std::string doubling = "(define \"d\" %m)(\"d\" a(" + std::string(65536, 'x') + ")";
  for (char name = 'b'; name <= 'm'; ++name) {
    doubling += std::string(" ") + name + "(%" + static_cast<char>(name - 1) + "%" + static_cast<char>(name - 1) + ")";
  }
  doubling += ")";
  EXPECT_THAT(ReadError(doubling), HasSubstr("Text too long after includes, defines and arguments"));
  EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
}

// The expansion budget grows with the text read: a short text may not make
// thousands of define uses, a long one may make as many as it needs.
TEST(SdlControlBlocks, TheExpansionBudgetFollowsTheSizeOfTheText) {
  auto uses = [](int levels) {
    std::string text = "(define \"l0\" a)";
    for (int i = 1; i <= levels; ++i) {
      text += "(define \"l" + std::to_string(i) + "\"";
      for (int j = 0; j < 10; ++j) text += " (\"l" + std::to_string(i - 1) + "\")";
      text += ")";
    }
    return text + "(\"l" + std::to_string(levels) + "\")";
  };
  // About 11,000 define uses from under 400 bytes.
  const std::string shortText = uses(4);
  ASSERT_LT(shortText.size(), 400u);
  EXPECT_THAT(ReadError(shortText), HasSubstr("Includes and defines expand to more than"));
  // About 1,100 uses, with 4 KB of comment beside them.
  const std::string longText = std::string("; ") + std::string(4096, 'x') + "\n" + uses(3);
  EXPECT_EQ(Read(longText).size(), 1000u);
}

TEST(SdlControlBlocks, DeeplyNestedSkippedBlocksNeedNoRecursion) {
  const int depth = 100000;
  std::string text = "{##a " + std::string(depth, '{') + std::string(depth, '}') + "} z";
  EXPECT_THAT(Read(text), ElementsAre("1:z"));
  std::string tags = "{##a ";
  for (int i = 0; i < depth; ++i) tags += "{##b ";
  tags += std::string(depth + 1, '}') + " z";
  EXPECT_THAT(Read(tags), ElementsAre("1:z"));
}

TEST(SdlControlBlocks, APutBackAfterAnExpressionEvaluatesItAgain) {
  std::string text = "a (define \"n\" 2) (* (\"n\") 3) b";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  EXPECT_EQ(reader.GetIdent(), "a");
  EXPECT_FLOAT_EQ(reader.GetFloat(), 6.0f);
  reader.PutBack();
  EXPECT_TRUE(reader.Peek(eSDLToken::Float));
  EXPECT_FLOAT_EQ(reader.GetFloat(), 6.0f);
  EXPECT_EQ(reader.GetIdent(), "b");
}

}  // namespace
