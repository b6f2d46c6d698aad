/*
 * Writes small scripts to temporary files, loads them into a core, has the core build a function
 * table for a tag list, and runs effects on handlers that use the table. Execution is observed
 * through the variable "$t": each action made by Mark appends its text, so the final string is the
 * order in which bindings ran. Other tests look at the table's rows, columns and cells, or at the
 * text of the error that was raised. Hosts hold tables that belong to the core, so every path that
 * clears the core has to drop its hosts first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/event.h"
#include "script/function_table.h"
#include "script/handler.h"
#include "script/script_core.h"
#include "script/tests/script_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace ScriptCoreTests {

namespace {

using ScriptTests::Mark;

using testing::HasSubstr;
using namespace ScriptTests;
using CoreTests::RaisedMessage;

class ScriptCore : public testing::Test {
 protected:
  // The order matters: clearing the core while a host still uses one of its tables raises an
  // error, which would fail the test here.
  void TearDown() override {
    hosts_.clear();
    core_.Clear();
  }

  // Makes a host on the table for the tags and sets "$t" to an empty string. The string type is
  // needed: "add" goes by its first value, and an unset "$t" would be returned unchanged, so marks
  // would be lost. The reference stays good until hosts_ is cleared, because the vector holds
  // pointers.
  Script::eHandler& Host(const std::string& tags) {
    hosts_.push_back(std::make_unique<Script::eHandler>(core_.GetFunctionTable(Tags(tags)), 1));
    Variable(*hosts_.back(), "t").PackStr("", &typeid(std::string));
    return *hosts_.back();
  }
  // Empties "$t" before the effect, so each trace stands alone even when one host runs several
  // effects. An effect the table has no column for leaves the trace empty.
  std::string Run(Script::eHandler& host, const char* effect) {
    Variable(host, "t").PackStr("", &typeid(std::string));
    RunEffect(host, effect);
    return Text(Variable(host, "t"));
  }

  eTestCore core_;
  eScriptFiles files_;
  std::vector<std::unique_ptr<Script::eHandler>> hosts_;
};

// A block becomes a row when the host has all of the block's tags. For "a b c" these are "a", "b",
// "b a" and the untagged block of the first file, then "a" of the second: five rows, numbered from
// 0.
TEST_F(ScriptCore, AHostGetsTheBlocksItsTagsSelectAsRowsInLoadOrder) {
  files_.Load(core_,
              File(Block("a", R"({on "go" )" + Mark("a") + "}") +
                   Block("b", R"({on "go" )" + Mark("b") + R"(} {on "other" )" + Mark("x") + "}") +
                   Block("b a", R"({on "go" )" + Mark("ab") + "}") + Block("", R"({on "all" )" + Mark("*") + "}")));
  // A second file shows that load order carries on across files: its block becomes row 4, above
  // the rows of the first file.
  files_.Load(core_, File(Block("a", R"({on "go" )" + Mark("a2") + "}")));

  Script::eHandler& abc = Host("a b c");
  const Script::eFunctionTable* table = abc.GetTable();
  EXPECT_EQ(table->GetRows(), 5);
  ASSERT_EQ(table->GetColumns(), 3);         // go, other, all
  EXPECT_EQ(table->GetCell(0, 3), nullptr);  // the untagged block binds no "go"
  EXPECT_NE(table->GetCell(2, 3), nullptr);
  // The two literals join to "ababa2": "a" from row 0, "b" from row 1, "ab" from row 2 and "a2"
  // from row 4.
  EXPECT_EQ(Run(abc, "go"),
            "abab"
            "a2");
  EXPECT_EQ(Run(abc, "all"), "*");

  // A block whose tags the host lacks adds no row, even where it binds the
  // host's events.
  Script::eHandler& a = Host("a");
  // The rows are "a", the untagged block and "a2". The block "b a" is left out because this host
  // lacks "b".
  EXPECT_EQ(a.GetTable()->GetRows(), 3);
  EXPECT_EQ(Run(a, "go"), "aa2");
  // Only the block tagged "b" binds "other", so this table has no column for it, although the core
  // knows the event.
  EXPECT_EQ(a.GetTable()->FindEffectColumn(eTag("other")), -1);

  Script::eHandler& c = Host("c");
  EXPECT_EQ(c.GetTable()->GetRows(), 1);
  EXPECT_EQ(Run(c, "go"), "");
}

// The pointers are compared to tell a cached table from a new one. "a b" and "b a" select the same
// rows and events but are two keys, so three requests leave two tables.
TEST_F(ScriptCore, TablesAreCachedPerTagListAndOrderMakesAnotherKey) {
  files_.Load(core_, File(Block("a", R"({on "go" )" + Mark("a") + "}")));
  Script::eFunctionTable* ab = core_.GetFunctionTable(Tags("a b"));
  EXPECT_EQ(core_.GetFunctionTable(Tags("a b")), ab);
  Script::eFunctionTable* ba = core_.GetFunctionTable(Tags("b a"));
  EXPECT_NE(ba, ab);
  EXPECT_EQ(ba->GetRows(), ab->GetRows());
  EXPECT_EQ(ba->GetEvents(), ab->GetEvents());
  EXPECT_EQ(core_.GetTableCount(), 2u);

  // Tags that match no block give an empty table, which runs nothing.
  Script::eHandler& none = Host("z");
  EXPECT_EQ(none.GetTable()->GetRows(), 0);
  EXPECT_EQ(none.GetTable()->GetColumns(), 0);
  // Column 0 does not exist in this table; both ways of running it must return without touching a
  // cell.
  Script::eContext context(&none);
  context.Execute(0);
  none.GetTable()->ExecuteTop(0);
}

// Each case stacks three layers for "go": row 0 is untagged and marks "0", rows 1 and 2 come from
// the case. Without a keyword a layer runs after those below it, giving "012". With "overload" in
// row 1 the descent stops there, and row 0 runs only where {inherited} asks for it: "1a", then
// "0", then "1b", and "2" from the top, hence "1a01b2". Row 0 has nothing below, so its own
// {inherited} adds nothing.
TEST_F(ScriptCore, InheritRunsTheLowerLayersFirstAndOverloadStopsTheDescent) {
  struct eCase {
    std::string middle;  // the binding of row 1
    std::string top;     // the binding of row 2
    const char* trace;
  };
  const eCase cases[] = {
      {"inherit " + Mark("1"), Mark("2"), "012"},
      {"overload " + Mark("1"), Mark("2"), "12"},
      {Mark("1"), "overload " + Mark("2"), "2"},
      {"overload " + Mark("1a") + " {inherited} " + Mark("1b"), "inherit " + Mark("2"), "1a01b2"},
      // A word other than inherit or overload is read and means nothing.
      {"sometimes " + Mark("1"), Mark("2"), "012"},
      // "inherited" in the bottom layer, or twice, runs what is below once per use.
      {"overload {inherited} {inherited}", Mark("2"), "002"},
  };
  for (const eCase& c : cases) {
    core_.Clear();
    files_.Load(core_, File(Block("", R"({on "go" {inherited} )" + Mark("0") + "}") +
                            Block("l", R"({on "go" )" + c.middle + "}") + Block("l", R"({on "go" )" + c.top + "}")));
    Script::eHandler& host = Host("l");
    EXPECT_EQ(Run(host, "go"), c.trace) << c.middle << " / " << c.top;
    // The next round starts with core_.Clear(), which raises an error if this round's host is
    // still alive.
    hosts_.clear();
  }
}

TEST_F(ScriptCore, BadScriptsAreRefusedWithTheMessageAndTheFilePosition) {
  std::string deep = "1";
  // 300 nested "add" expressions go well past the limit of 256 levels.
  for (int i = 0; i < 300; ++i) deep = "{add " + deep + "}";
  struct eCase {
    std::string blocks;
    const char* message;
  };
  const eCase cases[] = {
      {Block("", R"({in "x"})"), "unexpected token"},
      {Block("", R"({on "x" {con "a"}} {on effect "X" {con "b"}})"), "event already defined"},
      {Block("", R"({on nothing {con "a"}})"), "Unknown event"},
      {Block("", R"({on "x" {explode}})"), "Unknown action"},
      {Block("", R"({on "x" {con {twice 1}}})"), "Unknown evaluator"},
      {Block("", R"({on "x" {con )" + deep + "}}"), "Script nesting too deep (256 is maximum)"},
  };
  for (const eCase& c : cases) {
    // A fresh core for each case, so nothing a refused load left behind can influence the next
    // message.
    eTestCore core;
    const std::string message = LoadError(core, files_, File(c.blocks));
    EXPECT_THAT(message, HasSubstr(c.message)) << c.blocks;
    // The files are named "file1.script" and so on, so this finds the file's name in the message;
    // the line number is not checked.
    EXPECT_THAT(message, HasSubstr(".script")) << c.blocks;
  }
}

// Keywords, tags, effect names and variable names are each written in one case and looked up in
// another: "Alpha" is found as "alpha", "Go" as "GO", "$V" as "v".
TEST_F(ScriptCore, KindNamesAndKeywordsLoadInAnyCase) {
  files_.Load(core_,
              "{SCRIPT {\"Alpha\" {ON EFFECT \"Go\" OVERLOAD {SET \"$V\" {ADD 1 2}} "
              "{IF NOT {EQ 1 2} {Set \"$W\" \"yes\"} ELSE {SET \"$W\" \"no\"}}}}}");
  Script::eHandler& host = Host("alpha");
  RunEffect(host, "GO");
  EXPECT_EQ(Int(Variable(host, "v")), 3);
  EXPECT_EQ(Text(Variable(host, "w")), "yes");
}

// Four bindings make two events. A binding without a kind is an effect, and "Go" and "go" are one
// name; {on effect} without a name is the effect with the empty name, shared by both blocks.
TEST_F(ScriptCore, EventsAreInternedOncePerKindAndName) {
  files_.Load(core_, File(Block("", R"({on "Go"} {on effect})") + Block("x", R"({on effect "go"} {on effect})")));
  ASSERT_EQ(core_.GetEvents().size(), 2u);
  EXPECT_EQ(core_.GetEvents()[0]->ToString(), "effect \"go\"");
  EXPECT_EQ(core_.GetEvents()[1]->ToString(), "effect \"\"");
  EXPECT_EQ(core_.GetFunctionTable(Tags("x"))->GetColumns(), 2);
}

TEST_F(ScriptCore, TablesBeyondOneByteIndexesAreRefusedWhenBuilt) {
  // One block with count different effects, e0, e1 and so on, so the table gets one row and count
  // columns.
  auto events = [](int count) {
    std::string bindings;
    for (int i = 0; i < count; ++i) bindings += "{on \"e" + std::to_string(i) + "\"}";
    return File(Block("", bindings));
  };
  // The opposite shape: count blocks that all bind "go", so the table gets count rows and one
  // column.
  auto blocks = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += Block("", R"({on "go"})");
    return File(text);
  };

  // Each limit is tried at its last accepted value and one above: 254 and 255 columns, then 255
  // and 256 rows. Loading succeeds in all four cases; the refusal comes when the table is built.
  files_.Load(core_, events(254));
  EXPECT_EQ(core_.GetFunctionTable(Tags(""))->GetColumns(), 254);
  core_.Clear();
  files_.Load(core_, events(255));
  EXPECT_THAT(RaisedMessage([&] { core_.GetFunctionTable(Tags("a")); }),
              HasSubstr("Script table of the tags \"a\" has 255 events (254 is maximum)"));
  // A refused table must not stay in the cache, or the next request for the same tags would find
  // it.
  EXPECT_EQ(core_.GetTableCount(), 0u);

  core_.Clear();
  files_.Load(core_, blocks(255));
  EXPECT_EQ(core_.GetFunctionTable(Tags(""))->GetRows(), 255);
  core_.Clear();
  files_.Load(core_, blocks(256));
  EXPECT_THAT(RaisedMessage([&] { core_.GetFunctionTable(Tags("")); }), HasSubstr("has 256 blocks (255 is maximum)"));
}

TEST_F(ScriptCore, ClearingWithALiveHostIsAnErrorAndReloadingStartsAfresh) {
  const std::string name = files_.Add("reload.script", File(Block("", R"({on "go" )" + Mark("x") + "}")));
  core_.LoadFile(name);
  // Loading a file again adds a second script instead of replacing the first.
  core_.LoadFile(name);
  EXPECT_EQ(core_.GetScripts().size(), 2u);
  Host("");
  EXPECT_THAT(RaisedMessage([&] { core_.Clear(); }), HasSubstr("Script core cleared while 1 hosts use its tables"));
  hosts_.clear();

  // LoadScripts starts from an empty core: of the two scripts and the one table made above, only a
  // single new script remains. It needs the host gone, as Clear does.
  core_.LoadScripts("/script_tests/", ".script");
  EXPECT_EQ(core_.GetScripts().size(), 1u);
  EXPECT_EQ(core_.GetTableCount(), 0u);
  // The loading core is set only during a load, so after one there must be none.
  EXPECT_EQ(Script::FindLoadingCore(), nullptr);
}

// GetLoadingCore raises an error where FindLoadingCore returns null, so code that needs a core
// gets a message instead of a null pointer.
TEST_F(ScriptCore, ParsingOutsideALoadIsAnErrorNotACrash) {
  EXPECT_THAT(RaisedMessage([&] { Script::GetLoadingCore(); }), HasSubstr("Script parsing outside a script load"));
}

}  // namespace

}  // namespace ScriptCoreTests
