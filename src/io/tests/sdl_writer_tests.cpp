/*
 * Checks the writer of the text format by comparing its output with exact strings, with files on
 * disk, and with what the reader makes of it. Most tests hand a callback to WrittenWithKeywords,
 * which runs it on a writer over a memory stream and returns the text once the writer is closed.
 * The file tests check when a save reaches the disk, and the round trip has a random generator
 * record the expected tokens while it writes them. All of them share one global keyword list,
 * which must be pushed before a keyword can be written by its number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/md5.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"

namespace {

using CoreTests::RaisedMessage;
using testing::HasSubstr;

// Keyword names begin with '_', which the generated names below never do, so
// a generated name never reads back as a keyword.
eSDLKeyword* g_keywords = nullptr;
// Each constructor links its keyword into the list that g_keywords heads, so the three objects
// have to live as long as the list is in use.
eSDLKeyword g_registry(g_keywords, "_Registry", 1);
eSDLKeyword g_key(g_keywords, "_Key", 2);
eSDLKeyword g_optional(g_keywords, "_Optional", 3);
// These must stay equal to the numbers given to the keywords above; the generator's Pick(1, 3)
// also counts on them being 1 to 3.
constexpr int kRegistry = 1, kKey = 2, kOptional = 3;

// What a writer over a memory stream leaves there once closed.
std::string WrittenWithKeywords(const std::function<void(eSDLWriter&)>& write) {
  // Declared outside the inner scope because the text is taken from it after the writer is gone.
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    writer.PushKeywordList(g_keywords);
    write(writer);
    writer.PopKeywordList();
    // The destructor that follows finds the writer closed already and adds nothing.
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

TEST(SDLWriter, LaysOutBlocksWithTabsAndCrLfLineEnds) {
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) {
              w.Stream().WriteToken(eSDLToken::BlockStart);
              w.Stream().WriteIdent("registry", -1);
              // NewLine is only a request: the break comes out with the next token, indented for
              // the depth at that moment. That gives one tab before {_Key and none before the
              // brace that closes the outer block. The last request is met when the writer closes.
              w << eSDLWriter::NewLine;
              w.OpenBlock(kKey).WriteString("value") << eSDLWriter::EndBlock << eSDLWriter::NewLine;
              w << eSDLWriter::EndBlock << eSDLWriter::NewLine;
            }),
            "{registry\r\n\t{_Key \"value\"}\r\n}\r\n");
  // Without a new line between them blocks touch; parentheses take no blank
  // after them; a tag touches its brace.
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) {
              w.OpenBlock(kRegistry).Stream().WriteInt(1);
              w << eSDLWriter::EndBlock;
              w.OpenBlock(kKey).Stream().WriteInt(2);
              w << eSDLWriter::EndBlock;
              w.Stream().WriteToken(eSDLToken::BlockStart);
              w.Stream().WriteTag("hidden");
              w.Stream().WriteIdent("name", -1);
              // An empty tag writes nothing, not even the '#', which is why callers can pass a tag
              // without testing it.
              w.Stream().WriteTag("");
              w.Stream().WriteToken(eSDLToken::Open);
              w.Stream().WriteIdent("x", -1);
              w.Stream().WriteToken(eSDLToken::Close);
              w.Stream().WriteToken(eSDLToken::String);  // not a bare token: nothing
              w << eSDLWriter::EndBlock;
            }),
            "{_Registry 1}{_Key 2}{#hidden name (x )}");
}

// SetHexNext holds for one integer, so the second 255 is decimal again. In hex a negative number
// shows its 32 bits, making -1 into 0xffffffff; in decimal it keeps its sign.
TEST(SDLWriter, WritesIntegersInHexOnlyWhenAskedForTheNextOne) {
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) {
              w.SetHexNext();
              w.Stream().WriteInt(255);
              w.Stream().WriteInt(255);
              w.SetHexNext();
              w.Stream().WriteInt(-1);
              w.Stream().WriteInt(std::numeric_limits<int32_t>::min());
            }),
            "0xff 255 0xffffffff -2147483648");
}

TEST(SDLWriter, WritesFloatsAsPrintfGUnlessThatLosesTheValue) {
  struct Case {
    float value;
    const char* text;
  };
  // As an example, "%g" would turn 1234567 into 1.23457e+06, which reads back as 1234570, so the
  // longer text is needed. 0.1 reads back to the same float from its short text and keeps it.
  const Case cases[] = {
      {0.1f, "0.1"},
      {2.0f, "2"},
      {-0.5f, "-0.5"},
      {1e-7f, "1e-07"},
      {1.5e10f, "1.5e+10"},
      // "%g" keeps six digits: these would read back as other floats.
      {1234567.0f, "1234567"},
      {0.1234567f, "0.1234567"},
      {16777216.0f, "16777216"},
      {12345678848.0f, "1.2345679e+10"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
      {-3e-40f, "-3e-40"},
      // "-0" would read back through the integer conversion as +0.
      {-0.0f, "-0.0"},
      {0.0f, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrittenWithKeywords([&](eSDLWriter& w) { w.Stream().WriteFloat(c.value); }), c.text) << c.value;
  }
  std::string negativeZero = WrittenWithKeywords([](eSDLWriter& w) { w.Stream().WriteFloat(-0.0f); });
  IO::eBufferStream stream(negativeZero.data(), static_cast<int32_t>(negativeZero.size()));
  eSDLReader reader(stream);
  // Compares the sign bit because -0.0f == 0.0f is true and would hide a lost sign.
  EXPECT_TRUE(std::signbit(reader.GetFloat()));
}

// Whole numbers below a million, the powers of two among them, are written
// as their decimal digits; a million itself takes the exponent form of "%g".
TEST(SDLWriter, WholeNumbersBelowAMillionAreWrittenAsTheirDigits) {
  constexpr int kLimit = 1000000;
  // Runs from -999999 to 999999 in 40 pieces, so that a failure prints one piece and not the whole
  // range. A float holds all these whole numbers exactly.
  for (int first = -kLimit + 1; first < kLimit; first += 50000) {
    const int end = std::min(first + 50000, kLimit);
    std::string want;
    const std::string text = WrittenWithKeywords([&](eSDLWriter& w) {
      for (int i = first; i < end; ++i) {
        if (i == 0) continue;
        w.Stream().WriteFloat(static_cast<float>(i));
        // The expected text grows inside the callback, next to the number just written; the blank
        // stands for the one the writer puts between two numbers.
        want += (want.empty() ? "" : " ") + std::to_string(i);
      }
    });
    ASSERT_EQ(text, want) << "from " << first;
  }
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) { w.Stream().WriteFloat(1e6f); }), "1e+06");
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) { w.Stream().WriteFloat(-1e6f); }), "-1e+06");
  // Here "%g" would round up to 1e+06 and lose the half, so the value is written with its seven
  // digits.
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) { w.Stream().WriteFloat(999999.5f); }), "999999.5");
}

TEST(SDLWriter, InvalidFloatsAreWrittenAsZeroWithAWarning) {
  // Has to exist before the writing starts, as it collects the warnings raised from then on.
  CoreTests::eWarnings warnings;
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) {
              w.Stream().WriteFloat(std::numeric_limits<float>::quiet_NaN());
              w.Stream().WriteFloat(-std::numeric_limits<float>::infinity());
            }),
            "0 0");
  // Stops the test on any other count, since the lines are indexed next.
  ASSERT_EQ(warnings.Lines().size(), 2u);
  EXPECT_THAT(warnings.Lines()[0], HasSubstr("Saving invalid floating number nan. It was truncated to 0"));
  EXPECT_THAT(warnings.Lines()[1], HasSubstr("Saving invalid floating number -inf. It was truncated to 0"));
}

TEST(SDLWriter, EscapesStrings) {
  EXPECT_EQ(WrittenWithKeywords([](eSDLWriter& w) { w.WriteString("say \"hi\"\tC:\\dir\r\n"); }),
            "\"say \\\"hi\\\"\\tC:\\\\dir\\r\\n\"");
}

// Plain runs are copied and the escaping takes over at the first byte that
// escapes, wherever it stands; a string's text ends at its first zero byte,
// as a C string's does.
TEST(SDLWriter, StringsAreTheEscapedTextUpToTheirFirstZeroByte) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the strings; a plain literal would be cut at the
  // first one before the test began.
  const std::string cases[] = {""s,           "thing0"s,       "\"lead"s,         "trail\\"s,     "mid\ndle"s,
                               "\r\t\"\\\n"s, "a\0b\\c"s,      "\0"s,              "\x01\x7f\x80\xff"s, "x\tz\0\n"s,
                               std::string(300, 'q') + "\"" + std::string(40, 'r')};
  for (const std::string& text : cases) {
    // Built from the C string, this copy ends at the first zero byte: "a\0b\\c" leaves "a".
    const std::string cut(text.c_str());
    // Leaves room for two characters per byte, then trims to the end that EscapeInto returns. A
    // quote followed by "lead" is 5 bytes, gets room for 10 and uses 6.
    std::string escaped(2 * cut.size(), '\0');
    escaped.resize(static_cast<size_t>(Core::EscapeInto(escaped.data(), cut) - escaped.data()));
    const std::string want = "\"" + escaped + "\" \"" + escaped + "\"";
    // Both ways of writing a string, by std::string and by C string, must give the same text.
    EXPECT_EQ(WrittenWithKeywords([&](eSDLWriter& w) {
                w.WriteString(text);
                w.Stream().WriteString(text.c_str());
              }),
              want)
        << cut;
  }
}

// A line break takes one tab per block open when the next token comes,
// however deep, and wherever the text's memory ends: blocks twenty deep,
// with names of lengths that put line breaks across every offset of the
// writer's first 1024 bytes.
TEST(SDLWriter, LineBreaksIndentAsDeepAsTheBlocksGo) {
  for (const size_t length : {1u, 5u, 13u, 31u}) {
    std::string want;
    // Builds the expected break independently of the writer: CR, LF and one tab for each block
    // open around the token that follows.
    const auto lineBreak = [&](int depth) { want += "\r\n" + std::string(static_cast<size_t>(depth), '\t'); };
    const std::string text = WrittenWithKeywords([&](eSDLWriter& w) {
      for (int round = 0; round < 3; ++round) {
        for (int depth = 0; depth < 20; ++depth) {
          w.Stream().WriteToken(eSDLToken::BlockStart);
          w.WriteString(std::string(length, 'n'));
          w << eSDLWriter::NewLine;
          // The very first brace has no request before it. Every later one follows a NewLine, made
          // either after the name one level up or after the last round's closing brace.
          if (round > 0 || depth > 0) lineBreak(depth);
          want += "{\"" + std::string(length, 'n') + "\"";
        }
        // The decrement in the condition makes depth run from 19 down to 0, the number of blocks
        // still open once this one is closed, which is the indent of its brace.
        for (int depth = 20; depth-- > 0;) {
          w << eSDLWriter::EndBlock << eSDLWriter::NewLine;
          lineBreak(depth);
          want += "}";
        }
      }
    });
    lineBreak(0);  // the one still due when the writer closes
    ASSERT_EQ(text, want) << length;
  }
}

TEST(SDLWriter, AnOptionalBlockWithoutContentLeavesNoTrace) {
  // Each case writes "{_Registry 1", then the optional part, then "2}".
  struct Case {
    const char* name;
    std::function<void(eSDLWriter&)> optional;
    const char* text;
  };
  // Asks for a line break, then opens and closes an optional block with nothing in it. The block's
  // own keyword does not count as content.
  const auto empty = [](eSDLWriter& w) {
    w << eSDLWriter::NewLine;
    w.OpenBlock(kOptional).MarkOptional();
    w << eSDLWriter::EndBlock;
  };
  // A dropped block also gives back the blank, so the text reads "1 2" as if nothing had stood
  // between. After a kept one the 2 touches the closing brace.
  const Case cases[] = {
      {"empty", empty, "{_Registry 1 2}"},
      {"one integer keeps it",
       [](eSDLWriter& w) {
         w << eSDLWriter::NewLine;
         w.OpenBlock(kOptional).MarkOptional();
         w.Stream().WriteInt(7);
         w << eSDLWriter::EndBlock;
       },
       "{_Registry 1\r\n\t{_Optional 7}2}"},
      {"nested empty ones vanish together",
       [&](eSDLWriter& w) {
         w << eSDLWriter::NewLine;
         w.OpenBlock(kOptional).MarkOptional();
         empty(w);
         empty(w);
         w << eSDLWriter::EndBlock;
       },
       "{_Registry 1 2}"},
      {"a kept inner one keeps the outer",
       [](eSDLWriter& w) {
         // Only the inner block gets a value here, but being kept makes it content of the outer
         // one.
         w.OpenBlock(kOptional).MarkOptional();
         w.OpenBlock(kKey).MarkOptional();
         w.WriteString("x");
         w << eSDLWriter::EndBlock << eSDLWriter::EndBlock;
       },
       "{_Registry 1 {_Optional {_Key \"x\"}}2}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrittenWithKeywords([&](eSDLWriter& w) {
                w.OpenBlock(kRegistry).Stream().WriteInt(1);
                c.optional(w);
                w.Stream().WriteInt(2);
                w << eSDLWriter::EndBlock;
              }),
              c.text)
        << c.name;
  }
  // The line break asked for before the dropped block goes with it.
  EXPECT_EQ(WrittenWithKeywords([&](eSDLWriter& w) {
              w.OpenBlock(kRegistry) << eSDLWriter::NewLine;
              empty(w);
              w.Stream().WriteInt(2);
              w << eSDLWriter::EndBlock;
            }),
            "{_Registry 2}");
}

// A keyword named again is copied from the writer's cache: names of every
// length around its padding come out whole, as block names and alone.
TEST(SDLWriter, AKeywordNamedAgainIsWrittenWholeAtEveryLength) {
  // Static like the list, so that the character pointers handed to the keywords stay valid as long
  // as the keywords do.
  static const std::string kNames[] = {"A", std::string(22, 'b'), std::string(23, 'c'), std::string(24, 'd'),
                                       std::string(25, 'e'), std::string(40, 'f')};
  // Keyword lists live as long as the program.
  static eSDLKeyword* list = nullptr;
  // The lambda runs once, on the first pass through here, and the vector it returns owns the nodes
  // that the list links together. Ids are the index plus one.
  static const auto keywords = [] {
    std::vector<std::unique_ptr<eSDLKeyword>> nodes;
    for (size_t i = 0; i < std::size(kNames); ++i) {
      nodes.push_back(std::make_unique<eSDLKeyword>(list, kNames[i].c_str(), static_cast<int>(i + 1)));
    }
    return nodes;
  }();
  ASSERT_EQ(keywords.size(), std::size(kNames));
  IO::eMemoryStream memory;
  std::string want;
  {
    eSDLWriter writer(memory);
    writer.PushKeywordList(list);
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < std::size(kNames); ++i) {
        // OpenBlock in the first round names a keyword for the first time; the WriteKeyword after
        // it and both later rounds name it again.
        writer.OpenBlock(static_cast<int>(i + 1)).WriteKeyword(static_cast<int>(i + 1)) << eSDLWriter::EndBlock;
        want += "{" + kNames[i] + " " + kNames[i] + "}";
      }
    }
    writer.PopKeywordList();
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength())),
            want);
}

// The lookup goes to the list pushed last and does not fall back to the ones below: _Key is in
// g_keywords, yet it is unknown while the other list lies on top. An empty stack fails in the same
// way.
TEST(SDLWriter, AKeywordMissingFromTheInnermostListIsFatal) {
  eSDLKeyword* other = nullptr;
  eSDLKeyword only(other, "Only", 9);
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  writer.PushKeywordList(g_keywords);
  writer.PushKeywordList(other);
  EXPECT_THAT(RaisedMessage([&] { writer.WriteKeyword(kKey); }), HasSubstr("SDLWriter: Unknown keyword ID!"));
  writer.PopKeywordList();
  writer.PopKeywordList();
  EXPECT_THAT(RaisedMessage([&] { writer.WriteKeyword(kKey); }), HasSubstr("SDLWriter: Unknown keyword ID!"));
  // One pop too many leaves the empty stack as it is, as the reader does.
  writer.PopKeywordList();
  // After the surplus pop, one push and one pop must leave the stack empty again, so the keyword
  // is still unknown.
  writer.PushKeywordList(g_keywords);
  writer.PopKeywordList();
  EXPECT_THAT(RaisedMessage([&] { writer.WriteKeyword(kKey); }), HasSubstr("SDLWriter: Unknown keyword ID!"));
}

// A folder that is the working folder while the test runs, for "//" names.
class SDLWriterFile : public IoTests::GameFolderTest {
 protected:
  // The base class has to run first, because folder_ is used right after it. The old content lets
  // the tests tell an untouched file from a saved one.
  void SetUp() override {
    GameFolderTest::SetUp();
    path_ = folder_.Write("saved.set", "old");
  }

  std::string path_;
};

TEST_F(SDLWriterFile, TheFileChangesOnlyWhenTheWriterIsClosed) {
  // The name differs from the file on disk in the case of its first letter, yet it has to reach
  // that same file.
  eSDLWriter writer(eResourceName("//Saved.set"));
  writer.PushKeywordList(g_keywords);
  writer.OpenBlock(kKey).Stream().WriteInt(1);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  writer.PopKeywordList();
  // Everything written so far is held back until Close, and the old content stays in place.
  EXPECT_EQ(TestSupport::ReadFile(path_), "old");
  writer.Close();
  EXPECT_EQ(TestSupport::ReadFile(path_), "{_Key 1}\r\n");
  writer.Close();  // the second close does nothing
  EXPECT_EQ(TestSupport::ReadFile(path_), "{_Key 1}\r\n");
  // No temporary file with this ending may remain next to the saved one.
  EXPECT_FALSE(Platform::FileExists(path_ + ".s_tmp"));
}

TEST_F(SDLWriterFile, AWriterLeftByAnErrorKeepsTheOldFileAndOneLeftNormallySaves) {
  // The exception destroys the writer while the stack unwinds, and in that case its destructor
  // must drop the text. Leaving the scope normally, as further down, must save it.
  try {
    eSDLWriter writer(eResourceName("//saved.set"));
    writer.Stream().WriteInt(1);
    throw std::runtime_error("the save failed halfway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(TestSupport::ReadFile(path_), "old");
  EXPECT_FALSE(Platform::FileExists(path_ + ".s_tmp"));

  {
    eSDLWriter writer(eResourceName("//saved.set"));
    writer.Stream().WriteInt(2);
  }
  // A plain "2" also shows that nothing of the abandoned first save was carried over.
  EXPECT_EQ(TestSupport::ReadFile(path_), "2");
}

// --- Round trip -----------------------------------------------------------

// One token as the writer was given it and the reader must give it back.
struct eExpected {
  // Fields that a kind does not use keep their defaults, and Same leaves them out of the
  // comparison.
  eSDLToken::eKind kind;
  std::string text;  // Ident, Keyword and String texts; BlockStart tags
  int32_t intValue = 0;
  float floatValue = 0.0f;
};

// Writes random tokens and records what the reader must deliver.
class eCorpus {
 public:
  explicit eCorpus(uint32_t seed) : random_(seed) {}

  // Writes 0 to 8 random items and calls itself through the two block writers. Each item is added
  // to expected in the order it is written, which is the order the reader must deliver. A NewLine
  // is not recorded, as it is no token.
  void Write(eSDLWriter& w, int depth) {
    const int count = Pick(0, 8);
    for (int i = 0; i < count; ++i) {
      if (Pick(0, 5) == 0) w << eSDLWriter::NewLine;
      // The two block choices, 5 and 6, exist only below depth 4. That bounds the recursion:
      // blocks nest four deep at most.
      switch (Pick(0, depth < 4 ? 6 : 4)) {
        case 0:
        case 1:
          WriteInt(w);
          break;
        case 2:
          WriteFloat(w);
          break;
        case 3:
          WriteString(w);
          break;
        case 4:
          WriteName(w);
          break;
        case 5:
          WriteBlock(w, depth);
          break;
        default:
          WriteOptionalBlock(w, depth);
          break;
      }
    }
  }

  std::vector<eExpected> expected;

 private:
  // Both ends are included.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void WriteInt(eSDLWriter& w) {
    // One in four takes any 32 bits, the others stay within a thousand of zero. Whether the number
    // goes out in hex changes its text but not the value expected back.
    const int32_t value = Pick(0, 3) == 0 ? static_cast<int32_t>(random_()) : Pick(-1000, 1000);
    if (Pick(0, 2) == 0) w.SetHexNext();
    w.Stream().WriteInt(value);
    expected.push_back({eSDLToken::Int, "", value, 0.0f});
  }

  void WriteFloat(eSDLWriter& w) {
    float value;
    if (Pick(0, 1) == 0) {
      const uint32_t bits = static_cast<uint32_t>(random_());
      std::memcpy(&value, &bits, sizeof value);
      // Infinities and NaNs are written as 0 with a warning and could not read back as themselves.
      if (!std::isfinite(value)) value = 1.0f;
    } else {
      value = static_cast<float>(Pick(-100000, 100000)) / static_cast<float>(Pick(1, 1000));
    }
    w.Stream().WriteFloat(value);
    expected.push_back({eSDLToken::Float, "", 0, value});
  }

  void WriteString(eSDLWriter& w) {
    std::string text(static_cast<size_t>(Pick(0, 12)), ' ');
    // Zero is left out because a string's text ends at its first zero byte; all other byte values
    // may occur, quotes and control characters included.
    for (char& c : text) c = static_cast<char>(Pick(1, 255));
    w.WriteString(text);
    expected.push_back({eSDLToken::String, text});
  }

  // A letter, '_' never first, or a byte from 0xC0, then those and digits.
  std::string Name() {
    static const std::string kFirst = "abcxyzABCXYZ\xC0\xE4\xFF";
    static const std::string kRest = "abcxyzABCXYZ_0123456789\xC0\xE4\xFF";
    std::string name(1, kFirst[static_cast<size_t>(Pick(0, static_cast<int>(kFirst.size()) - 1))]);
    for (int i = Pick(0, 6); i > 0; --i)
      name += kRest[static_cast<size_t>(Pick(0, static_cast<int>(kRest.size()) - 1))];
    return name;
  }

  void WriteName(eSDLWriter& w) {
    if (Pick(0, 2) == 0) {
      const int id = Pick(1, 3);
      w.WriteKeyword(id);
      // A keyword is expected back with both its name and its number, so the reader needs the same
      // list pushed.
      expected.push_back({eSDLToken::Keyword, eSDLKeyword::FindName(g_keywords, id), id});
      return;
    }
    const std::string name = Name();
    w.Stream().WriteIdent(name.c_str(), -1);
    expected.push_back({eSDLToken::Ident, name});
  }

  void WriteBlock(eSDLWriter& w, int depth) {
    std::string tag;
    // Half of the tags get a tail with '-' and '+', characters that Name never produces.
    if (Pick(0, 3) == 0) tag = Name() + (Pick(0, 1) ? "-1+x" : "");
    if (Pick(0, 3) == 0) {
      const std::string name = "%" + Name();
      w.Stream().WriteIdent(name.c_str(), -1);  // a name may also begin with '%'
      expected.push_back({eSDLToken::Ident, name});
    }
    w.Stream().WriteToken(eSDLToken::BlockStart);
    // The tag has to come directly after the brace it belongs to. An empty one leaves no trace in
    // the text and is expected back as an empty string.
    w.Stream().WriteTag(tag.c_str());
    expected.push_back({eSDLToken::BlockStart, tag});
    Write(w, depth + 1);
    w << eSDLWriter::EndBlock;
    expected.push_back({eSDLToken::BlockEnd, ""});
  }

  void WriteOptionalBlock(eSDLWriter& w, int depth) {
    // Two marks in the list: before is where the block begins, content is where its inside begins.
    // With before at 5, the brace and the keyword bring content to 7.
    const size_t before = expected.size();
    w.OpenBlock(kOptional).MarkOptional();
    expected.push_back({eSDLToken::BlockStart, ""});
    expected.push_back({eSDLToken::Keyword, "_Optional", kOptional});
    const size_t content = expected.size();
    Write(w, depth + 1);
    w << eSDLWriter::EndBlock;
    // If the size is still 7, nothing was written inside and it goes back to 5, just as the writer
    // drops the block. Inner optional blocks have already removed their own entries by then, so a
    // nest of empty ones vanishes as a whole.
    if (expected.size() == content) {
      expected.resize(before);  // dropped from the text
    } else {
      expected.push_back({eSDLToken::BlockEnd, ""});
    }
  }

  std::mt19937 random_;
};

::testing::AssertionResult Same(const eSDLToken& got, const eExpected& want) {
  // Compares only what has a meaning for the wanted kind: the value of a number, the name and id
  // of a keyword, and the text of all others, which for an opening brace is its tag.
  bool same = false;
  switch (want.kind) {
    case eSDLToken::Int:
      same = got.kind == eSDLToken::Int && got.intValue == want.intValue;
      break;
    case eSDLToken::Float:
      // A float with an integer text ("2") reads as an Int; GetFloat takes both.
      same = (got.kind == eSDLToken::Float || got.kind == eSDLToken::Int) && got.floatValue == want.floatValue;
      break;
    case eSDLToken::Keyword:
      same = got.kind == want.kind && got.intValue == want.intValue && got.text == want.text;
      break;
    default:
      same = got.kind == want.kind && got.text == want.text;
      break;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "read kind " << got.kind << " '" << got.text << "' " << got.intValue << " "
                                       << got.floatValue << ", wrote kind " << want.kind << " '" << want.text << "' "
                                       << want.intValue << " " << want.floatValue;
}

TEST(SDLWriter, EverythingWrittenReadsBackToTheSameTokens) {
  // The seed alone decides what a corpus contains, so the one named in a failure brings the same
  // tokens back.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    eCorpus corpus(seed);
    IO::eMemoryStream memory;
    {
      eSDLWriter writer(memory);
      writer.PushKeywordList(g_keywords);
      corpus.Write(writer, 0);
      writer.PopKeywordList();
    }
    memory.Seek(0);
    eSDLReader reader(memory);
    reader.PushKeywordList(g_keywords);
    for (size_t i = 0; i < corpus.expected.size(); ++i) {
      // Stops at the first difference, since one token too many or too few would shift all that
      // follow.
      ASSERT_TRUE(Same(reader.Next(), corpus.expected[i])) << "seed " << seed << ", token " << i;
    }
    EXPECT_EQ(reader.Next().kind, eSDLToken::End) << "seed " << seed;
    reader.PopKeywordList();
  }
}

// The text 0xffffffff must come back from GetInt as -1, and GetFloat must accept "2", which has
// the form of an integer.
TEST(SDLWriter, HexAndPrintfGNumbersReadBackAsTheReaderTakesThem) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    writer.SetHexNext();
    writer.Stream().WriteInt(-1);
    writer.Stream().WriteFloat(2.0f);
    writer.Stream().WriteFloat(1234567.0f);
  }
  memory.Seek(0);
  eSDLReader reader(memory);
  EXPECT_EQ(reader.GetInt(), -1);
  EXPECT_EQ(reader.GetFloat(), 2.0f);
  EXPECT_EQ(reader.GetFloat(), 1234567.0f);
}

// The digest of a long text as the writer has always laid it out: floats
// from every exponent (random bits, three-decimal values, integers, the
// denormals), integers in both forms, names, strings and nested blocks. A
// change to the number formatting or the layout that alters one byte of a
// saved file shows here.
TEST(SDLWriter, TheTextOfNumbersAndBlocksStaysByteForByteTheSame) {
  static constexpr float kScales[] = {1e-11f, 1e-10f, 1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f,
                                      1e-3f,  1e-2f,  1e-1f, 1e0f,  1e1f,  1e2f,  1e3f,  1e4f,
                                      1e5f,   1e6f,   1e7f,  1e8f,  1e9f,  1e10f, 1e11f};
  // The digest depends on every draw and on their order, so adding or removing a call to random()
  // changes it. The standard fixes the sequence of mt19937 but not the results of its
  // distributions, hence the raw draws with remainders below.
  std::mt19937 random(2024);
  const std::string text = WrittenWithKeywords([&](eSDLWriter& w) {
    for (int block = 0; block < 4000; ++block) {
      w.OpenBlock(kKey).WriteString(block % 7 == 0 ? "tab\there \"quoted\"" : "name");
      w.Stream().WriteIdent("ident", -1);
      w << eSDLWriter::NewLine;
      for (int i = 0; i < 50; ++i) {
        float value = 0.0f;
        const uint32_t bits = static_cast<uint32_t>(random());
        switch (i % 5) {
          case 0:
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) value = 1.0f;
            break;
          case 1:
            // The remainder lies in 0 to 8000000, so the value runs from -4000 to 4000 in steps of
            // a thousandth.
            value = static_cast<float>(static_cast<int32_t>(bits % 8000001) - 4000000) / 1000.0f;
            break;
          case 2:
            value = static_cast<float>(static_cast<int32_t>(bits));
            break;
          case 3:
            // The 23 must match the number of entries in kScales, which span 1e-11 to 1e11.
            value = static_cast<float>(bits % 100000) * kScales[bits % 23];
            break;
          default: {
            // The mask keeps the sign and the fraction bits and clears the exponent.
            const uint32_t small = bits & 0x807FFFFFu;  // a denormal or a zero
            std::memcpy(&value, &small, sizeof value);
            break;
          }
        }
        w.Stream().WriteFloat(value);
        if (i % 10 == 0) {
          // The lowest bit of the number already drawn picks the form, so no further draw is spent
          // on it.
          if (bits & 1) w.SetHexNext();
          w.Stream().WriteInt(static_cast<int32_t>(random()));
        }
        if (i % 17 == 0) w << eSDLWriter::NewLine;
      }
      w << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  });
  MD5::eContext context;
  MD5::Init(context);
  MD5::Update(context, text.data(), text.size());
  uint8_t digest[MD5::DigestSize];
  MD5::Final(context, digest);
  std::string hex;
  for (const uint8_t byte : digest) {
    static const char kDigits[] = "0123456789abcdef";
    // The high half of the byte comes first, so 0xac gives "ac".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  // The length is checked on its own: if it holds and the digest does not, bytes changed without
  // any being added or lost.
  EXPECT_EQ(text.size(), 2620356u);
  EXPECT_EQ(hex, "ac951f05497609015c75b79cf901f8d9");
}

// Rounded numbers take a quicker way to their text: it must be the text of
// the rounded float itself.
TEST(SDLWriter, ANumberRoundedToThousandthsReadsAsTheRoundedFloatWritten) {
  // Rounds half away from zero in double. For -0.0005f, x is just below -0.5 and ceil(x - 0.5)
  // gives -1, hence -0.001. For -0.0004f, ceil(-0.9) gives a negative zero, which WriteFloat
  // writes as "-0.0", so the quick way must do the same. An input of -0.0f takes the first branch
  // and comes out as "0".
  const auto rounded = [](float value) {
    const double x = static_cast<double>(value) * 1000.0;
    return static_cast<float>((x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)) / 1000.0);
  };
  std::vector<float> values = {0.0f,      -0.0f,       0.0004f,    -0.0004f, 0.0005f, -0.0005f,  0.125f,
                               -2.5f,     1.0f,        1000.0f,    0.001f,   -0.01f,  8191.999f, 8192.0f,
                               8192.001f, -8191.9995f, 16777.215f, 3.14159f, 1e9f,    -1e-9f,    123.4565f};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto bits = static_cast<uint32_t>(random());
    float value = 0.0f;
    // Even rounds take any finite bit pattern and so reach all magnitudes; odd ones stay within
    // about 10030 of zero, where the three decimals matter.
    if (i % 2 == 0) {
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) value = 0.5f;
    } else {
      value = static_cast<float>(static_cast<int32_t>(bits % 20000001) - 10000000) / 997.0f;
    }
    values.push_back(value);
  }
  // The same values go through both ways in the same order, so a single comparison of the two
  // texts covers them all.
  const std::string quick = WrittenWithKeywords([&](eSDLWriter& w) {
    for (const float value : values) w.Stream().WriteThousandths(value);
  });
  const std::string plain = WrittenWithKeywords([&](eSDLWriter& w) {
    for (const float value : values) w.Stream().WriteFloat(rounded(value));
  });
  EXPECT_EQ(quick, plain);
}

}  // namespace
