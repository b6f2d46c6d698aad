/*
 * Checks that running mission threads survive a saved game. Most tests read a small mission, start
 * a trigger's actions as a thread, let some quanta pass, save the threads as text, clear them, set
 * a new game time and load them back. The text names the owner, the program, the current statement
 * and that statement's state, so the mission must be read before its threads are loaded. The
 * command log then shows when the resumed threads ran and in which context. The last tests cover
 * threads that no longer fit their mission and text that is malformed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "mission/helper_block.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/functions.h"
#include "mission/threads/saved_threads.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "scene/actor_services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace saved_threads_tests {

using Helper::Thread::Manager;
using MissionTests::CommandLog;
using MissionTests::LoggedTimes;
using MissionTests::RunQuant;

class SavedThreads : public testing::Test {
 protected:
  ~SavedThreads() override {
    Helper::Functions().Clear();
    Helper::Triggers().Clear();
  }

  // Reads a helper block (triggers, functions) of the mission.
  static void ReadMission(const std::string& text) {
    IoTests::eTextReader reader(text);
    Helper::Load(*reader);
  }
  static Helper::eTrigger& Trigger(const char* name) { return *Helper::Triggers().Find(eTag(name)); }
  // Starts the trigger's actions as its thread.
  static void StartActions(Helper::eTrigger& trigger) {
    // The context needs both parts: the code says what runs, and the trigger is the owner a saved
    // thread is written under. Start runs the thread at once up to the first statement that waits,
    // so commands before a delay are logged at the current time.
    Helper::eCommandContext context;
    context.trigger = &trigger;
    context.code = &trigger.GetActions();
    Helper::Thread::Start(context);
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Thread::SaveThreads(writer); });
  }
  // Saves the threads, forgets them, and loads them back at the game time.
  static std::string SaveAndLoad(int32_t loadTime) {
    // The text must be taken before the clear, as it is written from the running threads. The time
    // is changed before the load, so that waits are counted from the new time.
    const std::string saved = Saved();
    Manager().Clear();
    Core::GetQuantControl().SetTime(loadTime);
    IoTests::eTextReader reader(saved);
    Helper::Thread::LoadThreads(*reader);
    return saved;
  }

  // Built before the test body runs, so the test commands can already be created when ReadMission
  // meets their names. It also starts each test with an empty log, time 0 and no threads.
  MissionTests::eTestCommands commands_;
};

// The text with CR LF line ends, as the writer ends its lines, after the
// line break that opens the threads.
std::string CrLf(std::string text) {
  // After the insertion the line feed stands at at + 1, so the search goes on from at + 2;
  // otherwise it would find the same line feed again and never end. "a" plus a line feed becomes
  // CR LF, "a", CR LF.
  text.insert(0, "\n");
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  return text;
}

// Twelve quanta of 100 ms use 1.2 of the 2 seconds, so 0.8 is saved. Loaded at 10000, the delay
// ends at 10800.
TEST_F(SavedThreads, AThreadStandingOnADelayWaitsTheTimeItHadLeft) {
  ReadMission("{triggers {t1 {actions {delay {time 2}} {test_log}}}}");
  StartActions(Trigger("t1"));
  for (int i = 0; i < 12; ++i) RunQuant(100);
  const std::string saved = SaveAndLoad(10000);
  EXPECT_EQ(saved, CrLf(R"({trigger "t1"
	{current "/0/"}
	{state "/0/"
		{delay 0.8}
	}
}
)"));
  ASSERT_EQ(Manager().Executers().size(), 1u);
  EXPECT_EQ(Manager().Executers()[0]->trigger, &Trigger("t1"));
  for (int i = 0; i < 10; ++i) RunQuant(100);
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{10800}));
}

// The first pass runs at the start and the second after one quant, so two of four are left when
// the threads are saved. They run at 5010 and 5020, and the command after the loop follows at
// 5030.
TEST_F(SavedThreads, LoopsKeepTheirPassesAndThreadsSavedAgainGiveTheSameText) {
  ReadMission("{triggers {t1 {actions {loop 4 {test_log}} {test_log {value 1}}}}}");
  StartActions(Trigger("t1"));
  RunQuant(10);
  const std::string saved = SaveAndLoad(5000);
  EXPECT_EQ(saved, CrLf(R"({trigger "t1"
	{current "/0/"}
	{state "/0/"
		{count 2}
	}
}
)"));
  // Saved again before any quant has run, so the load itself must not use up a pass or move the
  // thread.
  EXPECT_EQ(Saved(), saved);
  for (int i = 0; i < 4; ++i) RunQuant(10);
  EXPECT_EQ(LoggedTimes(), (std::vector<int32_t>{0, 10, 5010, 5020, 5030}));
  EXPECT_EQ(CommandLog().back().value, 1);
}

// Three threads wait here: one on the block inside test_thread, and two on the function, with and
// without a trigger. The root "/1/" is the place of test_thread among the trigger's actions, and
// "/0/" is then counted within its block. The trigger's own thread has already ended and is not
// saved.
TEST_F(SavedThreads, AThreadOfACommandsOwnBlockOrOfAFunctionResumesOnThatProgram) {
  ReadMission(
      "{functions {f {delay {time 1}} {test_log {value 3}}}}"
      "{triggers {t1 {actions {test_log {value 1}} {test_thread {delay {time 1}} {test_log {value 2}}}}}}");
  StartActions(Trigger("t1"));
  Helper::eCommandContext caller;
  caller.trigger = &Trigger("t1");
  Helper::Functions().Find(eTag("f"))->Call(caller);
  // A function called from outside any trigger names only its root.
  Helper::Functions().Find(eTag("f"))->Call({});
  RunQuant(400);
  const std::string saved = SaveAndLoad(2000);
  EXPECT_EQ(saved, CrLf(R"({trigger "t1"
	{root "/1/"}
	{current "/0/"}
	{state "/0/"
		{delay 0.6}
	}
}
{trigger "t1"
	{root function "f"}
	{current "/0/"}
	{state "/0/"
		{delay 0.6}
	}
}
{
	{root function "f"}
	{current "/0/"}
	{state "/0/"
		{delay 0.6}
	}
}
)"));
  ASSERT_EQ(Manager().Executers().size(), 3u);
  // With 0.6 seconds left at 2000 the delays end at 2600, which seven quanta of 100 ms pass. The
  // log then holds the first command's entry from before the save and one from each thread.
  for (int i = 0; i < 7; ++i) RunQuant(100);
  ASSERT_EQ(CommandLog().size(), 4u);
  EXPECT_EQ(CommandLog()[1].value, 2);
  EXPECT_EQ(CommandLog()[1].time, 2600);
  EXPECT_EQ(CommandLog()[1].context.trigger, &Trigger("t1"));
  EXPECT_EQ(CommandLog()[2].value, 3);
  EXPECT_EQ(CommandLog()[3].value, 3);
  EXPECT_EQ(CommandLog()[3].context.trigger, nullptr);
}

// The thread is saved on the delay at "/1/", and the edited program has only "/0/". It is still
// loaded, but it ends at the next quant without running the new command: the single log entry
// dates from before the save.
TEST_F(SavedThreads, AThreadWhoseStatementIsGoneEndsAtItsNextPass) {
  ReadMission("{triggers {t1 {actions {test_log} {delay {time 5}} {test_log}}}}");
  StartActions(Trigger("t1"));
  const std::string saved = Saved();
  // The old thread goes before its program is edited, so none is left standing on a statement that
  // Clear removes.
  Manager().Clear();
  // The program was edited: the delay is gone.
  Trigger("t1").GetActions().Clear();
  Trigger("t1").GetActions().Add("test_log");
  CoreTests::eWarnings warnings;
  IoTests::eTextReader reader(saved);
  Helper::Thread::LoadThreads(*reader);
  EXPECT_EQ(warnings.Count("Thread of t1: no statement at \"/1/\", its state is skipped"), 1u);
  ASSERT_EQ(Manager().Executers().size(), 1u);
  RunQuant(10);
  EXPECT_TRUE(Manager().Executers().empty());
  EXPECT_EQ(CommandLog().size(), 1u);
}

// The trigger "gone" does not exist, the statement at "/0/" is a delay and has no block to be a
// root, and no function is called "nosuch". The fourth thread is sound and must still load, so a
// dropped one does not stop the reading.
TEST_F(SavedThreads, AThreadWithoutItsOwnerOrRootIsDroppedWithAWarning) {
  ReadMission("{triggers {t1 {actions {delay {time 5}}}}}");
  CoreTests::eWarnings warnings;
  IoTests::eTextReader reader(
      "{trigger \"gone\" {current \"/0/\"} {state \"/0/\" {delay 1}}}"
      "{trigger \"t1\" {root \"/0/\"} {current \"/0/\"}}"
      "{trigger \"t1\" {root function \"nosuch\"} {current \"/0/\"}}"
      "{trigger \"t1\" {current \"/0/\"}}");
  Helper::Thread::LoadThreads(*reader);
  EXPECT_EQ(warnings.Count("Thread of gone dropped: program not found"), 1u);
  EXPECT_EQ(warnings.Count("Thread of t1 dropped: program not found"), 2u);
  EXPECT_EQ(Manager().Executers().size(), 1u);
}

TEST_F(SavedThreads, AnUnexpectedWordIsAFatalError) {
  ReadMission("{triggers {t1 {actions {delay {time 5}}}}}");
  // The first text fails on the word that opens a thread, the second on a word inside one.
  for (const char* text : {"{thread \"t1\"}", "{trigger \"t1\" {current \"/0/\"} {nosuch 1}}"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] {
                IoTests::eTextReader reader(text);
                Helper::Thread::LoadThreads(*reader);
              }),
              "unexpected token")
        << text;
    // The second text fails partway through a thread, so whatever was started by then is removed.
    Manager().Clear();
  }
}

TEST_F(SavedThreads, TheSquadAndTheSelectionGoWithTheThread) {
  // Not a real squad: the two calls bound here only compare or return the pointer, and nothing may
  // look behind it.
  auto* squad = reinterpret_cast<Actor::eSquad*>(0x5000);
  // The two calls are each other's inverse, so the squad is saved as 7 and 7 finds the same
  // pointer again on loading.
  Scene::ActorCalls().getSquadId.Bind([squad](const Actor::eSquad* asked) { return asked == squad ? 7 : -1; });
  Scene::ActorCalls().findSquad.Bind([squad](int32_t id) { return id == 7 ? squad : nullptr; });
  ReadMission("{triggers {t1 {actions {select} {delay {time 1}} {test_log}}}}");
  Helper::eCommandContext context;
  context.trigger = &Trigger("t1");
  context.squad = squad;
  context.code = &Trigger("t1").GetActions();
  Helper::Thread::Start(context);
  // Saved before any quant has run, so the delay still has its whole second, and the selection
  // made before it is written along.
  const std::string saved = SaveAndLoad(0);
  EXPECT_EQ(saved, CrLf(R"({trigger "t1"
	{squad 7}
	{selector}
	{current "/1/"}
	{state "/1/"
		{delay 1}
	}
}
)"));
  ASSERT_EQ(Manager().Executers().size(), 1u);
  EXPECT_TRUE(Manager().Executers()[0]->OwnsSelector());
  // Ten quanta of 100 ms just reach the end of the delay. The command after it must see the squad
  // and a selection, both of which came from the text.
  for (int i = 0; i < 10; ++i) RunQuant(100);
  ASSERT_EQ(CommandLog().size(), 1u);
  EXPECT_EQ(CommandLog()[0].context.squad, squad);
  EXPECT_NE(CommandLog()[0].context.selector, nullptr);
  // The test commands' fixture does not put these two calls back, so the test unbinds them itself.
  Scene::ActorCalls().getSquadId.Unbind();
  Scene::ActorCalls().findSquad.Unbind();
}

}  // namespace saved_threads_tests
