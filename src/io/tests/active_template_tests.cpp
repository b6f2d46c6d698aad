/*
 * Runs the command language on single lines and on fixture files, and checks tokens, converted
 * values, error texts and console output. A line passed to Execute works on an eContext, which
 * holds the variables defined so far and the last error; ExecuteFile and the exec command give a
 * file a context of its own and log its failing lines. The commands registered here add to
 * g_recorded, which outlives a test, so a test clears it before counting on it. The file tests
 * also share the process-wide repository.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/log_message.h"
#include "io/active_template.h"
#include "io/repository.h"
#include "testsupport/core/log_capture.h"

namespace {

using ActiveTemplate::eContext;
using ActiveTemplate::eParser;
using ActiveTemplate::eValue;
using ActiveTemplate::eValueVariant;
using testing::ElementsAre;
using testing::HasSubstr;

// Shared by all tests in the program run; it must be emptied before a test compares it.
std::vector<std::string> g_recorded;

// Records its string argument, so that tests see which lines of a file ran.
void Record(eParser& parser) {
  // The readers convert the current token, so the handler has to step onto its argument before it
  // reads.
  parser.NextToken();
  const std::string text = parser.ReadString();
  // A failed read returns an empty string and sets the parser's error. Without this check a
  // refused argument would be recorded as "" and look like a line that ran.
  if (parser.GetError().empty()) g_recorded.push_back(text);
}

const Core::eCommandRegistrar g_record("at_test_record", &Record, "at_test_record \"text\" - remembers the text");
// The empty help text is the point of this command: "?" answers it with the "no hint available"
// line.
const Core::eCommandRegistrar g_noHint(
    "at_test_nohint", [](eParser&) {}, "");

// Collects what the log shows on the console for the message and error
// channels, markup included.
class eConsoleCapture : public CoreTests::eConsoleLines {
 public:
  eConsoleCapture() : eConsoleLines({"con_messages", "con_errors"}) {}
};

// Counts events with id 1, the exit request that "q" sends. It subscribes on construction, so it
// has to exist before the line under test runs.
class eExitProbe : public eEventable {
 public:
  eExitProbe() { Subscribe(1); }
  void HandleEvent(eEvent& event) override {
    if (event.id == 1) ++heard;
  }
  int heard = 0;
};

// A token as the tests compare it; the defaulted equality is what lets whole token vectors be
// compared at once.
struct eToken {
  int type;
  std::string text;
  bool operator==(const eToken&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which would
// otherwise show a token as raw bytes.
void PrintTo(const eToken& token, std::ostream* out) { *out << "{" << token.type << ", \"" << token.text << "\"}"; }

// Splits a line by stepping the parser until End. The End token is not stored, so a blank line or
// a lone comment gives an empty list.
std::vector<eToken> Tokens(const std::string& line) {
  eContext context;
  eParser parser(line, &context);
  std::vector<eToken> tokens;
  for (parser.NextToken(); parser.GetType() != eParser::End; parser.NextToken()) {
    tokens.push_back({parser.GetType(), parser.GetText()});
    // Stops at 21 tokens, so that a parser that never reaches End fails the comparison instead of
    // hanging the test.
    if (tokens.size() > 20) break;
  }
  return tokens;
}

TEST(CommandLanguage, SplitsLinesIntoTokens) {
  struct eCase {
    const char* line;
    std::vector<eToken> tokens;
  };
  // Quotes and the leading '$' are not part of a token's text. Neighbouring punctuation joins into
  // one token and a blank ends it: "!=+ ," gives "!=+" and then ",".
  const eCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"' only a comment", {}},
      {"exec 'the rest is a comment", {{eParser::Identifier, "exec"}}},
      {"bind_key2 \"a b\" 5",
       {{eParser::Identifier, "bind_key2"}, {eParser::StringText, "a b"}, {eParser::IntNumber, "5"}}},
      // Hexadecimal is no token of this language: 0 and then a name.
      {"0x10", {{eParser::IntNumber, "0"}, {eParser::Identifier, "x10"}}},
      // A number runs over digits, '.' and '-'.
      {"1-2 -3 .5 2.5.1",
       {{eParser::IntNumber, "1-2"},
        {eParser::IntNumber, "-3"},
        {eParser::FloatNumber, ".5"},
        {eParser::FloatNumber, "2.5.1"}}},
      {"$size_2 4", {{eParser::Variable, "size_2"}, {eParser::IntNumber, "4"}}},
      {"?exec", {{eParser::Punctuation, "?"}, {eParser::Identifier, "exec"}}},
      {"a = 5", {{eParser::Identifier, "a"}, {eParser::Punctuation, "="}, {eParser::IntNumber, "5"}}},
      {"!=+ ,", {{eParser::Punctuation, "!=+"}, {eParser::Punctuation, ","}}},
      {"\"\"", {{eParser::StringText, ""}}},
      {"\"open", {{eParser::BadString, ""}}},
  };
  for (const eCase& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << "line: " << c.line;
}

// A reader that meets the wrong kind of token returns 0 or an empty string and leaves the reason
// in the parser, so each check compares the value together with the error.
TEST(CommandLanguage, ReadersConvertLiteralsAndVariablesOfTheirOwnType) {
  eContext context;
  context.variables.emplace("i", std::make_unique<eValueVariant>(5));
  context.variables.emplace("f", std::make_unique<eValueVariant>(1.5f));
  context.variables.emplace("s", std::make_unique<eValueVariant>(std::string("text")));

  // Each line holds one token; the reader is applied to it.
  auto read = [&](const std::string& line, auto reader) {
    eParser parser(line, &context);
    parser.NextToken();
    // The read needs a statement of its own: C++ does not fix the order of function arguments, so
    // inside make_pair the error could be fetched before the read that sets it.
    auto value = reader(parser);
    return std::make_pair(value, parser.GetError());
  };
  auto getInt = [](eParser& p) { return p.GetInt(); };
  auto getFloat = [](eParser& p) { return p.GetFloat(); };
  auto readString = [](eParser& p) { return p.ReadString(); };
  auto readIdent = [](eParser& p) { return p.ReadIdent(); };

  EXPECT_EQ(read("12", getInt), std::make_pair(12, std::string()));
  EXPECT_EQ(read("1-2", getInt), std::make_pair(1, std::string()));  // read up to what does not fit
  EXPECT_EQ(read("$i", getInt), std::make_pair(5, std::string()));
  // A float variable is not truncated to an int here, although eValueVariant::GetInt would do so.
  EXPECT_EQ(read("$f", getInt), std::make_pair(0, std::string("incompatible types, must be int")));
  EXPECT_EQ(read("1.5", getInt), std::make_pair(0, std::string("incompatible types, must be int")));

  // An integer literal is accepted as a float, but an integer variable is not: "5" gives 5.0,
  // while $i, which also holds 5, is refused.
  EXPECT_EQ(read("5", getFloat), std::make_pair(5.0f, std::string()));
  EXPECT_EQ(read("$f", getFloat), std::make_pair(1.5f, std::string()));
  EXPECT_EQ(read("$i", getFloat), std::make_pair(0.0f, std::string("incompatible types, must be float")));

  EXPECT_EQ(read("\"a b\"", readString), std::make_pair(std::string("a b"), std::string()));
  EXPECT_EQ(read("$s", readString), std::make_pair(std::string("text"), std::string()));
  // An undefined variable gives the same message as one of the wrong type.
  EXPECT_EQ(read("$undefined", readString),
            std::make_pair(std::string(), std::string("incompatible types, must be string")));
  EXPECT_EQ(read("name", readString), std::make_pair(std::string(), std::string("incompatible types, must be string")));

  EXPECT_EQ(read("name", readIdent), std::make_pair(std::string("name"), std::string()));
  EXPECT_EQ(read("\"name\"", readIdent), std::make_pair(std::string(), std::string("ident expected")));

  // CheckEnd looks at the current token, so NextToken comes first here too. Anything left over
  // sets "syntax error".
  eParser end("   ", &context);
  end.NextToken();
  EXPECT_TRUE(end.CheckEnd());
  EXPECT_EQ(end.GetError(), "");
  eParser more("x", &context);
  more.NextToken();
  EXPECT_FALSE(more.CheckEnd());
  EXPECT_EQ(more.GetError(), "syntax error");
}

// Values convert freely between number types, unlike the parser's readers. A string gives 0 as a
// number, and an empty variant is "void", whereas the base class answers "?".
TEST(CommandLanguage, VariantValuesConvertAndDescribeThemselves) {
  const eValueVariant i(7), f(-2.75f), s(std::string("x"));
  const eValueVariant none;
  EXPECT_EQ(i.Describe(), "7 (int)");
  EXPECT_EQ(f.Describe(), "-2.75 (float)");
  EXPECT_EQ(s.Describe(), "x (string)");
  EXPECT_EQ(none.Describe(), "void");
  EXPECT_EQ(f.GetInt(), -2);  // truncated
  EXPECT_EQ(i.GetFloat(), 7.0f);
  EXPECT_EQ(s.GetInt(), 0);
  EXPECT_EQ(none.GetString(), "");
  EXPECT_EQ(eValue().GetString(), "?");
  EXPECT_EQ(eValue().Describe(), "?");
  // 1e20 does not fit an int, so the result is held at the largest one; a plain cast would be
  // undefined behaviour.
  EXPECT_EQ(eValueVariant(1e20f).GetInt(), 2147483647);

  const std::unique_ptr<eValue> copy = f.Clone();
  EXPECT_EQ(copy->Type(), eValue::Float);
  EXPECT_EQ(copy->GetFloat(), -2.75f);
  eValueVariant target(1);
  // Assign takes over the type along with the value: the target was an int and is now a string.
  target.Assign(s);
  EXPECT_EQ(target.Type(), eValue::String);
  EXPECT_EQ(target.GetString(), "x");
  EXPECT_EQ(eValue().Clone()->Type(), eValue::Void);
}

TEST(CommandLanguage, EachLineLeavesItsErrorInTheContext) {
  struct eCase {
    const char* line;
    const char* error;
  };
  const eCase cases[] = {
      {"", ""},
      {"  ' nothing but a comment", ""},
      {"5", "syntax error"},
      {"\"text\"", "syntax error"},
      {"= 3", "syntax error"},
      {"\"open", "parse error"},
      {"nosuch 1", "atom not found : 'nosuch'"},
      {"Exec \"a.at\"", "atom not found : 'Exec'"},  // command names compare with case
      {"? nosuch", "atom not found : 'nosuch'"},
      {"? 5", "ident expected"},
      {"$v name", "variant value init error"},
      {"$v", "variant value init error"},
      {"exec", "incompatible types, must be string"},
      {"exec \"a.at\" more", "syntax error"},
  };
  for (const eCase& c : cases) {
    // A new context for each line, so that an error expected from one case cannot satisfy the
    // next.
    eContext context;
    ActiveTemplate::Execute(context, c.line);
    EXPECT_EQ(context.error, c.error) << "line: " << c.line;
  }
}

TEST(CommandLanguage, VariablesAreDefinedOnceAndKeepTheirFirstValue) {
  eContext context;
  // Text after a variable's value is ignored, whereas extra text after a command such as exec or q
  // is an error.
  ActiveTemplate::Execute(context, "$speed 2.5 whatever follows is ignored");
  ActiveTemplate::Execute(context, "$name \"tank\"");
  // Asserted, because the lines below dereference what FindVariable returns.
  ASSERT_EQ(context.error, "");
  ASSERT_NE(context.FindVariable("speed"), nullptr);
  EXPECT_EQ(context.FindVariable("speed")->Describe(), "2.5 (float)");
  EXPECT_EQ(context.FindVariable("name")->Describe(), "tank (string)");
  EXPECT_EQ(context.FindVariable("Speed"), nullptr);  // names compare exactly

  // The second definition is refused and does not touch the stored 2.5.
  ActiveTemplate::Execute(context, "$speed 9");
  EXPECT_EQ(context.error, "Variable speed already defined");
  EXPECT_EQ(context.FindVariable("speed")->Describe(), "2.5 (float)");

  g_recorded.clear();
  // Drops the redefinition error above, so that the check below judges only the next line.
  context.error.clear();
  ActiveTemplate::Execute(context, "at_test_record $name");
  EXPECT_EQ(context.error, "");
  EXPECT_THAT(g_recorded, ElementsAre("tank"));
}

// The order of the two lines matters: heard must still be 0 after the refused one, and exactly 1
// after the accepted one.
TEST(CommandLanguage, QuitSendsTheExitRequestOnlyWhenNothingFollows) {
  eExitProbe probe;
  eContext context;
  ActiveTemplate::Execute(context, "q now");
  EXPECT_EQ(context.error, "syntax error");
  EXPECT_EQ(probe.heard, 0);

  context.error.clear();
  ActiveTemplate::Execute(context, "q ' a comment is no argument");
  EXPECT_EQ(context.error, "");
  EXPECT_EQ(probe.heard, 1);
}

// The blank after "?" is optional. The help text is logged as registered with a newline added,
// which is why "q" shows just "quit".
TEST(CommandLanguage, HelpLogsTheCommandsHelpLine) {
  eConsoleCapture console;
  eContext context;
  ActiveTemplate::Execute(context, "? exec");
  ActiveTemplate::Execute(context, "?q");
  ActiveTemplate::Execute(context, "? at_test_nohint");
  EXPECT_EQ(context.error, "");
  EXPECT_THAT(console.Lines(), ElementsAre("exec \"filename\" - execute active template file\n", "quit\n",
                                           "no hint available for 'at_test_nohint'\n"));
}

// Files come from the fixture tree mounted as the game data.
class CommandFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The repository is process-wide, so mounts left by earlier tests go first. The fixture's at
    // folder then appears as "/at/".
    IO::Repository::Clear();
    IO::Repository::Mount(KESTRAND_TEST_DATA + "/commands/", "resource/");
    g_recorded.clear();
  }
  void TearDown() override { IO::Repository::Clear(); }
};

TEST_F(CommandFiles, AFailingLineIsLoggedWithItsNumberAndTheFileGoesOn) {
  eConsoleCapture console;
  // True means that the file was found and run, not that each of its lines succeeded.
  EXPECT_TRUE(ActiveTemplate::ExecuteFile("lines.at"));  // found under "/at/"
  EXPECT_THAT(g_recorded, ElementsAre("first", "fourth"));
  // A failure takes two console lines: the line number with the line's text, then the error with
  // the file's full name.
  EXPECT_THAT(console.Lines(), ElementsAre("<c(red)><c(dyellow)>3 > nosuch 1\n",
                                           "<c(red)>atom not found : 'nosuch' ('/at/lines.at')\n"));
}

TEST_F(CommandFiles, ExecRunsAFileInAContextOfItsOwn) {
  eConsoleCapture console;
  eContext context;
  ActiveTemplate::Execute(context, "exec \"/at/caller.at\"");
  // The failure inside caller.at is logged but not handed up: the exec line itself counts as
  // successful.
  EXPECT_EQ(context.error, "");
  // define_name.at defined and used $name; caller.at, which ran it, does not
  // see it: its line 4 fails. Defining $name in both files is allowed.
  EXPECT_THAT(g_recorded, ElementsAre("inner"));
  EXPECT_THAT(console.Lines(), ElementsAre("<c(red)><c(dyellow)>4 > at_test_record $name\n",
                                           "<c(red)>incompatible types, must be string ('/at/caller.at')\n"));
}

TEST_F(CommandFiles, RedefiningAVariableInOneFileIsThatLinesError) {
  eConsoleCapture console;
  EXPECT_TRUE(ActiveTemplate::ExecuteFile("/at/redefine.at"));
  EXPECT_THAT(console.Lines(),
              ElementsAre("<c(red)><c(dyellow)>2 > $x 6\n", "<c(red)>Variable x already defined ('/at/redefine.at')\n",
                          "<c(red)><c(dyellow)>3 > at_test_record $x\n",
                          "<c(red)>incompatible types, must be string ('/at/redefine.at')\n"));
}

// The runner only returns false; exec turns that into an error of the line that called it.
TEST_F(CommandFiles, AMissingFileIsReportedByExecAndNotByTheFileRunner) {
  EXPECT_FALSE(ActiveTemplate::ExecuteFile("nothing.at"));
  eContext context;
  ActiveTemplate::Execute(context, "exec \"nothing.at\"");
  EXPECT_EQ(context.error, "file not found");
}

// Each spelling climbs above its root folder with "..". The refusal ends up as the line's error in
// the context, and IsReported stays false, so it does not count as a reported program error.
TEST_F(CommandFiles, ANameOutsideTheGameFoldersIsRefusedOnItsLineAndTheProgramGoesOn) {
  for (const char* line : {"exec \"//../../etc/passwd\"", "exec \"/../x.at\"", "exec \"@/../../x.at\""}) {
    eContext context;
    ActiveTemplate::Execute(context, line);
    EXPECT_THAT(context.error, testing::HasSubstr("Resource name leaves its root folder - ")) << line;
    EXPECT_FALSE(Error::IsReported()) << line;
  }
}

TEST_F(CommandFiles, AFileThatRunsItselfStopsAtTheDepthLimitWithItsFileAndLine) {
  eConsoleCapture console;
  EXPECT_TRUE(ActiveTemplate::ExecuteFile("self.at"));
  // The depth is counted in one place for the whole program; if it did not return to 0, later
  // files would start closer to the limit.
  EXPECT_EQ(ActiveTemplate::FileDepth(), 0);
  // The innermost file names the line; the nested copies stop there and the
  // outermost one goes on with its next line.
  EXPECT_THAT(g_recorded, ElementsAre("after"));
  EXPECT_THAT(console.Lines(), ElementsAre("<c(red)><c(dyellow)>1 > exec \"self.at\"\n",
                                           "<c(red)>exec nested deeper than 64 files ('/at/self.at')\n"));

  // Two such lines do not multiply into 2^64 runs.
  g_recorded.clear();
  EXPECT_TRUE(ActiveTemplate::ExecuteFile("twice.at"));
  EXPECT_THAT(g_recorded, ElementsAre("after"));
  // The capture still holds the two lines from self.at. Each of the two exec lines in the
  // outermost twice.at adds one failure of two lines: 2 + 2 * 2 = 6.
  EXPECT_EQ(console.Lines().size(), 6u);
}

}  // namespace
