#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/d3dx/preprocessor.h"
#include "platform/d3dx/tests/memory_include.h"

namespace D3DX {
namespace {

using D3DXTest::eMemoryInclude;

// The output is what follows the opening marker, which the test adds itself. The texts are
// std::string and not char pointers so that one of them can hold a NUL in its middle.
struct eCase {
  const char* what;
  std::string source;
  std::string output;
};

// The fixed name main.fx is what error texts and source lists show. Without macros it is source 1;
// with macros the source named "defines" takes 1 and main.fx moves to 2.
ePreprocessed PreprocessMain(const std::string& source, const std::vector<ePreprocessorMacro>& macros = {},
                             eInclude* include = nullptr) {
  return Preprocess(source, "main.fx", macros, include);
}

// An output read again as the assembler reads a disassembly.
std::string Reread(const std::string& text) {
  // The text already begins with its own #line, so the opening marker is omitted here; a second
  // one in front would make the comparison with the first output fail.
  const ePreprocessed again = Preprocess(text, "again", {}, nullptr, 1, eStartMarkers::Omit);
  EXPECT_TRUE(again.ok) << again.error;
  return again.text;
}

// The marker of main.fx's first line, which every output without macros
// opens with.
const std::string kMainStarts = "#line 1000001 1\n";

// What each case must give after its marker; every output, preprocessed
// again, must come back unchanged (the shader cache's round trip rests on
// it).
TEST(Preprocessor, KeepsLinesResolvesConditionalsAndRereadsItsOwnOutputUnchanged) {
  const std::vector<eCase> cases = {
      {"plain text passes through", "a\nb", "a\nb"},
      {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
      {"a line comment is one space", "a // x\nb\n", "a  \nb\n"},
      {"a block comment keeps the line count", "a /* x\ny */ b\nc\n", "a   b\n\nc\n"},
      {"continuations join and keep the count", "a \\\nb\nc\n", "a b\n\nc\n"},
      {"a continued line comment goes on", "a // x \\\ny\nc\n", "a  \n\nc\n"},
      {"a string keeps comment marks", "#foo \"a//b\" // c\n", "#foo \"a//b\"  \n"},
      {"a trailing backslash stays a backslash", "a\\\\\n\nb\n", "a\\ \n\nb\n"},
      {"defines stay in order", "#define A 1\n#undef A\n#define A 2\n", "#define A 1\n#undef A\n#define A 2\n"},
      {"unknown directives stay", "#extension GL_x : enable\n#pragma optimize(on)\n",
       "#extension GL_x : enable\n#pragma optimize(on)\n"},
      {"ifdef and else", "#define A\n#ifdef A\nyes\n#else\nno\n#endif\n", "#define A\n\nyes\n\n\n\n"},
      {"ifndef", "#ifndef A\nyes\n#endif\n", "\nyes\n\n"},
      {"elif picks the first true branch", "#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif\n",
       "\n\n\nb\n\n\n\n\n\n"},
      {"nested conditionals inside a skipped one", "#if 0\n#if 1\na\n#else\nb\n#endif\n#error no\n#endif\nc",
       "\n\n\n\n\n\n\n\nc"},
      {"a define in a skipped part does not count", "#if 0\n#define A\n#endif\n#ifdef A\na\n#endif\n", "\n\n\n\n\n\n"},
      {"directives inside comments are ignored", "/*\n#error no\n*/ a\n// #error no\n", "  a\n\n\n \n"},
      {"an include handler is not needed in a skipped part", "#if 0\n#include \"x\"\n#endif\n", "\n\n\n"},
      {"entries are dropped", "#pragma vertex VS\n#pragma pixel PS\nx\n", "\n\nx\n"},
      {"a NUL ends the text", std::string("a\n\0#error no\n", 13), "a\n"},
  };
  for (const eCase& c : cases) {
    const ePreprocessed once = PreprocessMain(c.source);
    ASSERT_TRUE(once.ok) << c.what << ": " << once.error;
    EXPECT_EQ(once.text, kMainStarts + c.output) << c.what;
    // Index 0 is an empty name, so real sources count from 1 and agree with the 1 in the opening
    // marker.
    EXPECT_EQ(once.sources, (std::vector<std::string>{"", "main.fx"})) << c.what;
    EXPECT_EQ(Reread(once.text), once.text) << c.what;
  }
}

TEST(Preprocessor, EvaluatesIntegerExpressions) {
  // Values are signed integers and division truncates toward zero, so -7 / 2 is -3. The right side
  // of && and || is parsed but not computed once the left side decides, which is why 1 / 0 passes
  // there. EMPTY expands to nothing, so "EMPTY 1" is simply 1.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1 + 2 * 3 == 7", true},
      {"(1 + 2) * 3 == 9", true},
      {"7 / 2 == 3 && 7 % 2 == 1", true},
      {"-7 / 2 == -3", true},
      {"!0 && !!5", true},
      {"1 < 2 && 2 <= 2 && 3 > 2 && 3 >= 3 && 1 != 2", true},
      {"0 || 0", false},
      {"0x10 == 16 && 010 == 8 && 10u == 10", true},
      {"(1 << 4 | 1) == 17 && (6 & 3) == 2 && (6 ^ 3) == 5 && ~0 == -1", true},
      {"defined ONE && defined(TWO) && !defined THREE", true},
      {"ONE + TWO == 3", true},
      {"SUM == 3", true},      // a value made of other macros
      {"UNKNOWN == 0", true},  // a name that is no macro is 0
      {"SELF == 0", true},     // a macro is not expanded in its own value
      {"0 && 1 / 0", false},   // not evaluated: no error
      {"1 || 1 % 0", true},
      {"EMPTY 1", true},
  };
  // SUM is defined through other names and must be expanded again when used. SELF yields its own
  // name, which is then left alone and counts as 0 instead of expanding forever.
  const std::string head = "#define ONE 1\n#define TWO 2\n#define SUM (ONE + TWO)\n#define SELF SELF\n#define EMPTY\n";
  for (const auto& [expression, expected] : cases) {
    // The verdict is read from whether the guarded line survives. The word "yes" occurs nowhere
    // else: the defines lack it, and the #if line itself becomes blank.
    const ePreprocessed result = PreprocessMain(head + "#if " + expression + "\nyes\n#endif\n");
    ASSERT_TRUE(result.ok) << expression << ": " << result.error;
    EXPECT_EQ(result.text.find("yes") != std::string::npos, expected) << expression;
  }
}

TEST(Preprocessor, ErrorsNameTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n#if 1 / 0\n#endif\n", "main.fx(2): division by zero in #if"},
      {"#if 1 % (2 - 2)\n#endif\n", "main.fx(1): division by zero in #if"},
      {"#if\n#endif\n", "main.fx(1): #if needs an expression"},
      {"#if (1\n#endif\n", "main.fx(1): missing ')' in #if"},
      {"#if 1 +\n#endif\n", "main.fx(1): #if ends too early"},
      {"#if 1 $ 2\n#endif\n", "main.fx(1): unexpected '$' in #if"},
      {"#if 1.5\n#endif\n", "main.fx(1): '1.5' is not an integer"},
      {"#if 99999999999999999999\n#endif\n", "main.fx(1): '99999999999999999999' is too large"},
      {"#define F(x) x\n#if F(1)\n#endif\n", "main.fx(2): function-like macro 'F' cannot be used in #if"},
      {"#if defined\n#endif\n", "main.fx(1): 'defined' needs a macro name"},
      {"\n\n#if 1\n", "main.fx(3): #if without #endif"},
      {"#endif\n", "main.fx(1): #endif without #if"},
      {"#else\n", "main.fx(1): #else without #if"},
      {"#if 1\n#else\n#else\n#endif\n", "main.fx(3): #else after #else"},
      {"#if 1\n#else\n#elif 1\n#endif\n", "main.fx(3): #elif after #else"},
      {"#ifdef\n#endif\n", "main.fx(1): #ifdef needs one macro name"},
      {"a\n#error stop \\\n here\n", "main.fx(2): #error stop  here"},
      {"#define\n", "main.fx(1): #define needs a macro name"},
      {"#define defined 1\n", "main.fx(1): 'defined' cannot be a macro name"},
      {"#define A 1\n#define A  1 \n#define A 2\n", "main.fx(3): 'A' is defined again otherwise (first at main.fx(1))"},
      {"#undef\n", "main.fx(1): #undef needs one macro name"},
      {"#pragma vertex\n", "main.fx(1): #pragma vertex needs one entry name"},
      {"#pragma pixel a b\n", "main.fx(1): #pragma pixel needs one entry name"},
      {"a\n/* open\n\n", "main.fx(2): unterminated comment (opened on line 2)"},
      {"#include x\n", "main.fx(1): #include needs one \"name\" or <name>"},
      {"#include \"x\"\n", "main.fx(1): cannot open 'x': no include handler"},
      {"#if 1 << 64\n#endif\n", "main.fx(1): shift by 64 in #if"},
      {"#if " + std::string(300, '(') + "1" + std::string(300, ')') + "\n#endif\n", "main.fx(1): #if nests too deeply"},
  };
  for (const auto& [source, error] : cases) {
    const ePreprocessed result = PreprocessMain(source);
    EXPECT_FALSE(result.ok) << source;
    EXPECT_EQ(result.error, error) << source;
  }
}

TEST(Preprocessor, MacrosOfTheCallerComeFirstAndDecideConditionals) {
  // The value of Z holds a line comment, which is replaced by one space as in any source text: "a
  // // b" becomes "a" and two spaces. Y has an empty value but still counts as defined.
  const ePreprocessed result =
      PreprocessMain("#if X == 2 && defined Y\nyes\n#endif\n", {{"X", "2"}, {"Y", ""}, {"Z", "a // b"}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.text, "#line 1000001 1\n#define X 2\n#define Y\n#define Z a  \n#line 2000001 2\n\nyes\n\n");
  EXPECT_EQ(result.sources, (std::vector<std::string>{"", "defines", "main.fx"}));
  EXPECT_EQ(Reread(result.text), result.text);

  // A macro's position in the list serves as its line number, so a bad second entry is reported at
  // defines(2). A newline in a value would let it start a directive of its own, and a final
  // backslash would join the line after it; both are refused.
  EXPECT_EQ(PreprocessMain("", {{"1X", "1"}}).error, "defines(1): '1X' is not a macro name");
  EXPECT_EQ(PreprocessMain("", {{"A", "1"}, {"B", "1\n#error x"}}).error,
            "defines(2): the definition of 'B' breaks its line");
  EXPECT_EQ(PreprocessMain("", {{"B", "1 \\"}}).error, "defines(1): the definition of 'B' breaks its line");

  // The list ends at the entry with a null name. An entry with an empty name is skipped without
  // ending the list, and a null definition becomes an empty one, so four entries give two macros.
  const eMacro list[] = {{"A", "1"}, {"", "skipped"}, {"B", nullptr}, {nullptr, nullptr}};
  const std::vector<ePreprocessorMacro> macros = MacroList(list);
  ASSERT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros[1].name, "B");
  EXPECT_EQ(macros[1].definition, "");
  EXPECT_TRUE(MacroList(nullptr).empty());
}

TEST(Preprocessor, IncludesGoThroughTheHandlerWithTheirParentsAndErrorsNameTheFile) {
  // common.fxh has no final newline, so one must be added before the marker that returns to
  // main.fx. deep.fxh is included twice and repeats its #define with the same value, which is no
  // error.
  eMemoryInclude include({{"common.fxh", "#pragma vertex VS\n#include <deep.fxh>\nc"},
                          {"deep.fxh", "#define DEEP 1\n"},
                          {"broken.fxh", "ok\n\n#if\n#endif\n"},
                          {"loop_a.fxh", "#include \"loop_b.fxh\"\n"},
                          {"loop_b.fxh", "#include \"loop_a.fxh\"\n"}});
  const ePreprocessed result =
      PreprocessMain("a\n#include \"common.fxh\"\n#ifdef DEEP\nd\n#endif\n#include \\\n<deep.fxh>\ne", {}, &include);
  ASSERT_TRUE(result.ok) << result.error;
  // Each include is marked where it begins and where its includer goes on
  // (after all the lines of the directive); a file keeps its number.
  EXPECT_EQ(result.text, kMainStarts +
                             "a\n"
                             "#line 2000001 2\n\n"
                             "#line 3000001 3\n#define DEEP 1\n"
                             "#line 2000003 2\nc\n"
                             "#line 1000003 1\n\nd\n\n"
                             "#line 3000001 3\n#define DEEP 1\n"
                             "#line 1000008 1\ne");
  EXPECT_EQ(result.sources, (std::vector<std::string>{"", "main.fx", "common.fxh", "deep.fxh"}));
  EXPECT_EQ(Reread(result.text), result.text);
  // The handler records the opening delimiter in front of the name, which shows that the quoted
  // and the angled form reach it as different kinds.
  EXPECT_EQ(include.opened, (std::vector<std::string>{"\"common.fxh", "<deep.fxh", "<deep.fxh"}));
  // An include written in main.fx has a null parent, as that text did not come from the handler.
  // The one inside common.fxh gets the data pointer the handler returned for common.fxh.
  EXPECT_EQ(include.parents, (std::vector<const void*>{nullptr, include.DataOf("common.fxh"), nullptr}));
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(result.entries[0].name, "VS");
  EXPECT_EQ(result.entries[0].file, "common.fxh");
  EXPECT_EQ(result.entries[0].line, 1u);
  EXPECT_EQ(include.open, 0);

  // The same handler serves the failing runs too. An error inside an include names the included
  // file, while a file that cannot be opened is reported at the directive asking for it. In the
  // loop, loop_b.fxh is blamed because its line asks for a file that is still open.
  EXPECT_EQ(PreprocessMain("#include \"broken.fxh\"\n", {}, &include).error, "broken.fxh(3): #if needs an expression");
  EXPECT_EQ(PreprocessMain("\n#include \"missing.fxh\"\n", {}, &include).error,
            "main.fx(2): cannot open 'missing.fxh'");
  EXPECT_EQ(PreprocessMain("#include \"loop_a.fxh\"\n", {}, &include).error,
            "loop_b.fxh(1): 'loop_a.fxh' includes itself");
  // Failures in the middle of an include must also close every file opened so far.
  EXPECT_EQ(include.open, 0);
}

// With raises set, the missing zz.fxh makes the handler throw instead of returning a failure. The
// exception must reach the caller unchanged, yet a.fxh, open at that moment, has to be closed on
// the way out.
TEST(Preprocessor, AHandlerThatRaisesStillGetsEveryFileOpenAroundItClosed) {
  eMemoryInclude include(std::map<std::string, std::string>{{"a.fxh", "#include \"zz.fxh\"\n"}});
  include.raises = true;
  EXPECT_THROW((void)PreprocessMain("#include \"a.fxh\"\n", {}, &include), eMemoryInclude::eMissing);
  EXPECT_EQ(include.opened, (std::vector<std::string>{"\"a.fxh", "\"zz.fxh"}));
  EXPECT_EQ(include.open, 0);
}

TEST(Preprocessor, BoundsNestingAndSizeOfHostileText) {
  // A chain of distinct names 40 deep: no cycle, but deeper than allowed.
  std::map<std::string, std::string> files;
  for (int i = 0; i < 40; ++i) files["f" + std::to_string(i)] = "#include \"f" + std::to_string(i + 1) + "\"\n";
  files["f40"] = "end\n";
  eMemoryInclude include(files);
  const ePreprocessed deep = PreprocessMain("#include \"f0\"\n", {}, &include);
  EXPECT_EQ(deep.error, "f31(1): includes nest deeper than 32");
  EXPECT_EQ(include.open, 0);

  // Each level includes the next twice: 2^25 lines of output unless bounded.
  std::map<std::string, std::string> wide;
  for (int i = 0; i < 25; ++i) {
    const std::string next = "#include \"w" + std::to_string(i + 1) + "\"\n";
    wide["w" + std::to_string(i)] = next + next;
  }
  // With 1001 bytes at the bottom, full expansion would be about 33 GB. The chain is only 26
  // includes deep, below the nesting limit, so it is the size limit that has to stop it.
  wide["w25"] = std::string(1000, 'x') + "\n";
  eMemoryInclude wideInclude(wide);
  const ePreprocessed big = PreprocessMain("#include \"w0\"\n", {}, &wideInclude);
  EXPECT_FALSE(big.ok);
  // Only part of the message is checked, since the place where the limit is reached depends on how
  // output is counted.
  EXPECT_NE(big.error.find("grows past 16 MB"), std::string::npos) << big.error;

  // A macro whose value doubles at each level: 2^40 tokens unless bounded.
  std::string doubling = "#define M0 1\n";
  for (int i = 1; i <= 40; ++i) {
    doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1) + "\n";
  }
  EXPECT_EQ(PreprocessMain(doubling + "#if M40\n#endif\n").error, "main.fx(42): #if expands to too much text");
}

}  // namespace
}  // namespace D3DX
