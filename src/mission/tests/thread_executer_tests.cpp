/*
 * Checks how threads of mission statements are started, stepped, waited on and ended. Each test
 * reads a program from text and starts it as a thread. It then moves time on with RunQuant and
 * compares the command log and the manager's list of executers with what it expects. Starting a
 * thread already runs its program up to the first wait, so commands can be logged before any quant
 * has run. The log and the thread manager are shared by everything in a test, so counts add up
 * over several programs. The later tests delete owners and statements under running threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dda/vector_requests.h"
#include "mission/objects/trigger.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "mission/threads/thread_statements.h"
#include "mission/waypoints/waypoint.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace thread_executer_tests {

using Helper::Thread::Manager;
using MissionTests::LoggedTimes;
using MissionTests::ReadProgram;
using MissionTests::RunQuant;

class ThreadExecuter : public testing::Test {
 protected:
  // Starts the program as a thread of the context.
  void Start(Helper::Thread::eBlock& program, Helper::eCommandContext context = {}) {
    // The context is a copy, so a caller may start several threads from one context and sets only
    // the owner in it. The thread refers to the program without copying it, so the program has to
    // stay alive while the thread runs.
    context.code = &program;
    Helper::Thread::Start(context);
  }

  // Its outcome field is how a test loses or wins the mission under a running thread.
  MissionTests::eTestCommands commands_;
};

TEST_F(ThreadExecuter, ADelayLetsTheNextCommandRunInTheFirstQuantAtLeastItsTimeLater) {
  const auto program = ReadProgram("{delay {time 2}} {test_log}");
  RunQuant(100);
  Start(*program);  // reached at 100 ms: due at 2100 ms
  // The quanta end at 400, 700, 1000, 1300, 1600, 1900, 2200 and 2500 ms. The first one at or
  // after 2100 is 2200, so the log shows that time and not the due time itself.
  for (int i = 0; i < 8; ++i) RunQuant(300);
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{2200}));
  EXPECT_TRUE(Manager().Executers().empty());
}

TEST_F(ThreadExecuter, ALoopRunsItsBodyOncePerQuantAndACountOfZeroOrLessSkipsIt) {
  const auto program = ReadProgram("{loop 0 {test_log {value 9}}} {loop -1 {test_log {value 9}}} {loop 3 {test_log}}");
  Start(*program);
  for (int i = 0; i < 5; ++i) RunQuant(50);
  // The loops of 0 and -1 passes take no quant: the first pass of the third loop still runs in the
  // start at 0 ms, and the other two follow at 50 and 100.
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{0, 50, 100}));
  EXPECT_TRUE(Manager().Executers().empty());
}

TEST_F(ThreadExecuter, ALoopAroundADelayWaitsInEveryPass) {
  const auto program = ReadProgram("{loop 2 {delay {time 1}} {test_log}} {test_log {value 1}}");
  Start(*program);
  for (int i = 0; i < 25; ++i) RunQuant(100);
  ASSERT_EQ(MissionTests::CommandLog().size(), 3u);
  // The second delay counts from 1000, when the first pass ended. The command after the loop runs
  // in the same quant as the last pass, so 2000 appears twice.
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{1000, 2000, 2000}));
}

TEST_F(ThreadExecuter, ProgramsWithoutWaitsRunAtTheirStartAndLeaveNoThread) {
  const auto program = ReadProgram("{test_log} {## test_log {value 5}} {loop 1 {test_log}} {delay} {test_log}");
  Start(*program);
  EXPECT_EQ(MissionTests::CommandLog().size(), 2u);  // the disabled command is skipped
  // The loop of one pass waits for its next quant to end.
  ASSERT_EQ(Manager().Executers().size(), 1u);
  // This quant ends the loop. The delay without a time then holds nothing up, so the last command
  // runs in the same quant.
  RunQuant(10);
  EXPECT_EQ(MissionTests::CommandLog().size(), 3u);
  EXPECT_TRUE(Manager().Executers().empty());

  const auto plain = ReadProgram("{test_log} {delay} {test_log}");
  Start(*plain);
  // The log still holds the three commands of the first program, and this one adds two during its
  // start.
  EXPECT_EQ(MissionTests::CommandLog().size(), 5u);
  EXPECT_TRUE(Manager().Executers().empty());
}

TEST_F(ThreadExecuter, NothingStepsOnceTheMissionIsLost) {
  const auto program = ReadProgram("{loop 5 {test_log}}");
  Start(*program);
  // Losing holds the thread where it is and does not end it: three quanta add nothing to the pass
  // logged at the start, and the next pass runs once the outcome changes.
  commands_.outcome = Helper::kOutcomeLost;
  for (int i = 0; i < 3; ++i) RunQuant(10);
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
  commands_.outcome = 1;  // a won mission goes on
  RunQuant(10);
  EXPECT_EQ(MissionTests::CommandLog().size(), 2u);
}

TEST_F(ThreadExecuter, AThreadStartedByACommandRunsItsBlockWithTheCallersContext) {
  const auto program = ReadProgram("{test_thread {delay {time 0.5}} {test_log {value 2}}} {test_log {value 1}}");
  Start(*program);
  // The new thread stops at its delay and the caller does not wait for it, so value 1 is logged
  // before value 2, which is due at 500 ms in the fifth quant.
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 1);
  for (int i = 0; i < 5; ++i) RunQuant(100);
  ASSERT_EQ(MissionTests::CommandLog().size(), 2u);
  EXPECT_EQ(MissionTests::CommandLog()[1].value, 2);
  EXPECT_EQ(MissionTests::CommandLog()[1].time, 500);
}

TEST_F(ThreadExecuter, ASecondThreadOfATriggerWhoseThreadRunsIsWarnedAboutAndBothRun) {
  const auto program = ReadProgram("{delay {time 1}} {test_log}");
  Helper::eTrigger trigger;
  trigger.SetName("Alarm");
  Helper::eCommandContext context;
  context.trigger = &trigger;
  CoreTests::eWarnings warnings;
  Start(*program, context);
  Start(*program, context);
  // Only the second start warns, as no thread of the trigger was running at the first. The message
  // has the name in lower case although it was set as "Alarm".
  EXPECT_EQ(warnings.Count("Multiply threads spawned by trigger alarm"), 1u);
  ASSERT_EQ(Manager().Executers().size(), 2u);
  for (int i = 0; i < 10; ++i) RunQuant(100);
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{1000, 1000}));
  EXPECT_EQ(MissionTests::CommandLog()[0].context.trigger, &trigger);
}

TEST_F(ThreadExecuter, ASelectChangesTheSelectionOfTheLaterCommandsOfItsThreadOnly) {
  const auto selecting = ReadProgram("{test_log {value 1}} {select} {delay {time 0.1}} {test_log {value 2}}");
  const auto other = ReadProgram("{delay {time 0.1}} {test_log {value 3}}");
  Start(*selecting);
  Start(*other);
  // Both delays are due at 100 ms, in the second quant. The threads step in the order they were
  // started, so value 2 is logged before value 3.
  for (int i = 0; i < 3; ++i) RunQuant(50);
  const auto& log = MissionTests::CommandLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].context.selector, nullptr);
  auto& select = static_cast<Helper::Thread::eStatementSelect&>(*selecting->Item(1));
  EXPECT_EQ(log[1].value, 2);
  // The address is compared: the context points at the selector inside the statement itself, which
  // is why deleting a "select" must also clear it from running threads.
  EXPECT_EQ(log[1].context.selector, &select.GetSelector());
  EXPECT_EQ(log[2].value, 3);
  EXPECT_EQ(log[2].context.selector, nullptr);
}

TEST_F(ThreadExecuter, PathsNameTheItemIndicesFromTheRoot) {
  const auto program = ReadProgram("{loop 1 {test_log} {test_log} {delay {time 1}}} {test_log}");
  Helper::Thread::eStatement* loop = program->Item(0);
  auto* block = static_cast<Helper::Thread::eBlock*>(loop);
  EXPECT_EQ(program->GetPath(), "/");
  EXPECT_EQ(loop->GetPath(), "/0/");
  EXPECT_EQ(block->Item(2)->GetPath(), "/0/2/");
  EXPECT_EQ(program->Item(1)->GetPath(), "/1/");
  EXPECT_EQ(program->Find("/0/2/"), block->Item(2));
  // The loop has three items, 0 to 2, so index 3 finds nothing and gives null.
  EXPECT_EQ(program->Find("/0/3/"), nullptr);
  std::vector<Helper::Thread::eStatement*> all;
  // Collects the root first and then each statement ahead of its own items, in program order.
  program->Collect(all);
  EXPECT_EQ(all, (std::vector<Helper::Thread::eStatement*>{program.get(), loop, block->Item(0), block->Item(1),
                                                           block->Item(2), program->Item(1)}));
}

TEST_F(ThreadExecuter, StatementsAreCreatedByNameWithoutRegardToCase) {
  const auto program = ReadProgram("{LOOP 2 {Test_Log}} {Delay {time 1 0.5}} {test_entity} {test_actor}", 2);
  ASSERT_EQ(program->Size(), 4u);
  EXPECT_STREQ(program->Item(0)->GetClassName(), "loop");
  EXPECT_EQ(static_cast<Helper::Thread::eStatementLoop*>(program->Item(0))->GetCount(), 2);
  auto* delay = static_cast<Helper::Thread::eStatementDelay*>(program->Item(1));
  // The two numbers are a middle and a spread: 1 and 0.5 describe the range from 1 - 0.5 to 1 +
  // 0.5.
  EXPECT_EQ(delay->GetTime(), eRandomParameter(1, 0.5f));
  std::string text;
  delay->GetDescription(text);
  EXPECT_EQ(text, "0.5 1.5");
  // Commands get the block's mode as their placement; game-entity commands
  // and actor commands in statements are marked so.
  auto& entity = static_cast<Helper::Thread::eCommandWrapper*>(program->Item(2))->GetCommand();
  EXPECT_EQ(entity.GetFlags(), (2u << Helper::eCommand::kPlacementShift) | Helper::eCommand::kInThreadStatement);
  auto& actor = static_cast<Helper::Thread::eCommandWrapper*>(program->Item(3))->GetCommand();
  EXPECT_EQ(actor.GetFlags(), (2u << Helper::eCommand::kPlacementShift) | Helper::eCommand::kInThreadStatement);
  auto& log =
      static_cast<Helper::Thread::eCommandWrapper*>(static_cast<Helper::Thread::eBlock*>(program->Item(0))->Item(0))
          ->GetCommand();
  // A plain command does not get the mark, even inside a statement's block.
  EXPECT_EQ(log.GetFlags() & Helper::eCommand::kInThreadStatement, 0u);

  EXPECT_EQ(CoreTests::FatalMessage([] { ReadProgram("{test_log} {jump}"); }), "Unknown thread statement \"jump\"");
}

TEST_F(ThreadExecuter, AProgramWritesBackTheTextItWasReadFrom) {
  const std::string text =
      "{loop 3\r\n"
      "\t{test_log\r\n"
      "\t\t{value 4}\r\n"
      "\t}\r\n"
      "\t{## delay\r\n"
      "\t\t{time 2 1}\r\n"
      "\t}\r\n"
      "}\r\n"
      "{delay}\r\n"
      "{test_thread\r\n"
      "\t{test_log\r\n"
      "\t\t{value 0}\r\n"
      "\t}\r\n"
      "}\r\n";
  // The text has to be in the exact written form, with its tabs and line ends. The disabled mark,
  // the delay without a time and the value of 0 must all survive the round trip.
  const auto program = ReadProgram(text);
  EXPECT_EQ(MissionTests::WrittenProgram(*program), "\r\n" + text);
}

// Deletes the trigger g_doomedTrigger points at, as the editor may while
// play runs.
Helper::eTrigger* g_doomedTrigger = nullptr;
class eDeleteTrigger : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_delete_trigger"; }
  // The pointer is cleared before the delete runs, so running the command again would delete null,
  // which does nothing. The test also reads the null as proof that the command ran.
  void Process(const Helper::eCommandContext&) override { delete std::exchange(g_doomedTrigger, nullptr); }
};

// A deleted owner takes its threads along, between passes as during one
// (a command of an earlier thread deleting it), and no step reaches its
// freed program; threads of other owners go on.
TEST_F(ThreadExecuter, DeletingATriggerOrWaypointEndsItsThreadsAlsoDuringAPass) {
  // Has to be bound before the programs below are read, since reading creates their commands by
  // name. The name is copied into a string because comparing the bare pointers would not compare
  // the text.
  Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
    const std::string wanted = name;
    if (wanted == "test_delete_trigger") return new eDeleteTrigger;
    if (wanted == "test_log") return new MissionTests::eTestLog;
    return nullptr;
  });
  const auto program = ReadProgram("{delay {time 1}} {test_log}");
  auto* waypoint = new Helper::eWaypoint;
  Helper::eCommandContext byWaypoint;
  byWaypoint.waypoint = waypoint;
  Start(*program, byWaypoint);
  // The same program without an owner. Its null waypoint below shows that this thread is the one
  // that survived.
  Start(*program);
  ASSERT_EQ(Manager().Executers().size(), 2u);
  delete waypoint;
  ASSERT_EQ(Manager().Executers().size(), 1u);
  EXPECT_EQ(Manager().Executers()[0]->waypoint, nullptr);
  // Drops the surviving thread before its delay is over, so it logs nothing and the counts below
  // start from zero.
  Manager().Clear();

  const auto deleting = ReadProgram("{delay {time 0.1}} {test_delete_trigger} {delay {time 1}} {test_log {value 1}}");
  // Started ahead of the trigger's thread, so it steps first and deletes the trigger while that
  // thread is still to come in the same pass.
  Start(*deleting);
  g_doomedTrigger = new Helper::eTrigger;
  {
    IoTests::eTextReader reader("{actions {delay {time 1}} {test_log {value 2}}}");
    DDA::Unpack(*g_doomedTrigger, *reader);
    reader->Close();
  }
  // Switching the trigger on starts its actions as the second thread.
  g_doomedTrigger->SetState(true);
  ASSERT_EQ(Manager().Executers().size(), 2u);
  RunQuant(100);  // the first thread deletes the trigger in this pass
  EXPECT_EQ(g_doomedTrigger, nullptr);
  EXPECT_EQ(Manager().Executers().size(), 1u);
  // Runs on to 1600 ms. The surviving thread logs value 1 at 1100, while the deleted trigger's
  // thread would have logged value 2 at 1000.
  for (int i = 0; i < 15; ++i) RunQuant(100);
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 1);
}

// The editor may delete a statement of a running program: a thread standing
// in it (or inside it) ends, and one whose selection came from a deleted
// "select" goes on without it.
TEST_F(ThreadExecuter, DeletingAStatementEndsTheThreadsStandingInItAndDropsItsSelection) {
  const auto looping = ReadProgram("{loop 3 {delay {time 1}} {test_log {value 1}}} {test_log {value 2}}");
  Start(*looping);
  ASSERT_EQ(Manager().Executers().size(), 1u);
  DDA::ePath loop;
  loop.Push("loop", 0);
  loop.SetGroup(false);
  // The thread is waiting in the delay inside the loop. It ends altogether and does not go on to
  // the command after the loop.
  ASSERT_TRUE(DDA::DeleteVectorItem(*looping, loop));
  EXPECT_TRUE(Manager().Executers().empty());

  const auto selecting = ReadProgram("{select} {delay {time 1}} {test_log {value 3}}");
  Start(*selecting);
  DDA::ePath select;
  select.Push("select", 0);
  select.SetGroup(false);
  // Here the thread has already left the "select" and waits in the delay, so it lives on and only
  // its selection is cleared.
  ASSERT_TRUE(DDA::DeleteVectorItem(*selecting, select));
  ASSERT_EQ(Manager().Executers().size(), 1u);
  EXPECT_EQ(Manager().Executers()[0]->GetSelector(), nullptr);
  for (int i = 0; i < 25; ++i) RunQuant(100);
  // One entry proves both halves: the first program logged neither 1 nor 2, and the second went on
  // from its delay to the right command although the items before it had moved up.
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 3);
  EXPECT_EQ(MissionTests::CommandLog()[0].context.selector, nullptr);
}

}  // namespace thread_executer_tests
