// The reader of the text data language over files of the repository: the
// signature check, the end checks, the typed getters and their messages,
// keyword lists, put-back, includes and what errors and warnings quote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/rgba_color.h"
#include "io/buffer_stream.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using CoreTests::RaisedMessage;
using IoTests::eTextReader;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

eSDLKeyword* g_outer = nullptr;
const eSDLKeyword g_component(g_outer, "Component", 93);
const eSDLKeyword g_size(g_outer, "Size", 1);
eSDLKeyword* g_inner = nullptr;
const eSDLKeyword g_cover(g_inner, "Cover", 93);
const eSDLKeyword g_innerKey(g_inner, "key", 5);

// The fixtures of tests/data/sdl/ mounted as the game data ("/set/a.set").
class SdlReader : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    IO::Repository::Mount(KESTRAND_TEST_DATA + "/sdl/", "resource/");
    eSDLReader::GetActiveMods().clear();
  }
  void TearDown() override {
    IO::Repository::Clear();
    eSDLReader::GetActiveMods().clear();
    // Every reader took its texts and folders off the thread's stacks.
    EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
    EXPECT_EQ(IO::System::CurrentPath(), "");
  }
};

TEST_F(SdlReader, TheSignatureIsComparedWithoutRegardToCase) {
  {
    eSDLReader reader("/set/registry.set", "registry");
    reader.PushKeywordList(g_inner);
    EXPECT_EQ(reader.ExpectBlockKeyword(5), 5);
    EXPECT_EQ(reader.GetString(), "value");
    EXPECT_EQ(reader.GetInt(), 16);
    reader.ExpectBlockEnd();
    reader.PopKeywordList();
  }  // the outer '}' is expected here, and found
  EXPECT_THAT(RaisedMessage([] { eSDLReader reader("/set/registry.set", "patch"); }),
              HasSubstr("File signature mismatch (read 'registry' instead of 'patch')"));
  EXPECT_THAT(RaisedMessage([] { eSDLReader reader("/set/b.set", "b"); }), HasSubstr("Not SDL file!"));
  EXPECT_THAT(RaisedMessage([] { eSDLReader reader("/set/missing.set", "b"); }),
              HasSubstr("File not found - resource/set/missing.set"));
}

TEST_F(SdlReader, TrailingTokensAndMissingTerminatorsAreFoundWhenTheReaderCloses) {
  auto readKey = [](eSDLReader& reader) {
    reader.ExpectBlockStart();
    reader.GetIdent();
    reader.GetInt();
    reader.ExpectBlockEnd();
  };
  const std::string trailing = RaisedMessage([&] {
    eSDLReader reader("/set/trailing.set", "registry");
    readKey(reader);
  });
  EXPECT_THAT(trailing, HasSubstr("End of SDL file expected"));
  EXPECT_THAT(trailing, HasSubstr("file \"/set/trailing.set\""));
  EXPECT_THAT(RaisedMessage([&] {
                eSDLReader reader("/set/unclosed.set", "registry");
                readKey(reader);
                reader.Close();
              }),
              HasSubstr("Block terminator expected!"));
  // A reader over a caller's stream accepts what it leaves unread.
  std::string text = "{registry} {extra}";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(RaisedMessage([&] {
              eSDLReader reader(stream);
              reader.ExpectBlockStart();
            }),
            "<nothing raised>");
}

TEST_F(SdlReader, AnErrorOfTheLoaderIsNotReplacedByTheReadersEndCheck) {
  // The file has tokens left, but the loader's own error is what arrives.
  try {
    eSDLReader reader("/set/trailing.set", "registry");
    throw std::runtime_error("loader gave up");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "loader gave up");
  }
  // Closing explicitly checks once; the destructor then does nothing more.
  const std::string message = RaisedMessage([] {
    eSDLReader reader("/set/trailing.set", "registry");
    reader.ExpectBlockStart();
    reader.SkipBlock(false);  // the rest of {key 1}
    reader.Close();
  });
  EXPECT_THAT(message, HasSubstr("End of SDL file expected"));
}

TEST_F(SdlReader, TypedGettersReadTheirKindsAndNameWhatTheyExpected) {
  eTextReader text("} 0 1.5 3 3.0 \"a\\\"b\" Name x (+ 1 2) .");
  EXPECT_TRUE(text->GetBool());  // a flag alone
  EXPECT_TRUE(text->Peek(eSDLToken::BlockEnd));
  text->ExpectBlockEnd();
  EXPECT_FALSE(text->GetBool());
  EXPECT_THAT(RaisedMessage([&] { text->GetBool(); }), HasSubstr("Integer expected!"));
  EXPECT_FLOAT_EQ(text->GetFloat(), 3.0f);
  EXPECT_THAT(RaisedMessage([&] { text->GetInt(); }), HasSubstr("Integer expected!"));
  EXPECT_EQ(text->GetString(), "a\"b");
  EXPECT_EQ(text->GetIdent(true), "name");
  EXPECT_EQ(text->Current().text, "name");  // lowered in place
  EXPECT_THAT(RaisedMessage([&] { text->GetKeywordId(); }), HasSubstr("unexpected token"));
  EXPECT_THAT(RaisedMessage([&] { text->GetInt(); }), HasSubstr("Integer expected!"));  // an expression gives a Float
  EXPECT_THAT(RaisedMessage([&] { text->GetFloat(); }), HasSubstr("Number expected!"));

  struct eErrorCase {
    const char* text;
    const char* message;
    void (*read)(eSDLReader&);
  };
  const eErrorCase errors[] = {
      {"5", "String expected!", [](eSDLReader& r) { r.GetString(); }},
      {"5", "Identifier expected!", [](eSDLReader& r) { r.GetIdent(); }},
      {"5", "Block start expected!", [](eSDLReader& r) { r.ExpectBlockStart(); }},
      {"5", "Block terminator expected!", [](eSDLReader& r) { r.ExpectBlockEnd(); }},
      {"5", "unexpected token", [](eSDLReader& r) { r.Next(eSDLToken::String); }},
      {"{5", "Invalid block identifier!", [](eSDLReader& r) { r.ExpectBlockKeyword(0); }},
      {"{name", "Invalid block identifier!", [](eSDLReader& r) { r.ExpectBlockKeyword(0); }},
  };
  for (const eErrorCase& error : errors) {
    eTextReader reader(error.text);
    EXPECT_THAT(RaisedMessage([&] { error.read(*reader); }), HasSubstr(error.message)) << error.message;
  }

  eTextReader values("0xFF00FF00 red 2.5 -0.0015");
  eRGBAColor color;
  values->ReadColor(color);
  EXPECT_EQ(color.GetValue(), 0xFF00FF00u);
  values->ReadColor(color);
  EXPECT_EQ(color, Colors::Red);
  EXPECT_EQ(values->ReadMilliseconds(), 2500);
  EXPECT_EQ(values->ReadMilliseconds(), -1);
}

TEST_F(SdlReader, ANumberOutsideTheFloatRangeIsRefusedWhereItStands) {
  // Kept, an infinity or NaN would reach the loaders' fields and be saved as 0.
  const std::string huge = "1" + std::string(400, '0') + ".5";
  const char* const refused[] = {
      "1e39", "-1e39", "3.5e38", "1e400", "-1E+400", "(/ 1 0)", "(/ 0 0)", "(* 1e38 10)", "(- -3e38 3e38)",
      "(+ 1 (/ 1 0))",  // an infinite operand, whatever the result would be
  };
  for (const char* text : refused) {
    eTextReader reader(text);
    EXPECT_THAT(RaisedMessage([&] { reader->GetFloat(); }), HasSubstr("Number out of range!")) << text;
  }
  {
    eTextReader reader(huge);
    EXPECT_THAT(RaisedMessage([&] { reader->GetFloat(); }), HasSubstr("Number out of range!")) << "400 digits";
  }
  // The largest floats are numbers, and so are values too small for a float:
  // they read as 0.
  eTextReader finite("3.4e38 -3.4028234e38 1e-50 -1e-400 (* 1e19 1e19) 2147483648 inf");
  EXPECT_FLOAT_EQ(finite->GetFloat(), 3.4e38f);
  EXPECT_EQ(finite->GetFloat(), -3.4028234e38f);
  EXPECT_EQ(finite->GetFloat(), 0.0f);
  EXPECT_EQ(finite->GetFloat(), 0.0f);
  EXPECT_FLOAT_EQ(finite->GetFloat(), 1e38f);
  EXPECT_FLOAT_EQ(finite->GetFloat(), 2147483648.0f);
  EXPECT_THAT(RaisedMessage([&] { finite->GetFloat(); }), HasSubstr("Number expected!")) << "a name, not a number";

  // In a file the error names it and marks the number's line.
  const std::string message = RaisedMessage([] {
    eSDLReader reader("/set/heights.set", "heights");
    for (int i = 0; i < 2; ++i) {
      reader.ExpectBlockStart();
      reader.GetIdent();
      reader.GetFloat();
      reader.ExpectBlockEnd();
    }
  });
  EXPECT_THAT(message, HasSubstr("Number out of range!"));
  EXPECT_THAT(message, HasSubstr("> file \"/set/heights.set\"\n"));
  EXPECT_THAT(message, HasSubstr("4:\t\t{altitude 1e39\xAB}"));
}

TEST_F(SdlReader, KeywordsResolveInTheInnermostListOnlyAndWithoutRegardToCase) {
  eTextReader text("component COVER Cover size KEY");
  EXPECT_TRUE(text->Peek(eSDLToken::Ident));
  EXPECT_FALSE(text->Peek(eSDLToken::Keyword));  // no list yet
  text->PushKeywordList(g_outer);
  EXPECT_TRUE(text->Peek(eSDLToken::Keyword, 93));  // lexed again under the new list
  EXPECT_EQ(text->GetKeywordId(), 93);
  text->PushKeywordList(g_inner);
  EXPECT_TRUE(text->Peek(eSDLToken::Keyword, 0));
  EXPECT_FALSE(text->Peek(eSDLToken::Keyword, 5));
  EXPECT_EQ(text->GetKeywordId(), 93);  // Cover in the inner list
  EXPECT_EQ(text->Next(eSDLToken::Keyword).intValue, 93);
  EXPECT_FALSE(text->Peek(eSDLToken::Keyword, 0));  // Size is only in the outer list
  EXPECT_TRUE(text->Peek(eSDLToken::Ident));
  EXPECT_EQ(text->GetIdent(), "size");
  text->PopKeywordList();
  EXPECT_FALSE(text->Peek(eSDLToken::Keyword, 0));  // key is only in the inner list
  text->PopKeywordList();
  EXPECT_EQ(text->GetIdent(), "KEY");
}

TEST_F(SdlReader, PutBackStepsOverOneTokenAndRestoresTheBlockTag) {
  eTextReader text("{#one {#two key 1} 2}");
  text->PushKeywordList(g_inner);
  text->ExpectBlockStart();
  EXPECT_EQ(text->GetCurrentTag(), "one");
  EXPECT_EQ(text->ExpectBlockKeyword(5), 5);
  EXPECT_EQ(text->Current().kind, eSDLToken::BlockKeyword);
  EXPECT_EQ(text->GetCurrentTag(), "two");
  EXPECT_EQ(text->GetPreviousTag(), "one");
  text->PutBack();  // the keyword, not the '{'
  EXPECT_EQ(text->GetCurrentTag(), "one");
  EXPECT_EQ(text->GetPreviousTag(), "");
  EXPECT_EQ(text->GetKeywordId(), 5);
  EXPECT_EQ(text->GetInt(), 1);
  text->PutBack();
  text->PutBack();  // one level only
  EXPECT_EQ(text->GetInt(), 1);
  text->ExpectBlockEnd();
  EXPECT_EQ(text->GetInt(), 2);
  text->PopKeywordList();
}

TEST_F(SdlReader, TheBlockDepthCountsBracesHandedOutAndFindsTheEndOfAnAbandonedBlock) {
  // Peeks and put-backs do not count; a tagged block skipped whole counts
  // neither its '{' nor its '}'; a define's braces count where they land.
  eTextReader text(R"((define "open" {inner) {node {a 1} {##hidden {x}} ("open") {b 2} 3} {c} after} {next})");
  EXPECT_EQ(text->BlockDepth(), 0);
  text->ExpectBlockStart();
  EXPECT_TRUE(text->Peek(eSDLToken::Ident));
  EXPECT_EQ(text->GetIdent(), "node");
  EXPECT_EQ(text->BlockDepth(), 1);
  EXPECT_TRUE(text->Peek(eSDLToken::BlockStart));
  EXPECT_EQ(text->BlockDepth(), 1) << "a peek";
  text->ExpectBlockStart();
  EXPECT_EQ(text->GetIdent(), "a");
  EXPECT_EQ(text->BlockDepth(), 2);
  EXPECT_EQ(text->GetInt(), 1);
  text->ExpectBlockEnd();
  text->ExpectBlockStart();
  EXPECT_EQ(text->BlockDepth(), 2) << "past the tagged block, into the define's";
  text->PutBack();
  EXPECT_EQ(text->BlockDepth(), 1) << "a put-back '{'";
  text->ExpectBlockStart();
  EXPECT_EQ(text->GetIdent(), "inner");
  // A reader gives up here, two blocks inside "node": skipping while deeper
  // than 1 and then once more (putting the terminator back) stands before
  // the '}' of "node", whatever was left unread inside it.
  const int32_t started = 1;
  while (text->BlockDepth() > started) text->SkipBlock(false);
  text->SkipBlock(true);
  EXPECT_EQ(text->BlockDepth(), started);
  text->ExpectBlockEnd();
  EXPECT_EQ(text->BlockDepth(), 0);
  text->ExpectBlockStart();
  EXPECT_EQ(text->GetIdent(), "next");
}

TEST_F(SdlReader, AnErrorQuotesTheFileAndFiveLinesWithAMarkAtTheReadPosition) {
  std::string text = "first\nsecond\nthird x .\r\nfourth\nfifth\nsixth\nseventh\neighth";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  const std::string message = RaisedMessage([&] {
    eSDLReader reader(stream);
    for (int i = 0; i < 4; ++i) reader.GetIdent();
    reader.GetInt();
  });
  EXPECT_THAT(message, HasSubstr("Integer expected!"));
  EXPECT_THAT(message, HasSubstr("3:\tthird x \xAB.\n4:\tfourth\n5:\tfifth\n6:\tsixth\n7:\tseventh"));
  EXPECT_THAT(message, Not(HasSubstr("eighth")));
  EXPECT_THAT(message, Not(HasSubstr("second")));

  // Inside an include every open file is listed, the innermost with its excerpt.
  const std::string included = RaisedMessage([] {
    eSDLReader reader("/set/a.set", "a");
    reader.GetString();
  });
  EXPECT_THAT(included, HasSubstr("> file \"/set/a.set\"\n"));
  EXPECT_THAT(included, HasSubstr("> file \"b.set\"\n"));
  EXPECT_THAT(included, HasSubstr("3:\tinner\xAB 7"));
}

TEST_F(SdlReader, IncludesResolveAgainstTheirFolderAndWarningsNameTheIncludePath) {
  CoreTests::eWarnings warnings;
  {
    eSDLReader reader("/set/a.set", "a");
    EXPECT_EQ(reader.GetIdent(), "inner");
    EXPECT_EQ(IO::System::CurrentPath(), "resource/set/");
    ERROR_WARNING("Odd value");
    EXPECT_EQ(reader.GetInt(), 7);
    EXPECT_EQ(reader.GetIdent(), "after");  // back in a.set after b.set's end
  }
  ASSERT_EQ(warnings.Lines().size(), 1u);
  EXPECT_THAT(warnings.Lines()[0], HasSubstr("Odd value (/set/a.set/b.set, 3)"));

  eSDLReader outer("/set/outer.set");
  EXPECT_EQ(outer.GetIdent(), "deep");  // sub/c.set includes d.set beside itself
  EXPECT_EQ(IO::System::CurrentPath(), "resource/set/sub/");
  EXPECT_EQ(outer.GetInt(), 1);
  EXPECT_EQ(outer.GetIdent(), "last");
}

TEST_F(SdlReader, IncludeArgumentsAreSubstitutedIntoTheIncludedText) {
  eTextReader named("(include \"/set/sized.set\" size(4)) (include \"/set/positional.set\" args 0x10 \"a b\" x)");
  named->ExpectBlockStart();
  EXPECT_EQ(named->GetIdent(), "size");
  EXPECT_EQ(named->GetInt(), 4);
  named->ExpectBlockEnd();
  EXPECT_EQ(named->GetInt(), 16);
  EXPECT_EQ(named->GetString(), "a b");
  EXPECT_EQ(named->GetIdent(), "x");
  EXPECT_EQ(named->Next().kind, eSDLToken::End);

  // eSDLReader::Include opens a file in place of reading on.
  eTextReader text("before after");
  EXPECT_EQ(text->GetIdent(), "before");
  text->Include("/set/sub/d.set");
  EXPECT_EQ(text->GetIdent(), "deep");
  EXPECT_EQ(text->GetInt(), 1);
  EXPECT_EQ(text->GetIdent(), "after");
}

TEST_F(SdlReader, ModBlocksFollowTheThreadsActiveMods) {
  auto words = [] {
    eSDLReader reader("/set/mods.set");
    std::vector<std::string> read;
    while (reader.Peek(eSDLToken::Ident)) read.push_back(reader.GetIdent());
    return read;
  };
  EXPECT_THAT(words(), ElementsAre("other", "end"));
  eSDLReader::GetActiveMods().push_back("x");
  EXPECT_THAT(words(), ElementsAre("kept", "end"));
}

TEST_F(SdlReader, ASelfIncludingFileEndsWithAnErrorNamingItsFile) {
  const std::string message = RaisedMessage([] {
    eSDLReader reader("/set/self.set");
    reader.Next();
  });
  EXPECT_THAT(message, HasSubstr("Includes and defines are nested more than 64 deep"));
  EXPECT_THAT(message, HasSubstr("file \"self.set\""));
  EXPECT_THAT(message, HasSubstr("2:\t(include \"self.set\")\xAB"));
}

TEST_F(SdlReader, ADefineMustEndInTheTextThatBeganIt) {
  eTextReader text("(include \"/set/opendefine.set\") 3)");
  const std::string message = RaisedMessage([&] { text->Next(); });
  EXPECT_THAT(message, HasSubstr("Block terminator expected!"));
  EXPECT_THAT(message, HasSubstr("file \"/set/opendefine.set\""));
}

TEST_F(SdlReader, AnExpressionEndingInAnIncludedTextCannotStepBackIntoIt) {
  eTextReader text("(+ 1 (include \"/set/tail.set\") c");
  EXPECT_FLOAT_EQ(text->GetFloat(), 3.0f);
  text->PutBack();  // the token before the '(' lies in another text: nothing happens
  EXPECT_EQ(text->GetIdent(), "c");
}

TEST_F(SdlReader, ATextWithEveryConstructReadsToItsEnd) {
  eSDLReader reader("/set/blocks.set");
  EXPECT_EQ(reader.GetIdent(), "define_and_use");
  EXPECT_EQ(reader.GetInt(), 1);
  EXPECT_EQ(reader.GetInt(), 2);
  EXPECT_FLOAT_EQ(reader.GetFloat(), 23.0f);
  reader.ExpectBlockStart();
  EXPECT_EQ(reader.GetCurrentTag(), "shown");
  EXPECT_EQ(reader.GetIdent(), "z");
  reader.ExpectBlockEnd();
  EXPECT_FALSE(reader.Peek(eSDLToken::Number));
  EXPECT_EQ(reader.Next().kind, eSDLToken::End);  // the trailing comment ends cleanly
}

// "kind:text=int/float" of a token.
std::string Shown(const eSDLToken& token) {
  return std::to_string(token.kind) + ":" + std::string(token.text) + "=" + std::to_string(token.intValue) + "/" +
         std::to_string(token.floatValue);
}

// A random text of every shape the reader meets: names, keywords, numbers,
// strings with escapes, braces with and without tags, hidden blocks,
// comments, defines and their uses, arithmetic (also ending inside an
// included text), includes with arguments, mod blocks, and bytes that are
// no token at all.
std::string RandomText(std::mt19937& random) {
  static const char* const kPieces[] = {
      "name", "Size", "Component", "key", "12", "-3", "2.5", "1e3", "0x1F", "\"s\"", "\"a\\\"b\"", "{", "{", "}",
      "}", "{#tag", "{+mark", "{##hidden 1 {x} (y)}", "; comment\n", "\n", "(define \"d\" 1 {z})", "(\"d\")",
      "(+ 1 2)", "(* 2 (include \"/set/tail.set\")", "(include \"/set/sub/d.set\")",
      "(include \"/set/positional.set\" args 1 \"t\" w)", "(mod \"x\" kept)", "(mod not \"x\" other {o})", "@",
      "(", ")", "\"open"};
  std::string text;
  const int count = static_cast<int>(random() % 24);
  for (int i = 0; i < count; ++i) {
    text += kPieces[random() % std::size(kPieces)];
    text += random() % 4 == 0 ? "\n" : " ";
  }
  return text;
}

// One step of a walk over a text: a look-ahead, a read or a put-back.
struct eWalkStep {
  unsigned op;  // 0-4 look ahead, 5-6 read, 7 put back
  int32_t kind;
  int32_t id;
};

// What a reader showed along the walk: each step's answer, the current
// token, the tags and the block depth, and the first error's whole text
// (its message, file, lines and read position). `lookAhead` does a
// look-ahead: the reader's own, or a read and a put-back.
template <class LookAhead>
std::vector<std::string> Walk(std::string text, int32_t keep, bool keywords, const std::vector<eWalkStep>& steps,
                              LookAhead&& lookAhead) {
  std::vector<std::string> shown;
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.PushKeepTags(keep);
  if (keywords) reader.PushKeywordList(g_outer);
  for (const eWalkStep& step : steps) {
    std::string answer;
    const std::string error = RaisedMessage([&] {
      if (step.op < 5) {
        answer = lookAhead(reader, step.kind, step.id) ? "yes" : "no";
      } else if (step.op < 7) {
        answer = Shown(reader.Next());
      } else {
        reader.PutBack();
      }
    });
    if (error != "<nothing raised>") {
      shown.push_back(error);
      break;
    }
    shown.push_back(answer + " | " + Shown(reader.Current()) + " | " + reader.GetCurrentTag() + " | " +
                    reader.GetPreviousTag() + " | " + std::to_string(reader.BlockDepth()));
  }
  return shown;
}

// Walks 3,000 random texts with the reader's look-ahead and with its
// reference, each walk of 40 random steps over the kinds given (some asking
// for a keyword id when `ids`), and asserts that both showed the same. Gives
// every walk the look-ahead showed.
template <class LookAhead, class Reference>
std::vector<std::vector<std::string>> CompareWalks(uint32_t seed, const std::vector<int32_t>& kinds, bool ids,
                                                   LookAhead&& lookAhead, Reference&& reference) {
  std::mt19937 random(seed);
  std::vector<std::vector<std::string>> walks;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random);
    const auto keep = static_cast<int32_t>(random() % 2);
    const bool keywords = random() % 2 == 0;
    std::vector<eWalkStep> walk(40);
    for (eWalkStep& step : walk) {
      step.op = random() % 8;
      step.kind = kinds[random() % kinds.size()];
      step.id = ids && random() % 3 == 0 ? 93 : 0;
    }
    std::vector<std::string> looked = Walk(text, keep, keywords, walk, lookAhead);
    const std::vector<std::string> read = Walk(text, keep, keywords, walk, reference);
    EXPECT_EQ(looked, read) << text;
    if (looked != read) break;
    walks.push_back(std::move(looked));
  }
  return walks;
}

// Peek is a read and a put-back: a reader that looks ahead answers and
// leaves tokens, tags, the block depth and its errors (with their file and
// line) exactly as one that reads the token and puts it back.
TEST_F(SdlReader, ALookAheadIsAReadAndAPutBackOnEveryText) {
  const std::vector<int32_t> kinds = {eSDLToken::Ident,  eSDLToken::Keyword, eSDLToken::Int,        eSDLToken::Float,
                                      eSDLToken::Number, eSDLToken::String,  eSDLToken::BlockStart, eSDLToken::BlockEnd,
                                      eSDLToken::End,    eSDLToken::Error};
  const auto peek = [](eSDLReader& reader, int32_t kind, int32_t id) { return reader.Peek(kind, id); };
  // What a look-ahead did before: read, compare, put back.
  const auto readAndPutBack = [](eSDLReader& reader, int32_t kind, int32_t id) {
    const eSDLToken& token = reader.Next();
    bool match = token.kind == kind;
    if (kind == eSDLToken::Ident) match = token.kind == eSDLToken::Ident || token.kind == eSDLToken::Keyword;
    if (kind == eSDLToken::Keyword) match = token.kind == eSDLToken::Keyword && (id == 0 || token.intValue == id);
    if (kind == eSDLToken::Number) match = token.kind == eSDLToken::Int || token.kind == eSDLToken::Float;
    reader.PutBack();
    return match;
  };
  int errors = 0;
  int steps = 0;
  for (const std::vector<std::string>& peeked : CompareWalks(11, kinds, true, peek, readAndPutBack)) {
    if (peeked.size() < 40) ++errors;
    steps += static_cast<int>(peeked.size());
  }
  EXPECT_GT(errors, 100);  // the errors were compared too
  EXPECT_GT(steps, 30000);
}

// PeekKind is a read and a put-back too: its kind is the kind the read
// finds, and it leaves the reader as the read and the put-back do.
TEST_F(SdlReader, TheKindLookedAheadAtIsTheKindReadOnEveryText) {
  const std::vector<int32_t> kinds = {eSDLToken::Ident,  eSDLToken::Keyword,    eSDLToken::Int,      eSDLToken::Float,
                                      eSDLToken::String, eSDLToken::BlockStart, eSDLToken::BlockEnd, eSDLToken::End,
                                      eSDLToken::Error,  eSDLToken::Operator};
  const auto peekKind = [](eSDLReader& reader, int32_t kind, int32_t) { return reader.PeekKind() == kind; };
  const auto readAndPutBack = [](eSDLReader& reader, int32_t kind, int32_t) {
    const bool match = reader.Next().kind == kind;
    reader.PutBack();
    return match;
  };
  int errors = 0;
  int matches = 0;
  for (const std::vector<std::string>& peeked : CompareWalks(12, kinds, false, peekKind, readAndPutBack)) {
    if (peeked.size() < 40) ++errors;
    for (const std::string& shown : peeked) matches += shown.rfind("yes", 0) == 0 ? 1 : 0;
  }
  EXPECT_GT(errors, 100);    // the errors were compared too
  EXPECT_GT(matches, 3000);  // and the kinds, not only the misses
}

}  // namespace
