// What the commands that drive the mission logic and the scene do when they
// run: events, triggers, variables, the environment, the clipper, console
// lines, calls, inline threads, waypoint routes and autosaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/scene_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/objects/events.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/terms/var_reference.h"
#include "mission/tests/helper_block_text.h"
#include "mission/threads/functions.h"
#include "mission/threads/saved_threads.h"
#include "mission/threads/thread_executer.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoint_iterator.h"
#include "mission/waypoints/waypoints.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/play/game_progress.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace scene_commands_tests {

using Helper::eCommandContext;
using Helper::eRemapableId;

eRemapableId Name(const char* text) { return eRemapableId(std::string_view(text)); }

// Fixture for the commands that act on loaded mission objects. The helper blocks fill global
// lists, which TearDown empties so that names such as "f" or "t1" can be used again by the next
// test.
class SceneCommands : public CommandTests::eCommandWorld {
 protected:
  void TearDown() override {
    Helper::eWaypoints::Instance().Clear();
    Helper::Functions().Clear();
    Helper::Triggers().Clear();
    // A lost mission keeps triggers from switching, so an outcome left behind would break later
    // tests.
    Scene::GameProgress::Reset();
    CommandTests::eCommandWorld::TearDown();
  }
  // Returns the command it ran, so a test can process the same command again; the context is empty
  // unless a test names a current actor or the like.
  Helper::eRegisteredCommand& Run(const std::string& text, const eCommandContext& context = {}) {
    return runner_.Run(text, context);
  }
  // Four waypoints in a line, w0 -> w1 -> w2 -> w3.
  static void Route() {
    // The points lie 100 apart on the x axis, from -100 to 200. The last one has no transition, so
    // the route ends there.
    MissionTests::LoadHelperBlock(
        R"({waypoints {"w0" {position -100 0 0} {transition "w1"}} {"w1" {position 0 0 0} {radius 30} {transition "w2"}})"
        R"( {"w2" {position 100 0 0} {transition "w3"}} {"w3" {position 200 0 0}}})");
  }

  // Declared ahead of the runner, so it is in place before the runner is built and goes after it.
  CommandTests::eTestCommandSeam seam_;
  CommandTests::eCommandRunner runner_;
};

// ---------------------------------------------------------------------------
// "event"

TEST_F(SceneCommands, EventSetsResetsTogglesAndDelaysWithOneDrawOnlyForASpread) {
  struct eCase {
    const char* command;
    int before;
    int after;         // the state right after the run
    int delayedValue;  // -1: nothing scheduled
    int32_t dueFrom;   // due in [dueFrom, dueTo] ms of game time
    int32_t dueTo;
    uint32_t draws;
  };
  // A toggle with a delay flips the state back at the due time: from 1 to 0 now and to 1 at 3000.
  // Without the toggle the state waits, so "delay 4 2" leaves 0 and sets 1 at 4 s give or take 2
  // s, from 2000 to 5999 ms. Only the spread costs a random draw.
  const eCase cases[] = {
      // Cleared at once, set three seconds later.
      {R"({event {event "alarm"} {mode toggle} {delay 3}})", 1, 0, 1, 3000, 3000, 0},
      {R"({event {event "alarm"} {mode toggle}})", 0, 1, -1, 0, 0, 0},
      {R"({event {event "alarm"} {mode reset}})", 1, 0, -1, 0, 0, 0},
      {R"({event {event "alarm"} {delay 4 2}})", 0, 0, 1, 2000, 5999, 1},
      {R"({event {event "nosuch"} {mode toggle}})", 1, 1, -1, 0, 0, 0},
  };
  for (const eCase& one : cases) {
    SCOPED_TRACE(one.command);
    // Each case starts from a fresh list, so neither the state nor a delayed change carries over.
    Helper::Events().Clear();
    MissionTests::LoadHelperBlock(R"({event "alarm"})");
    *Helper::Events().Find(Name("alarm")) = static_cast<Helper::Event::eState>(one.before);
    // The counter runs on over the cases, so the draws of one command are the difference.
    const uint32_t draws = random_.GetCount();
    Run(one.command);
    EXPECT_EQ(random_.GetCount() - draws, one.draws);
    EXPECT_EQ(*Helper::Events().Find(Name("alarm")), one.after);
    // Toggling an event that does not exist must not create it.
    EXPECT_EQ(Helper::Events().Find(Name("nosuch")), nullptr);
    const std::vector<Helper::eEvents::eDelayed>& delayed = Helper::Events().GetDelayed();
    if (one.delayedValue < 0) {
      EXPECT_TRUE(delayed.empty());
      continue;
    }
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].value, one.delayedValue);
    EXPECT_GE(delayed[0].due, one.dueFrom);
    EXPECT_LE(delayed[0].due, one.dueTo);
    // The clock is put right on the due time and the delayed changes are applied by hand; no quant
    // runs here.
    Core::GetQuantControl().SetTime(delayed[0].due);
    Helper::Events().ApplyDue();
    EXPECT_EQ(*Helper::Events().Find(Name("alarm")), one.delayedValue);
    // Back to zero, because the due times in the table count from a command run at time 0.
    Core::GetQuantControl().SetTime(0);
  }
  Helper::Events().Clear();
}

// ---------------------------------------------------------------------------
// "trigger"

TEST_F(SceneCommands, TriggerStartsItsActionsOnceAndNothingSwitchesOnceTheMissionIsLost) {
  MissionTests::LoadHelperBlock("{triggers {t1 {actions {test_log {value 7}}}}}");
  // Kept as a reference, because the address is compared below with the trigger that the action
  // sees in its context.
  const Helper::eTrigger& trigger = *Helper::Triggers().Find(eTag("t1"));
  Run(R"({trigger {name "t1"} {on}})");
  // The log is indexed next, so a wrong size ends the test here.
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 7);
  EXPECT_EQ(MissionTests::CommandLog()[0].context.trigger, &trigger);
  EXPECT_TRUE(trigger.IsOn());
  // Already on: nothing runs again.
  Run(R"({trigger {name "t1"} {on}})");
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
  // Without {on} the command switches the trigger off.
  Run(R"({trigger {name "t1"}})");
  EXPECT_FALSE(trigger.IsOn());

  // From here on the mission is lost, and {on} must change neither the trigger nor the log.
  Run(R"({gameover {result loose}})");
  Run(R"({trigger {name "t1"} {on}})");
  EXPECT_FALSE(trigger.IsOn());
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
}

// ---------------------------------------------------------------------------
// "set_i"

TEST_F(SceneCommands, SetIChangesOnlyAVariableByTheOperandsValue) {
  struct eCase {
    const char* command;
    int32_t before;
    int32_t after;
    const char* warning;  // null: none
    bool constantKept;    // the shared constant another reference holds stays
  };
  // Starting from x = 2 and y = 3, the first two give 2 + 5 = 7 and 2 * 3 = 6, and "X$" finds the
  // same variable as "x$". A division by zero keeps 8 and warns. A target that is unknown or a
  // plain number changes nothing and stays silent, while an unknown operand warns.
  const eCase cases[] = {
      {R"({set_i {var "x$"} {op "+"} {value "5"}})", 2, 7, nullptr, false},
      {R"({set_i {var "X$"} {op "*"} {value "y$"}})", 2, 6, nullptr, true},
      {R"({set_i {var "x$"} {op "/"} {value "0"}})", 8, 8, "Variable x: division not possible", false},
      {R"({set_i {var "nosuch@"} {op "="} {value "5"}})", 2, 2, nullptr, true},
      {R"({set_i {var "7"} {op "+"} {value "5"}})", 2, 2, nullptr, true},
      {R"({set_i {var "x$"} {op "="} {value "nosuch@"}})", 2, 2, "Unknown var functor nosuch", true},
  };
  MissionTests::LoadHelperBlock("{vars {x} {y}}");
  Helper::eVarInt& x = *Helper::Vars().FindVar("x");
  Helper::Vars().FindVar("y")->SetValue(3);
  for (const eCase& one : cases) {
    SCOPED_TRACE(one.command);
    x.SetValue(one.before);
    // The shared constant another reference holds at the moment.
    const auto* constant = dynamic_cast<const Helper::eVarInt*>(Helper::eVarReference("7").Resolve());
    // A failed cast would give null, and the value is read through this pointer after the command.
    ASSERT_NE(constant, nullptr);
    CoreTests::eWarnings warnings;
    Run(one.command);
    EXPECT_EQ(x.GetValue(), one.after);
    // The two rows that work a literal 5 or 0 into a real variable are left out of this check, as
    // the shared constant may take on the operand's value there.
    if (one.constantKept) {
      EXPECT_EQ(constant->GetValue(), 7);
    }
    // The total is checked as well as the text, so an extra warning fails the case too.
    EXPECT_EQ(warnings.Lines().size(), one.warning ? 1u : 0u);
    if (one.warning) {
      EXPECT_EQ(warnings.Count(one.warning), 1u);
    }
  }
}

// ---------------------------------------------------------------------------
// "environment", "set_clip", "con", "autosave"

TEST_F(SceneCommands, EnvironmentAppliesTheNamedPresetOrTheDefaultsOnceEach) {
  Scene::Environment::ePresets& presets = Scene::Environment::Presets();
  // The preset is named in lower case and asked for as "Rain", so the lookup must ignore case.
  presets.AppendItem(static_cast<Scene::Environment::ePreset*>(presets.CreateItem("rain")));
  CommandTests::eSentEvents events({Scene::Environment::kEventPresetApplied});
  CoreTests::eWarnings warnings;
  Run(R"({environment {name "Rain"}})");
  EXPECT_EQ(presets.GetCurrentName().GetText(), "rain");
  EXPECT_EQ(events.Count(Scene::Environment::kEventPresetApplied), 1u);
  // No name means the defaults: the current name becomes empty, the event is sent again and
  // nothing is warned about.
  Run("{environment}");
  EXPECT_TRUE(presets.GetCurrentName().IsEmpty());
  EXPECT_EQ(events.Count(Scene::Environment::kEventPresetApplied), 2u);
  EXPECT_TRUE(warnings.Lines().empty());
  // The fixture's TearDown does not empty the presets, so the test does it itself.
  presets.Clear();
}

TEST_F(SceneCommands, SetClipGivesEveryPlayerTheNamedClipper) {
  Scene::eClippers& clippers = Scene::Clippers();
  // The clippers are global and not part of TearDown, so they are reset both before and after the
  // test.
  clippers.Reset();
  auto* north = static_cast<Scene::eClipper*>(clippers.CreateItem("north"));
  // One box serves the world, the pather and the camera; the loop below reads two opposite corners
  // of the world box for each player.
  north->world = north->pather = north->camera = Box2(Vec2(-50.0f, -60.0f), Vec2(70.0f, 80.0f));
  clippers.push_back(north);
  Run(R"({set_clip {name "north"}})");
  EXPECT_EQ(clippers.GetForAllName(), eTag("north"));
  for (uint8_t player = 0; player < Scene::eClippers::kPlayers; ++player) {
    const Box2& world = clippers.GetParams(player).world;
    EXPECT_EQ(world.min.x, -50.0f) << int{player};
    EXPECT_EQ(world.max.y, 80.0f) << int{player};
  }
  clippers.Reset();
}

TEST_F(SceneCommands, ConWritesOneLineOnTheMessageChannel) {
  std::vector<std::pair<int, std::string>> lines;
  Core::eConsoleVariable* messages = Core::FindVariable("con_messages");
  // The channel is switched on for this test, and its old value is put back by hand further down.
  const int saved = messages->GetInt();
  messages->SetInt(1);
  Core::GuiCalls().printToConsole.Bind(
      [&lines](int channel, const std::string& line) { lines.emplace_back(channel, line); });
  Run(R"({con {text "hello world"}})");
  // The callback refers to the local vector, so it is unbound before the first ASSERT, which could
  // leave the test early.
  Core::GuiCalls().printToConsole.Unbind();
  messages->SetInt(saved);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 0);
  // Searched for rather than compared, so the line may carry more than the text itself.
  EXPECT_NE(lines[0].second.find("hello world"), std::string::npos);
}

TEST_F(SceneCommands, AutosaveAsksForASaveEachTimeItRuns) {
  CommandTests::eSentEvents events({Helper::eCmd_autosave::kEventAutosave});
  Helper::eRegisteredCommand& autosave = Run("{autosave}");
  // The same command object runs again and must ask again; it keeps no mark of having run.
  autosave.Process({});
  EXPECT_EQ(events.Count(Helper::eCmd_autosave::kEventAutosave), 2u);
}

// ---------------------------------------------------------------------------
// "call", "thread"

TEST_F(SceneCommands, CallOfAFunctionThatIsGoneWarnsWithItsNameAndDoesNothingElse) {
  CoreTests::eWarnings warnings;
  Run(R"({call {function "gone"}})");
  // One warning with the quoted name, and no other; no thread is left behind and no command is
  // logged.
  EXPECT_EQ(warnings.Count("Unknown function call \"gone\""), 1u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());
  EXPECT_TRUE(MissionTests::CommandLog().empty());
}

TEST_F(SceneCommands, CallWithASelectorHandsItsSelectionToTheFunctionsCurrentCommands) {
  // Unit 3 is there to be passed over: the selector takes unit 5 alone, and a single order is
  // expected.
  Soldier(3);
  Soldier(5);
  MissionTests::LoadHelperBlock("{functions {f {wait {time 1}} {test_log {value 4}}}}");
  Run(R"({call {function "f"} {context {specified} {selector {mids 5}}}})");
  // The wait becomes an order to the selected unit and does not hold the function up, so the log
  // command after it has run by the time the call returns.
  EXPECT_EQ(Orders(), std::vector<std::string>{"5 wait 1.0000"});
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 4);
}

TEST_F(SceneCommands, CallsRunTheFunctionAtOnceAndNestAtMostTheBoundDeep) {
  // The bound is read from the code under test, so the expected counts follow it if it changes.
  const size_t bound = Helper::Thread::kMaxStartDepth;
  struct eCase {
    const char* what;
    const char* functions;
    size_t logged;  // value 1 is logged as a function begins, value 2 as it ends
    const char* warned;
  };
  // With a bound of n, f begins n times, the call at depth n + 1 is refused, and then the n ends
  // follow from the inside out, 2n entries in all. Through a thread command each turn uses two
  // depths, so only n / 2 turns fit.
  const eCase cases[] = {
      {"a function calling itself", R"({f {test_log {value 1}} {call {function "f"}} {test_log {value 2}}})", bound,
       "function f()"},
      {"two functions calling each other",
       R"({f {test_log {value 1}} {call {function "g"}} {test_log {value 2}}})"
       R"( {g {test_log {value 1}} {call {function "f"}} {test_log {value 2}}})",
       bound, "function f()"},
      // Without the skips after the first refusal this would run 2^bound times.
      {"a function calling itself twice",
       R"({f {test_log {value 1}} {call {function "f"}} {call {function "f"}} {test_log {value 2}}})", bound,
       "function f()"},
      // Each turn is two starts: the thread command's and the call's.
      {"a call inside a thread command",
       R"({f {test_log {value 1}} {thread {call {function "f"}}} {test_log {value 2}}})", bound / 2, "function f()"},
  };
  for (const eCase& c : cases) {
    MissionTests::LoadHelperBlock(std::string("{functions ") + c.functions + "}");
    CoreTests::eWarnings warnings;
    // Two calls in a row show that a refusal does not outlast the call that met it: both must log
    // the same and each must warn once.
    for (int call = 0; call < 2; ++call) {
      MissionTests::CommandLog().clear();
      Run(R"({call {function "f"}})");
      // Every function ran before the call returned: the begins, then the
      // ends from the innermost out.
      const std::vector<MissionTests::eLogged>& log = MissionTests::CommandLog();
      // The loop below compares against the first half of the log, so a wrong length ends the test
      // here.
      ASSERT_EQ(log.size(), 2 * c.logged) << c.what;
      for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].value, i < c.logged ? 1 : 2) << c.what << " " << i;
      // The refusal lasts until the outermost call ends: the next call runs as deep.
    }
    EXPECT_EQ(warnings.Count("Mission threads start inside one another more than " + std::to_string(bound) +
                             " deep: " + c.warned + " is not started"),
              2u)
        << c.what;
    EXPECT_EQ(warnings.Lines().size(), 2u) << c.what << ": one warning for each call";
    EXPECT_TRUE(Helper::Thread::Manager().Executers().empty()) << c.what;
    // The next case defines "f" anew, so the functions of this one are removed first.
    Helper::Functions().Clear();
  }
}

TEST_F(SceneCommands, AChainOfCallsAsDeepAsTheBoundRunsWhole) {
  const int bound = Helper::Thread::kMaxStartDepth;
  // Functions f1 .. f<depth>, each logging its number and calling the next.
  auto chain = [](int depth) {
    // For depth 2 this gives {functions {f1 {test_log {value 1}} {call {function "f2"}}} {f2
    // {test_log {value 2}}}}. The last function calls nothing, so the chain ends by itself.
    std::string functions = "{functions";
    for (int i = 1; i <= depth; ++i) {
      functions += " {f" + std::to_string(i) + " {test_log {value " + std::to_string(i) + "}}";
      if (i < depth) functions += " {call {function \"f" + std::to_string(i + 1) + "\"}}";
      functions += "}";
    }
    return functions + "}";
  };
  // The first depth fits exactly and must not warn. At one more, the log is just as long, but the
  // last function is refused by name, which fixes the limit to a single step.
  for (const int depth : {bound, bound + 1}) {
    MissionTests::LoadHelperBlock(chain(depth));
    MissionTests::CommandLog().clear();
    CoreTests::eWarnings warnings;
    Run(R"({call {function "f1"}})");
    ASSERT_EQ(MissionTests::CommandLog().size(), static_cast<size_t>(bound)) << depth;
    // Each function logs its own number, so the last entry tells how deep the chain came.
    EXPECT_EQ(MissionTests::CommandLog().back().value, bound) << depth;
    EXPECT_EQ(warnings.Count("function f" + std::to_string(bound + 1) + "() is not started"), depth > bound ? 1u : 0u)
        << depth;
    EXPECT_EQ(warnings.Lines().size(), depth > bound ? 1u : 0u) << depth;
    Helper::Functions().Clear();
  }
}

TEST_F(SceneCommands, AFunctionDoublingItsThreadsAfterADelayStopsAtTheThreadBound) {
  const size_t bound = Helper::Thread::kMaxThreads;
  // The delay lets each call return at once, so the depth of starts stays small and just the
  // number of threads can stop the growth.
  MissionTests::LoadHelperBlock(
      R"({functions {f {delay {time 1}} {test_log {value 1}} {call {function "f"}} {call {function "f"}}}})");
  CoreTests::eWarnings warnings;
  Run(R"({call {function "f"}})");
  size_t most = 0;
  // Each second would double the threads, and 14 doublings would make 2 to the 14th, 16384, if
  // nothing held them back.
  for (int second = 0; second < 14; ++second) {
    MissionTests::RunQuant(1000);
    // Measured between quants, when the threads that ended during the pass are already gone.
    most = std::max(most, Helper::Thread::Manager().Executers().size());
  }
  // Each thread ends as it starts two: the pass's ended threads count until
  // it ends, so half the bound goes on waiting.
  EXPECT_EQ(most, bound / 2);
  EXPECT_EQ(
      warnings.Count("More than " + std::to_string(bound) + " mission threads would run: function f() is not started"),
      1u);
  EXPECT_EQ(warnings.Lines().size(), 1u) << "once, not every time the bound is met";
  // Cleared with the scene, the threads may meet the bound and warn again.
  Helper::Thread::Manager().Clear();
  Run(R"({call {function "f"}})");
  for (int second = 0; second < 14; ++second) MissionTests::RunQuant(1000);
  EXPECT_EQ(warnings.Lines().size(), 2u);
}

TEST_F(SceneCommands, AnEmptyThreadDoesNothing) {
  Helper::eRegisteredCommand& thread = Run("{thread}");
  // A thread command with no commands in it counts as empty and starts no executer.
  EXPECT_TRUE(thread.IsEmpty());
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());
}

TEST_F(SceneCommands, AThreadSavedInItsDelayLogsWhenTheRestOfTheDelayHasPassedAfterLoading) {
  MissionTests::LoadHelperBlock("{triggers {t1 {actions {thread {delay {time 1}} {test_log {value 9}}}}}}");
  Run(R"({trigger {name "t1"} {on}})");
  // Four quants of 100 ms use up 400 of the delay's 1000 ms, so 600 are left when the threads are
  // saved.
  for (int i = 0; i < 4; ++i) MissionTests::RunQuant(100);
  const std::string saved = IoTests::Written([](eSDLWriter& writer) { Helper::Thread::SaveThreads(writer); });
  // The running thread is removed, so the single log entry expected below can come only from the
  // loaded one.
  Helper::Thread::Manager().Clear();
  // The clock jumps ahead to show that the rest of the delay is saved, not the moment it ends:
  // 5000 + 600 = 5600.
  Core::GetQuantControl().SetTime(5000);
  IoTests::eTextReader reader(saved);
  Helper::Thread::LoadThreads(*reader);
  // Ten quants reach 6000, well past the expected 5600, so a second entry would be noticed too.
  for (int i = 0; i < 10; ++i) MissionTests::RunQuant(100);
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 9);
  EXPECT_EQ(MissionTests::CommandLog()[0].time, 5600);
}

// ---------------------------------------------------------------------------
// "waypoint"

TEST_F(SceneCommands, WaypointResumeKeepsOrTurnsTheRouteAndSuspendMarksEachFollower) {
  Route();
  CommandTests::eFakeActor* unit = Soldier(3);
  CommandTests::eFakeActor* other = Soldier(5);
  Helper::eWaypointIterator route;
  Helper::eWaypointIterator otherRoute;
  // The brains get the test's own iterators, so the effect of each command can be read straight
  // from them.
  unit->brain.route = &route;
  other->brain.route = &otherRoute;
  // Started at w0 and advanced twice, the route leads from w1 to w2. The other unit's route is
  // never started; just its suspended mark is looked at.
  route.Start(Name("w0"), unit->AsActor());
  route.Advance();
  route.Advance();
  ASSERT_EQ(route.GetFrom().GetText(), "w1");
  ASSERT_EQ(route.GetTo().GetText(), "w2");
  eCommandContext context;
  // {use_current} takes the actor of the context, here unit 3.
  context.actor = unit->AsActor();

  // The units are named in the command itself, so no context is passed, and both routes must be
  // marked.
  Run(R"({waypoint {who {actors {mids 3 5}}} {action {type suspend}}})");
  EXPECT_TRUE(route.IsSuspended());
  EXPECT_TRUE(otherRoute.IsSuspended());
  Run(R"({waypoint {who {use_current}} {action {type resume}}})", context);
  EXPECT_FALSE(route.IsSuspended());
  // Resuming for the current actor must leave the other unit's route suspended.
  EXPECT_TRUE(otherRoute.IsSuspended());
  // A resume without a direction goes on as before, still forward and towards w2.
  EXPECT_EQ(route.GetDirection(), Helper::eWaypointIterator::Forward);
  EXPECT_EQ(route.GetTo().GetText(), "w2");
  // Backward: the route turns at the end the unit came from and walks on
  // towards the first waypoint.
  Run(R"({waypoint {who {use_current}} {action {type resume} {direction backward}}})", context);
  EXPECT_EQ(route.GetDirection(), Helper::eWaypointIterator::Backward);
  // The unit was between w1 and w2, so turned round it comes to w1 next and then heads for w0.
  EXPECT_EQ(route.GetNext().GetText(), "w1");
  EXPECT_EQ(route.GetTo().GetText(), "w0");
  // "-" keeps the direction the route has, backward too.
  route.Suspend();
  // The route is backward by now, so keeping the direction can be told apart from falling back to
  // forward.
  Run(R"({waypoint {who {use_current}} {action {type resume} {direction "-"}}})", context);
  EXPECT_FALSE(route.IsSuspended());
  EXPECT_EQ(route.GetDirection(), Helper::eWaypointIterator::Backward);
  EXPECT_EQ(route.GetTo().GetText(), "w0");
}

TEST_F(SceneCommands, WaypointForASquadThatIsNotThereWarnsOncePerRun) {
  Route();
  CoreTests::eWarnings warnings;
  Helper::eRegisteredCommand& command =
      Run(R"({waypoint {who {type squad} {squad "ghost"}} {action {type start} {waypoint "w1"}}})");
  EXPECT_EQ(warnings.Count("Squad \"ghost\" not found"), 1u);
  // The same command warns again on its second run, once more and no further, so the total is 2.
  command.Process({});
  EXPECT_EQ(warnings.Count("Squad \"ghost\" not found"), 2u);
  EXPECT_EQ(warnings.Lines().size(), 2u);
}

TEST_F(SceneCommands, WaypointStartsASquadShownOnTheRouteAndTeleportsAnActorToThePoint) {
  Route();
  CommandTests::eFakeActor* hidden = Soldier(3);
  // The member starts out hidden, so that the start command has something to undo.
  hidden->SetInactive(true);
  Actor::eSquad* squad = Squad("alpha", {hidden->AsActor()});
  Run(R"({waypoint {who {type squad} {squad "alpha"}} {action {type start} {waypoint "w2"}}})");
  EXPECT_FALSE(hidden->HasState(eEntity::StateHidden));
  // The squad is told once as a whole to follow from the named waypoint.
  EXPECT_EQ(FakeSquad(squad).told, std::vector<std::string>{"follow w2"});

  CommandTests::eFakeActor* unit = Soldier(5, 7.0f, 8.0f);
  eCommandContext context;
  context.actor = unit->AsActor();
  // The unit begins at 7, 8, away from the route, and must stand exactly on w2 at 100, 0 as soon
  // as the command has run.
  Run(R"({waypoint {who {use_current}} {action {type start} {waypoint "w2"} {approach teleport}}})", context);
  EXPECT_EQ(unit->GetPosition().x, 100.0f);
  EXPECT_EQ(unit->GetPosition().y, 0.0f);
  // A single recorded call for the whole test: the start given to the squad shows up in the
  // squad's own list, not here.
  EXPECT_EQ(Calls(), std::vector<std::string>{"Actor::eBrain::SetWaypoint w2 1 5"});
}

}  // namespace scene_commands_tests
