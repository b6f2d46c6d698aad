/*
 * Runs short script texts through the standard actions and checks what they leave behind:
 * variables, flags, pending delays, object properties and log lines. A typical case loads its
 * blocks into the fixture's core, makes a host, runs an effect by name and reads the host back.
 * Loading comes first because the host's table is built from the blocks loaded so far. Game time
 * stands still until a case moves it with At, and a due delay waits until RunDueDelays is called.
 * Errors are caught as messages, from loading or from running, which shows at what stage an action
 * refuses its input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "script/actions_std.h"
#include "script/handler.h"
#include "script/registry.h"
#include "script/script_context.h"
#include "script/tagged_flags.h"
#include "script/tests/script_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace ScriptActionsTests {

namespace {

using ScriptTests::Mark;

using testing::HasSubstr;
using namespace ScriptTests;
using CoreTests::RaisedMessage;

class ScriptActions : public testing::Test, public eScriptFixture {
 protected:
  // Deadlines below count from here in milliseconds: a delay of 2 seconds falls due at 3000.
  void SetUp() override { Core::GetQuantControl().SetTime(1000); }

  static void At(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  // The game time set here and the generator that spreads draw from are put
  // back afterwards.
  CoreTests::eQuantControlState savedTime;
  CoreTests::eRandomState savedGenerators;
};

TEST_F(ScriptActions, SetMakesVariablesOnFirstUseAndReplacesTheirType) {
  // Case does not matter in names, so $v and $V are one variable. A set without a value makes an
  // empty variable when the name is new and leaves an existing one alone.
  Load(R"({on "make" {set "$Fresh"}} {on "int" {set "$v" 5}} {on "text" {set "$V" "five"}} {on "keep" {set "$v"}})");
  Script::eHandler& host = Host();
  RunEffect(host, "make");
  ASSERT_EQ(host.variables.count(Script::VariableKey("fresh")), 1u);
  EXPECT_EQ(Variable(host, "fresh").GetType(), nullptr);

  RunEffect(host, "int");
  EXPECT_EQ(Int(Variable(host, "v")), 5);
  RunEffect(host, "text");
  EXPECT_EQ(*Variable(host, "v").GetType(), typeid(std::string));
  RunEffect(host, "keep");
  EXPECT_EQ(Text(Variable(host, "v")), "five");
}

TEST_F(ScriptActions, SetOfAFlagSetsOrClearsOneBitWhateverTheCase) {
  Load(R"({on "raise" {set "Alarm" 2}} {on "lower" {set "ALARM" 0}} {on "text" {set "alarm" "yes"}})");
  const int index = eTaggedFlags::Find(eTag("alarm"));
  ASSERT_GE(index, 0);
  Script::eHandler& host = Host();
  RunEffect(host, "raise");
  EXPECT_TRUE(host.flags.Get(index));
  // The whole byte is compared, so no other flag in it may have changed: index 10 would give byte
  // 1 the value 4.
  EXPECT_EQ(host.flags.Bytes()[index / 8], 1u << (index % 8));
  RunEffect(host, "lower");
  EXPECT_FALSE(host.flags.Get(index));
  EXPECT_THAT(RaisedMessage([&] { RunEffect(host, "text"); }), HasSubstr("Type mismatch when Unpack"));
}

TEST_F(ScriptActions, TheHundredTwentyNinthFlagNameIsAnOverflow) {
  // The list is shared by the whole program, so it is put back at the end; a full list would leave
  // no room for later tests.
  const eTags saved = eTaggedFlags::Names;
  // Bounded by the list's size, not by i, because names may be in it already. Stopping at 127
  // leaves one place, index 127, for flag128.
  for (int i = 0; eTaggedFlags::Names.Size() < 127; ++i) eTaggedFlags::FindOrAdd(eTag("filler" + std::to_string(i)));
  Load(R"({on "a" {set "flag128" 1}})");
  EXPECT_EQ(eTaggedFlags::Find(eTag("flag128")), 127);
  EXPECT_THAT(LoadError(R"({on "a" {set "flag129" 1}})"),
              HasSubstr("Number of tagged flags overflow (128 is maximum)"));
  // Variables are not flags.
  EXPECT_EQ(LoadError(R"({on "a" {set "$flag129" 1}})"), "<nothing raised>");
  eTaggedFlags::Names = saved;
}

TEST_F(ScriptActions, SetWithoutANameOrAFlagWithoutAValueIsRefusedAtLoad) {
  EXPECT_THAT(LoadError(R"({on "a" {set "" 1}})"), HasSubstr("set must have a name"));
  EXPECT_THAT(LoadError(R"({on "a" {set "armed"}})"), HasSubstr("unexpected token"));
  // The missing value is noticed before the name is added, so the refused action takes no flag
  // index.
  EXPECT_EQ(eTaggedFlags::Find(eTag("armed")), -1);
}

TEST_F(ScriptActions, ADelayIsScheduledOnceAndFiresWhenDue) {
  Load(R"({on "go" {delay 2 "d" {set "$fired" {add "$fired" 1}}}})");
  Script::eHandler& host = Host();
  Variable(host, "fired").Set<int>(0);
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  RunEffect(host, "go");
  ASSERT_EQ(host.GetDelays().size(), 1u);
  EXPECT_EQ(host.GetDelays()[0].deadline, 3000);
  EXPECT_EQ(host.GetDelays()[0].name, eTag("d"));
  EXPECT_EQ(host.GetDelays()[0].context, nullptr);
  // Running the same delay again restarts it.
  At(1500);
  RunEffect(host, "go");
  ASSERT_EQ(host.GetDelays().size(), 1u);
  EXPECT_EQ(host.GetDelays()[0].deadline, 3500);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws);  // no spread, no draw

  // A delay is due at its deadline, not after it: 3499 is too early, 3500 runs it and removes it.
  At(3499);
  host.RunDueDelays();
  EXPECT_EQ(Int(Variable(host, "fired")), 0);
  At(3500);
  host.RunDueDelays();
  EXPECT_EQ(Int(Variable(host, "fired")), 1);
  EXPECT_TRUE(host.GetDelays().empty());
  host.RunDueDelays();
  EXPECT_EQ(Int(Variable(host, "fired")), 1);
}

// An action that destroys the host it runs on, as an object removed by its
// own script does.
std::vector<std::unique_ptr<Script::eHandler>>* g_hosts = nullptr;
class eDestroyHost : public Script::eAction {
 public:
  void Run() override {
    // Read before the erase, which frees the host; nothing may use the pointer or the context's
    // host afterwards.
    Script::eHandler* host = Script::GetContext()->host;
    std::erase_if(*g_hosts, [&](const auto& owned) { return owned.get() == host; });
  }
};

TEST_F(ScriptActions, AFiredActionMayDestroyItsHost) {
  Script::RegisterAction(&core_, "destroy_host", Script::CreateKind<eDestroyHost, Script::eAction>);
  g_hosts = &hosts_;
  Load(R"({on "go" {delay 1 {destroy_host}} {delay 1 {set "$after" 1}} {delay_effect 1 "boom"}}
          {on "boom" {set "$boomed" 1}}
          {on "effect" {delay_effect 1 "bye"} {delay_effect 1 "boom"}} {on "bye" {destroy_host}})");
  // The first pass destroys the host from a delay, the second from a delayed effect. Both have
  // further entries due by then, which must not run on the freed host.
  for (const char* start : {"go", "effect"}) {
    Script::eHandler& host = Host();
    RunEffect(host, start);
    At(5000);
    host.RunDueDelays();  // returns after the host is gone
    EXPECT_TRUE(hosts_.empty()) << start;
    EXPECT_EQ(Script::GetContext(), nullptr);
    // Without this the second pass would set its deadlines to 6000 and nothing would be due at
    // 5000.
    At(1000);
  }
  g_hosts = nullptr;
}

TEST_F(ScriptActions, ASpreadDrawsTheDelayFromTheRange) {
  Load(R"({on "go" {delay 2 0.5}})");
  Script::eHandler& host = Host();
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  for (int i = 0; i < 50; ++i) {
    // Running the same action restarts its one entry, so entry 0 holds the latest draw: 2 s plus
    // or minus 0.5 s.
    RunEffect(host, "go");
    const int32_t delay = host.GetDelays()[0].deadline - 1000;
    EXPECT_GE(delay, 1500);
    EXPECT_LE(delay, 2500);
  }
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 50);
  EXPECT_EQ(Script::DrawSeconds({2.0f, 0.0f}), 2.0f);
}

TEST_F(ScriptActions, DelayExKeepsTheCallersArgumentsAndPlainDelayDoesNot) {
  Load(R"({on "go" {call "later" "payload"}} {on "later" {delay_ex 1 {set "$got" "#0"}}}
          {on "plain" {call "plain_later" "payload"}} {on "plain_later" {delay 1 {set "$got" "#0"}}})");
  Script::eHandler& host = Host();
  RunEffect(host, "go");
  ASSERT_EQ(host.GetDelays().size(), 1u);
  // delay_ex saves a context, as the call that holds the argument is over when the delay fires.
  const Script::eContext* first = host.GetDelays()[0].context.get();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->state & Script::eContext::kDelayedCopy, 0u);
  EXPECT_EQ(first->host, &host);
  At(1000);
  host.RunDueDelays();
  EXPECT_EQ(host.variables.count(Script::VariableKey("got")), 0u);  // not yet: due at 2000

  RunEffect(host, "go");  // replaces the saved context
  ASSERT_EQ(host.GetDelays().size(), 1u);
  At(2000);
  host.RunDueDelays();
  EXPECT_EQ(Text(Variable(host, "got")), "payload");
  EXPECT_EQ(Script::GetContext(), nullptr);

  RunEffect(host, "plain");
  At(3000);
  // A plain delay saves no context, so #0 has no argument to read when it fires. The error must
  // still unwind the context stack, which the two checks after it confirm.
  EXPECT_THAT(RaisedMessage([&] { host.RunDueDelays(); }), HasSubstr("Wrong arg number"));
  EXPECT_EQ(Script::GetContext(), nullptr);
  EXPECT_EQ(Script::GetContextDepth(), 0u);
}

TEST_F(ScriptActions, DueEffectsRunTheirColumnAndKillDelayCancelsByName) {
  Load(R"({on "go" {delay_effect 1 "boom"} {delay 1 "boom" {set "$one" 1}} {delay 1 "boom" {set "$two" 1}}}
          {on "kill" {kill_delay "Boom"}} {on "nothing" {kill_delay "nothing"}}
          {on "boom" {set "$boomed" 1}})");
  Script::eHandler& host = Host();
  RunEffect(host, "go");
  EXPECT_EQ(host.GetEffectDelays().size(), 1u);
  // Two delays may share a name: an entry is restarted by running the same action again, not by a
  // name already pending.
  EXPECT_EQ(host.GetDelays().size(), 2u);
  RunEffect(host, "nothing");
  EXPECT_EQ(host.GetDelays().size(), 2u);

  RunEffect(host, "kill");  // the first effect and the first delay of the name
  EXPECT_TRUE(host.GetEffectDelays().empty());
  EXPECT_EQ(host.GetDelays().size(), 1u);
  RunEffect(host, "kill");
  RunEffect(host, "kill");
  EXPECT_TRUE(host.GetDelays().empty());

  RunEffect(host, "go");
  At(2000);
  host.RunDueDelays();
  EXPECT_EQ(Int(Variable(host, "boomed")), 1);
  EXPECT_EQ(Int(Variable(host, "one")), 1);
  EXPECT_EQ(Int(Variable(host, "two")), 1);

  EXPECT_THAT(LoadError(R"({on "a" {kill_delay ""}})"), HasSubstr("delay must have a name"));
}

TEST_F(ScriptActions, KillDelayOfANamePendingOnlyAsAnEffectRemovesOnlyTheEffect) {
  Load(R"({on "go" {delay_effect 1 "boom"} {delay 1 "other"}} {on "kill" {kill_delay "boom"}})");
  Script::eHandler& host = Host();
  RunEffect(host, "go");
  RunEffect(host, "kill");
  // The pending delay has another name, so it stays although it is first in its list.
  EXPECT_TRUE(host.GetEffectDelays().empty());
  EXPECT_EQ(host.GetDelays().size(), 1u);
}

TEST_F(ScriptActions, AnEntryScheduledWhileDelaysRunWaitsForTheNextRun) {
  Load(R"({on "go" {set "$n" {add "$n" 1}} {delay 0 "loop" {call "go"}}})");
  Script::eHandler& host = Host();
  Variable(host, "n").Set<int>(0);
  RunEffect(host, "go");
  for (int i = 0; i < 3; ++i) host.RunDueDelays();
  // The effect adds one, and each of the three passes fires once and schedules the next: 1 + 3 =
  // 4. Were new entries run in the same pass, a delay of 0 would never let it end.
  EXPECT_EQ(Int(Variable(host, "n")), 4);
  EXPECT_EQ(host.GetDelays().size(), 1u);
}

TEST_F(ScriptActions, CallPassesItsArgumentsUnevaluated) {
  Load(R"({on "go" {set "$x" 1} {call "show" "$x" {add "$x" 10}} {call "nobody" 1}}
          {on "show" {set "$x" 5} {set "$a" "#0"} {set "$b" "#1"}}
          {on "outer" {call "inner" "#0" "second"}}
          {on "inner" {set "$got" "#0"} {set "$other" "#1"}}
          {on "start" {call "outer" "hello"}})");
  Script::eHandler& host = Host();
  RunEffect(host, "go");
  // An argument is worked out when the callee reads it: show has set x to 5 by then, so #0 is 5
  // and #1 is 5 + 10 = 15, not 1 and 11. The call to nobody finds no binding and does nothing.
  EXPECT_EQ(Int(Variable(host, "a")), 5);
  EXPECT_EQ(Int(Variable(host, "b")), 15);
  // An argument passed on reads the caller's arguments, not its own list.
  RunEffect(host, "start");
  // The #0 of inner stands for the #0 that outer passed on, read in outer's context as hello; read
  // in inner's own it would lead back to itself.
  EXPECT_EQ(Text(Variable(host, "got")), "hello");
  EXPECT_EQ(Text(Variable(host, "other")), "second");
}

TEST_F(ScriptActions, ASelfCallingScriptEndsWithAnErrorNotAStackOverflow) {
  Load(R"({on "go" {call "go"}} {on "ping" {call "pong"}} {on "pong" {call "ping"}})");
  Script::eHandler& host = Host();
  for (const char* effect : {"go", "ping"}) {
    EXPECT_THAT(RaisedMessage([&] { RunEffect(host, effect); }),
                HasSubstr("Script call nesting overflow (256 is maximum)"));
    EXPECT_EQ(Script::GetContextDepth(), 0u);
    EXPECT_EQ(Script::GetContext(), nullptr);
  }
}

TEST_F(ScriptActions, InheritedAfterACallStillRunsTheCallersLowerLayer) {
  // The call runs other inside go. If it left its own column behind, inherited would look for the
  // layer below other, which has none, and the trace would lack the 0.
  files_.Load(core_,
              File(Block("", R"({on "go" )" + Mark("0") + "}") +
                   Block("l", R"({on "go" overload {call "other"} {inherited}} {on "other" )" + Mark("o") + "}")));
  Script::eHandler& host = Host("l");
  Variable(host, "t").PackStr("", &typeid(std::string));
  RunEffect(host, "go");
  EXPECT_EQ(Text(Variable(host, "t")), "o0");
}

// A page-like object with properties, and a context that names it.
class eDialog : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("quality", &quality);
    if (DDA::BeginGroup("video")) {
      DDA::Parameter<int>("full_screen", &fullScreen);
      DDA::EndGroup();
    }
  }
  int quality = 0, fullScreen = 0;
};

class eDialogContext : public Script::eContext {
 public:
  eDialogContext(Script::eHandler* host, eDialog* dialog) : eContext(host), dialog_(dialog) {}
  DDA::eServer* GetServer() override { return dialog_; }

 private:
  eDialog* dialog_;
};

TEST_F(ScriptActions, DdaSetsPropertiesOfTheContextsObjectOnly) {
  Load(R"({on "go" {dda "quality" {add 1 2}} {dda "video/full_screen" 1}})");
  Script::eHandler& host = Host();
  eDialog dialog;
  RunEffect(host, "go");  // a plain context names no object
  EXPECT_EQ(dialog.quality, 0);

  eDialogContext context(&host, &dialog);
  // Effects are run by column, so the name is looked up in the host's table first. Execute is
  // called on this context directly because it is the one that names the dialog.
  context.Execute(static_cast<uint8_t>(host.GetTable()->FindEffectColumn(eTag("go"))));
  EXPECT_EQ(dialog.quality, 3);
  EXPECT_EQ(dialog.fullScreen, 1);
}

TEST_F(ScriptActions, IfRunsTheFirstBranchWhoseTruthDiffersFromItsNegate) {
  struct eCase {
    const char* branches;
    const char* trace;
  };
  const std::string a = Mark("a"), b = Mark("b"), c = Mark("c");
  const eCase cases[] = {
      {"{eq 1 1} A elif {eq 1 1} B else C", "a"},
      {"{eq 1 2} A elif {eq 2 2} B else C", "b"},
      {"{eq 1 2} A ELIF NOT {eq 2 2} B ELSE C", "c"},
      {"not {eq 1 2} A", "a"},
      {"{eq 1 2} A", ""},
      {"elif {eq 1 1} B", "b"},  // a branch without a condition is never taken
      {"not else C", ""},        // one with "not" and no condition always is
  };
  for (const eCase& test : cases) {
    std::string branches = test.branches;
    for (auto [mark, text] : {std::pair{'A', a}, std::pair{'B', b}, std::pair{'C', c}}) {
      // Only the upper-case placeholders are replaced, so the keywords and the inserted marks must
      // hold no A, B or C.
      const size_t at = branches.find(mark);
      if (at != std::string::npos) branches.replace(at, 1, text);
    }
    // Loads append, so the blocks of earlier cases would run as lower layers and add their marks.
    core_.Clear();
    Load(R"({on "go" {if )" + branches + "}}");
    Script::eHandler& host = Host();
    Variable(host, "t").PackStr("", &typeid(std::string));
    RunEffect(host, "go");
    EXPECT_EQ(Text(Variable(host, "t")), test.trace) << test.branches;
    // The hosts must be gone before the next core_.Clear, which is fatal while one uses a table.
    hosts_.clear();
  }

  EXPECT_THAT(LoadError(R"({on "go" {if {eq 1 1} {con "a"} otherwise {con "b"}}})"),
              HasSubstr("'else' or 'elif' expected"));
  core_.Clear();
  Load(R"({on "go" {if 1 {con "a"}}})");
  Script::eHandler& host = Host();
  // A condition must be a truth value; the number 1 is not taken as true.
  EXPECT_THAT(RaisedMessage([&] { RunEffect(host, "go"); }), HasSubstr("Type mismatch when Unpack"));
}

TEST_F(ScriptActions, ConWritesADebugLineAndLogEvaluatesNothing) {
  // Evaluating #5 without arguments would raise an error, so the run passes only because log skips
  // its values. A con without a value writes an empty line.
  Load(R"({on "go" {log "#5"} {con {add "<b>" "old"}} {con}} {on "number" {con 5}})");
  Script::eHandler& host = Host();
  {
    CoreTests::eConsoleLines lines({"con_debugs"});
    RunEffect(host, "go");
    EXPECT_THAT(lines.Lines(), testing::ElementsAre("<<b>old\n", "\n"));
  }
  EXPECT_THAT(RaisedMessage([&] { RunEffect(host, "number"); }), HasSubstr("Type mismatch when UnpackStr"));
}

}  // namespace

}  // namespace ScriptActionsTests
