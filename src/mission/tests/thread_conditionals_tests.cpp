#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mission/search.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/test_term.h"
#include "mission/threads/thread_conditionals.h"
#include "mission/threads/thread_executer.h"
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
  EXPECT_EQ(TermOf(*program, 0).checks, 2);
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
  for (int i = 0; i < 30; ++i) RunQuant(100);  // to 3 s
  TermOf(*program, 0).value = false;
  for (int i = 0; i < 20; ++i) RunQuant(100);
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{1000, 2000, 3000, 4000, 4000}));
  EXPECT_EQ(LoggedValues().back(), 7);
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());
}

TEST_F(ThreadConditionals, ASwitchRunsTheFirstEnabledCaseThatHoldsElseItsDefault) {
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
  TermOf(switchBlock, 1).value = false;
  TermOf(switchBlock, 2).value = false;
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{4, 5}));

  // A disabled default runs nothing.
  CommandLog().clear();
  switchBlock.Item(3)->SetEnabled(false);
  Start(*program);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{5}));
}

TEST_F(ThreadConditionals, AWaitInsideACaseResumesThereAndThenLeavesTheSwitch) {
  const auto program = ReadProgram(
      "{switch {case {condition {type test} {value}} {delay {time 0.5}} {test_log {value 1}}}"
      " {default {test_log {value 2}}}} {test_log {value 3}}");
  Start(*program);
  for (int i = 0; i < 6; ++i) RunQuant(100);
  EXPECT_EQ(LoggedValues(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{500, 500}));
}

TEST_F(ThreadConditionals, ASecondDefaultIsReadIntoTheFirstAndItemsOtherThanCasesAreIgnored) {
  const auto program =
      ReadProgram("{switch {default {test_log {value 1}}} {case} {default {test_log {value 2}}} {test_log}}");
  auto& switchBlock = *static_cast<Helper::Thread::eStatementSwitch*>(program->Item(0));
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
  EXPECT_EQ(MissionTests::WrittenProgram(*program), text);
  std::string description;
  static_cast<Helper::Thread::eStatementConditional*>(program->Item(0))->Condition().GetDescription(description);
  EXPECT_EQ(description, "OFF (test)");

  EXPECT_EQ(CoreTests::FatalMessage([] { ReadProgram("{if {condition {type \"nosuch\"}}}"); }),
            "Unknown condition term \"nosuch\"");
}

// Records the visits of a walk.
class eRecordingSearch : public Helper::eSearch {
 public:
  void VisitCommand(std::string_view name) override { visits.push_back(std::string(name)); }
  void PushContext(int32_t context) override { visits.push_back("push " + std::to_string(context)); }
  void PopContext() override { visits.push_back("pop"); }
  std::vector<std::string> visits;
};

TEST_F(ThreadConditionals, ASearchVisitsEveryStatementWithTheTermsInATermContext) {
  const auto program = ReadProgram("{if {condition {type test}} {loop 2 {test_log}}} {select} {delay}");
  eRecordingSearch search;
  program->Search(search);
  EXPECT_EQ(search.visits,
            (std::vector<std::string>{"(block)", "if", "loop", "test_log", "push 1", "test", "pop", "delay"}));
}

}  // namespace thread_conditionals_tests
