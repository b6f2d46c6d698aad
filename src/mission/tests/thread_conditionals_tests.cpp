/*
 * Runs small mission programs written as text and checks which statements ran, at what time, and
 * how often their condition terms were asked. Most tests parse a program, start it, step the time
 * in quanta and compare the command log; changing a term in the program between steps steers a run
 * that is still waiting. A randomized test holds the cmp_i term against a plain re-reading of its
 * two texts, warnings included. The last tests reach a program through an "actions" group, as the
 * property editor does, and ask what can be added where.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dda/dispatcher.h"
#include "dda/path.h"
#include "dda/vector_requests.h"
#include "mission/command_context.h"
#include "mission/objects/vars.h"
#include "mission/search.h"
#include "mission/terms/state_terms.h"
#include "mission/terms/var_reference.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/test_term.h"
#include "mission/threads/thread_conditionals.h"
#include "mission/threads/thread_executer.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace thread_conditionals_tests {

using Helper::Thread::eBlock;
using MissionTests::CommandLog;
using MissionTests::eTestTerm;
using MissionTests::LoggedTimes;
using MissionTests::ReadProgram;
using MissionTests::RunQuant;

class ThreadConditionals : public testing::Test {
 protected:
  // The executer works on this very program and may still be waiting when Start returns, so the
  // program has to outlive the run. That is also why a test can change a term halfway through.
  void Start(eBlock& program) {
    Helper::eCommandContext context;
    context.code = &program;
    Helper::Thread::Start(context);
  }
  // The test term of the conditional item at the index.
  static eTestTerm& TermOf(eBlock& block, size_t index) {
    auto* conditional = static_cast<Helper::Thread::eStatementConditional*>(block.Item(index));
    return *static_cast<eTestTerm*>(conditional->Condition().GetTerm());
  }
  // The values test_log ran with.
  static std::vector<int32_t> LoggedValues() {
    std::vector<int32_t> values;
    for (const MissionTests::eLogged& logged : CommandLog()) values.push_back(logged.value);
    return values;
  }

  MissionTests::eTestCommands commands_;
};

TEST_F(ThreadConditionals, AnIfRunsItsItemsWhenItsTermHoldsAndIsSkippedWithoutATerm) {
  // The first term is found although its type is in capitals, and it holds, so 1 is logged. The
  // second has no value set and fails, the third has no term at all and is skipped, and the plain
  // command logs 4.
  const auto program = ReadProgram(
      "{if {condition {type \"TEST\"} {value}} {test_log {value 1}}}"
      "{if {condition {type test}} {test_log {value 2}}}"
      "{if {test_log {value 3}}}"
      "{test_log {value 4}}");
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{1, 4}));
  // The term is started and asked afresh every time the statement runs.
  EXPECT_EQ(TermOf(*program, 0).starts, 1);
  Start(*program);
  EXPECT_EQ(TermOf(*program, 0).starts, 2);
  EXPECT_EQ(TermOf(*program, 0).checks, 2);
}

// cmp_i as a statement tested it before its test was answered in one call:
// the mode, else both texts read and the variable searched at every test.
bool CmpAsItWas(const Helper::eTerm_cmp_i& term) {
  // A mode that fixes the answer returns before either text is resolved, so such a test raises no
  // warning about a missing variable.
  if (term.GetMode() == Helper::eTerm::ModeOff) return false;
  if (term.GetMode() == Helper::eTerm::ModeOn) return true;
  const Helper::eVar* left = Helper::eVarReference(term.GetVar()).Resolve();
  if (!left) return false;
  // The left value is copied before the right text is resolved, so nothing the second Resolve does
  // can alter it.
  Helper::eVarInt kept;
  kept.SetValue(static_cast<const Helper::eVarInt*>(left)->GetValue());
  const Helper::eVar* right = Helper::eVarReference(term.GetValue()).Resolve();
  // An operand that cannot be resolved makes the answer false whatever the operator is.
  if (!right) return false;
  return kept.Compare(term.op, right);
}

TEST(ThreadConditionalsCmp, AStatementsCmpTermAnswersAndWarnsAsReadAtEveryTestOnRandomCases) {
  CoreTests::eWarnings warnings;
  const std::vector<std::string> names = {"alpha", "beta", "Gamma"};
  const std::vector<std::string> operands = {"alpha$", "BETA$", "gamma$", "ghost$",         "7",
                                             "-2",     "0x10",  "x",      "players:count@", "nope@"};
  // The fixed seed gives the same sequence of cases on every run, so the round and step printed by
  // a failure can be reached again.
  std::mt19937 random(85);
  // Gives 0 to n - 1. The remainder by zero is undefined, so n must not be 0.
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int tested = 0;
  int direct = 0;
  for (int round = 0; round < 200; ++round) {
    Helper::Vars().Clear();
    for (const std::string& name : names) {
      // Each name exists at the start in about two rounds of three, so tests meet both known and
      // missing variables.
      if (pick(3) != 0) Helper::Vars().FindOrCreate(name.c_str(), nullptr);
    }
    Helper::Thread::eStatementIf statement;
    statement.Condition().SetType("cmp_i");
    auto& term = *static_cast<Helper::eTerm_cmp_i*>(statement.Condition().GetTerm());
    term.SetVar(operands[pick(operands.size())]);
    term.SetValue(operands[pick(operands.size())]);
    for (int step = 0; step < 12; ++step) {
      // Between tests: values change, variables come, go or are renamed,
      // the texts, the operator (7 is none) or the mode (3 is none) change.
      switch (pick(8)) {
        case 0:
        case 1:
          // Values run from -4 to 4, a range small enough for equal operands to turn up often.
          for (Helper::eVarInt* var : Helper::Vars()) var->SetValue(static_cast<int32_t>(pick(9)) - 4);
          break;
        case 2:
          Helper::Vars().FindOrCreate(names[pick(names.size())].c_str(), nullptr);
          break;
        case 3:
          // An empty list would make the pick below divide by zero.
          if (!Helper::Vars().empty()) {
            const size_t at = pick(Helper::Vars().size());
            DDA::ePath path;
            // The path carries both the name and the current index of the variable, so it is built
            // afresh for each edit.
            path.Push(Helper::Vars()[at]->GetName(), static_cast<int32_t>(at));
            path.SetGroup(false);
            if (pick(2) == 0) {
              ASSERT_TRUE(DDA::DeleteVectorItem(Helper::Vars(), path));
            } else {
              (void)DDA::RenameVectorItem(Helper::Vars(), path, names[pick(names.size())].c_str(), false);
            }
          }
          break;
        case 4:
          pick(2) == 0 ? term.SetVar(operands[pick(operands.size())]) : term.SetValue(operands[pick(operands.size())]);
          break;
        case 5:
          term.op = static_cast<int32_t>(pick(7));
          break;
        case 6:
          // One time in six the mode becomes 1, 2 or 3, otherwise 0, so most steps still reach the
          // comparison itself.
          term.SetMode(static_cast<Helper::eTerm::eMode>(pick(6) == 0 ? 1 + pick(3) : 0));
          break;
        default:
          break;
      }
      const size_t warnedBefore = warnings.Lines().size();
      const bool expected = CmpAsItWas(term);
      // The reference runs first and its warnings are counted alone. The statement's own come on
      // top, so the total checked below must be exactly twice this number.
      const size_t expectedWarnings = warnings.Lines().size() - warnedBefore;
      const bool answer = statement.Condition().Evaluate();
      ASSERT_EQ(answer, expected) << "round " << round << " step " << step << ": " << term.GetVar() << " " << term.op
                                  << " " << term.GetValue() << " mode " << term.GetMode();
      ASSERT_EQ(warnings.Lines().size() - warnedBefore, 2 * expectedWarnings) << "the same warnings, once each";
      // The answer is the term's cached one until the next fresh test.
      for (Helper::eVarInt* var : Helper::Vars()) var->SetValue(var->GetValue() + 100);
      ASSERT_EQ(term.Evaluate(Helper::eCommandContext{}), answer);
      for (Helper::eVarInt* var : Helper::Vars()) var->SetValue(var->GetValue() - 100);
      ++tested;
      // Tested, a variable found on the left and no functor on the right:
      // a case the term reads directly.
      const std::string& var = term.GetVar();
      // Adds 1 when the whole condition is true. Calling back() needs a non-empty text, which each
      // entry in the operand list is.
      direct += term.GetMode() == Helper::eTerm::ModeWork && term.GetValue().back() != '@' && var.back() == '$' &&
                Helper::Vars().FindVar(var.substr(0, var.size() - 1)) != nullptr;
    }
  }
  // 200 rounds of 12 steps make 2400, so no step was skipped.
  EXPECT_EQ(tested, 2400);
  EXPECT_GT(direct, 200) << "enough cases compare a known variable";
  // This test has no fixture, and the variables are global, so it clears them itself.
  Helper::Vars().Clear();
}

TEST_F(ThreadConditionals, AWhileRepeatsOnlyAcrossWaitsWhileItsTermHolds) {
  // Without a wait the body runs once: no endless loop.
  const auto once = ReadProgram("{while {condition {type test} {value}} {test_log}}");
  Start(*once);
  EXPECT_EQ(CommandLog().size(), 1u);
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());

  CommandLog().clear();
  const auto program =
      ReadProgram("{while {condition {type test} {value}} {delay {time 1}} {test_log}} {test_log {value 7}}");
  Start(*program);
  // Thirty quanta of 100 ms reach 3000 ms and give the entries at 1000, 2000 and 3000. The term
  // still held at 3000, so a fourth pass is already waiting when the value is switched off below.
  for (int i = 0; i < 30; ++i) RunQuant(100);  // to 3 s
  TermOf(*program, 0).value = false;
  for (int i = 0; i < 20; ++i) RunQuant(100);
  // The pass that was waiting finishes at 4000. Only then is the term asked again; it fails, and
  // the command after the loop logs 7 in the same quantum, hence 4000 twice.
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{1000, 2000, 3000, 4000, 4000}));
  EXPECT_EQ(LoggedValues().back(), 7);
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());
}

TEST_F(ThreadConditionals, ASwitchRunsTheFirstEnabledCaseThatHoldsElseItsDefault) {
  // The "##" before the first case marks it as disabled. Its term would hold, but it is passed
  // over without being asked, as the count of 0 checks shows. The third case would hold too, but
  // the second one wins.
  const auto program = ReadProgram(
      "{switch"
      " {## case {condition {type test} {value}} {test_log {value 1}}}"
      " {case {condition {type test} {value}} {test_log {value 2}}}"
      " {case {condition {type test} {value}} {test_log {value 3}}}"
      " {default {test_log {value 4}}}"
      "} {test_log {value 5}}");
  auto& switchBlock = *static_cast<eBlock*>(program->Item(0));
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(TermOf(switchBlock, 0).checks, 0);

  CommandLog().clear();
  // The disabled first case still has its value set, so reaching the default also shows that it
  // stays out of the choice.
  TermOf(switchBlock, 1).value = false;
  TermOf(switchBlock, 2).value = false;
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{4, 5}));

  // A disabled default runs nothing.
  CommandLog().clear();
  // Item 3 is the default: the disabled case still takes up index 0 in the list.
  switchBlock.Item(3)->SetEnabled(false);
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{5}));
}

TEST_F(ThreadConditionals, AWaitInsideACaseResumesThereAndThenLeavesTheSwitch) {
  const auto program = ReadProgram(
      "{switch {case {condition {type test} {value}} {delay {time 0.5}} {test_log {value 1}}}"
      " {default {test_log {value 2}}}} {test_log {value 3}}");
  Start(*program);
  // Six quanta reach 600 ms, just past the half-second delay. The case goes on after its delay at
  // 500 and logs 1, then the command after the switch logs 3 in the same quantum; the default's 2
  // does not appear.
  for (int i = 0; i < 6; ++i) RunQuant(100);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{500, 500}));
}

TEST_F(ThreadConditionals, ASecondDefaultIsReadIntoTheFirstAndItemsOtherThanCasesAreIgnored) {
  const auto program =
      ReadProgram("{switch {default {test_log {value 1}}} {case} {default {test_log {value 2}}} {test_log}}");
  auto& switchBlock = *static_cast<Helper::Thread::eStatementSwitch*>(program->Item(0));
  // The two items are the merged default and the empty case, while the loose test_log is left out.
  // The default was read first, so it sits at index 0 and holds the commands of both default
  // blocks.
  ASSERT_EQ(switchBlock.Size(), 2u);
  EXPECT_EQ(switchBlock.Item(0), switchBlock.GetDefault());
  EXPECT_EQ(switchBlock.GetDefault()->Size(), 2u);
  // Removing the default through the list forgets it.
  switchBlock.Items().DeleteItem(switchBlock.Item(0));
  switchBlock.Items().EraseItem(0);
  EXPECT_EQ(switchBlock.GetDefault(), nullptr);
}

TEST_F(ThreadConditionals, ConditionalsWriteBackTheTextTheyWereReadFrom) {
  const std::string text =
      "\r\n{if\r\n"
      "\t{condition\r\n"
      "\t\t{type test}\r\n"
      "\t\t{mode off}\r\n"
      "\t\t{value}\r\n"
      "\t}\r\n"
      "\t{test_log\r\n"
      "\t\t{value 1}\r\n"
      "\t}\r\n"
      "}\r\n"
      "{switch\r\n"
      "\t{case\r\n"
      "\t\t{condition\r\n"
      "\t\t\t{type test}\r\n"
      "\t\t}\r\n"
      "\t}\r\n"
      "\t{default}\r\n"
      "}\r\n"
      "{while}\r\n";
  const auto program = ReadProgram(text);
  // The text has to match to the last tab and line break, and the empty "default" and "while"
  // blocks must survive as well.
  EXPECT_EQ(MissionTests::WrittenProgram(*program), text);
  std::string description;
  static_cast<Helper::Thread::eStatementConditional*>(program->Item(0))->Condition().GetDescription(description);
  // The term's value is set, so its own description would be "true". With the mode off the mode
  // and the kind are shown instead.
  EXPECT_EQ(description, "OFF (test)");

  // A type that is not registered is a fatal error that names it, not a condition without a term.
  EXPECT_EQ(CoreTests::FatalMessage([] { ReadProgram("{if {condition {type \"nosuch\"}}}"); }),
            "Unknown condition term \"nosuch\"");
}

// Records the visits of a walk.
class eRecordingSearch : public Helper::eSearch {
 public:
  // The name is copied because a string_view does not keep its characters alive after the call.
  void VisitCommand(std::string_view name) override { visits.push_back(std::string(name)); }
  void PushContext(int32_t context) override { visits.push_back("push " + std::to_string(context)); }
  void PopContext() override { visits.push_back("pop"); }
  std::vector<std::string> visits;
};

TEST_F(ThreadConditionals, ASearchVisitsEveryStatementWithTheTermsInATermContext) {
  const auto program = ReadProgram("{if {condition {type test}} {loop 2 {test_log}}} {select} {delay}");
  eRecordingSearch search;
  program->Search(search);
  // The body of the "if" is visited before its condition, whose term stands between a push of
  // context 1 and a pop. The loop's body appears once despite its count of 2, and "select" adds no
  // entry.
  EXPECT_EQ(search.visits,
            (std::vector<std::string>{"(block)", "if", "loop", "test_log", "push 1", "test", "pop", "delay"}));
}

}  // namespace thread_conditionals_tests

namespace thread_conditionals_tests {

// A trigger-like owner showing a program as its "actions" list, the way the
// property editor reaches it.
class eActionsHolder : public DDA::eServer {
 public:
  // The program must be set before the holder is handled. EndGroup is called only when BeginGroup
  // opened the group, which keeps the two paired.
  void DDA_Handle() override {
    if (DDA::BeginGroup("actions")) {
      program->DDA_Handle();
      DDA::EndGroup();
    }
  }
  std::unique_ptr<eBlock> program;
};

// "actions", then the item of that name at the index (the statement lists
// name their items by position), then an optional further name.
DDA::ePath ItemPath(const char* name, int32_t index, const char* below = nullptr) {
  DDA::ePath path;
  // The group has no index, while the statement after it needs one, because a block may hold
  // several statements of the same name.
  path.Push("actions");
  path.Push(name, index);
  if (below) path.Push(below);
  return path;
}

// The path is taken by value, so the caller's copy stays as it was whatever the query does with
// it. The names are copied out because the browse list ends with this function.
std::vector<std::string> NewNames(DDA::eServer& server, DDA::ePath at) {
  DDA::eBrowseItems names;
  EXPECT_TRUE(DDA::ListNewVectorItemNames(server, at, names)) << at.ToString();
  std::vector<std::string> out;
  for (size_t i = 0; i < names.Size(); ++i) out.emplace_back(names.Text(i));
  return out;
}

TEST_F(ThreadConditionals, ABlockOffersStatementsAndCommandsAndASwitchCaseAndDefaultOnlyWhileItHasNone) {
  eActionsHolder holder;
  holder.program = ReadProgram("{switch {case}} {delay}");
  std::vector<std::string> expected;
  // The order counts in the comparison: first the statement kinds along their linked list, then
  // the test commands.
  for (const auto* kind = Helper::Thread::FirstStatementKind(); kind; kind = kind->next) expected.emplace_back(kind->name);
  for (const std::string& name : MissionTests::eTestCommands::Names()) expected.push_back(name);
  EXPECT_EQ(NewNames(holder, DDA::ePath("actions/")), expected);

  EXPECT_EQ(NewNames(holder, ItemPath("switch", 0)), (std::vector<std::string>{"case", "default"}));
  DDA::ePath added = ItemPath("switch", 0, "default");
  ASSERT_TRUE(DDA::AddVectorItem(holder, added));
  auto& switchBlock = *static_cast<Helper::Thread::eStatementSwitch*>(holder.program->Item(0));
  ASSERT_NE(switchBlock.GetDefault(), nullptr);
  // A switch takes just one default, so once it has one only "case" is still offered.
  EXPECT_EQ(NewNames(holder, ItemPath("switch", 0)), (std::vector<std::string>{"case"}));
  // Without its default the switch offers it again.
  switchBlock.Items().DeleteItem(switchBlock.Item(1));
  switchBlock.Items().EraseItem(1);
  EXPECT_EQ(NewNames(holder, ItemPath("switch", 0)), (std::vector<std::string>{"case", "default"}));
}

TEST_F(ThreadConditionals, EachStatementsTreeFlagsAnswerTheEditorsCapabilityQuery) {
  using DDA::eGenericVector;
  eActionsHolder holder;
  holder.program = ReadProgram("{switch} {if} {delay} {select} {test_log}");
  struct eCase {
    const char* name;
    int32_t index;
    bool expanded;
    bool addInside;
    bool addInsideFromList;
  };
  // The index is the statement's position in the program text above, so the two must be changed
  // together.
  const eCase cases[] = {
      {"switch", 0, true, true, true},  // its list: "case" and "default"
      {"if", 1, true, true, false},     // the picker
      {"delay", 2, false, false, false},
      {"select", 3, true, false, false},  // shown open, nothing added inside
      {"test_log", 4, false, false, false},
  };
  for (const eCase& c : cases) {
    DDA::ePath at = ItemPath(c.name, c.index);
    uint32_t word = 0;
    std::string browser;
    ASSERT_TRUE(DDA::QueryVectorCapabilities(holder, at, word, &browser)) << c.name;
    EXPECT_EQ((word & eGenericVector::CapExpanded) != 0, c.expanded) << c.name;
    EXPECT_EQ((word & eGenericVector::CapAddInside) != 0, c.addInside) << c.name;
    // The word packs two sets of flags: the capabilities are tested in the low bits and the
    // options from bit 8 up, hence the shift before this mask.
    EXPECT_EQ(((word >> 8) & eGenericVector::OptAddInsideFromList) != 0, c.addInsideFromList) << c.name;
    // The browser name is the same for each statement, even for those that take nothing inside.
    EXPECT_EQ(browser, "command_browser2") << c.name;
  }
}

}  // namespace thread_conditionals_tests
