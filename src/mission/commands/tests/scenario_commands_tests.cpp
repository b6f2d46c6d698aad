// What the commands that steer a mission as a whole do when they run: the
// scenario step with its message and voice, the mission timer, the outcome
// and status, tasks, the fog in a zone and the game speed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/sound/sound_voice.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "mission/commands/scenario_commands.h"
#include "mission/commands/shared_routines.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/mission_command.h"
#include "mission/objects/tasks.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "platform/sound/sound_library.h"
#include "scene/play/game_progress.h"
#include "scene/play/message_history.h"
#include "scene/play/mission_timer.h"
#include "scene/play/scenario_message.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace scenario_commands_tests {

// Fixture for the mission-wide commands. Progress, the timer and the game speed are global, so
// TearDown returns each to its resting state for the next test.
class ScenarioCommands : public CommandTests::eCommandWorld {
 protected:
  void TearDown() override {
    Scene::GameProgress::Reset();
    Scene::MissionTimer::Clear();
    eQuantControl& control = Core::GetQuantControl();
    // The speed request goes before the speed is set: a ramp left in place could move the speed
    // away from 1 again.
    control.RemoveRequest(eQuantControl::IdOf(&control));
    control.SetSpeed(1.0f);
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }

  CommandTests::eCommandRunner runner_;
};

TEST_F(ScenarioCommands, TimerRunsForMinutesAndSecondsOrSecondsAndHideClearsIt) {
  struct eCase {
    const char* time;
    int32_t ms;
  };
  // Minutes count 60000 ms and seconds 1000, and either part may be hexadecimal: "2:0x10" is 2 *
  // 60000 + 16 * 1000 = 136000. An empty text is zero, not an error.
  const eCase cases[] = {{"1:30", 90000}, {"90", 90000}, {"0x10", 16000}, {"", 0}, {"2:0x10", 136000}};
  CommandTests::eSentEvents events({Scene::MissionTimer::kEventTimerChanged});
  // A start other than zero shows that the end time is counted from now: "1:30" ends at 1000 +
  // 90000 = 91000.
  Core::GetQuantControl().SetTime(1000);
  size_t started = 0;
  for (const eCase& one : cases) {
    SCOPED_TRACE(one.time);
    Run(std::string(R"({timer {time ")") + one.time + R"("} {title "mission/m1/t"}})");
    EXPECT_EQ(Helper::eCmd_timer::ParseTime(one.time), one.ms);
    EXPECT_EQ(Scene::MissionTimer::GetEndTime(), 1000 + one.ms);
    EXPECT_EQ(Scene::MissionTimer::GetTitle(), "mission/m1/t");
    // Each run sends exactly one event, although from the second case on a timer has already been
    // set.
    EXPECT_EQ(events.Count(Scene::MissionTimer::kEventTimerChanged), ++started);
  }
  Run("{timer {hide}}");
  EXPECT_FALSE(Scene::MissionTimer::IsRunning());
  EXPECT_TRUE(Scene::MissionTimer::GetTitle().empty());
  // Hiding clears the timer and its title without sending the event, so the count stays where the
  // last start left it.
  EXPECT_EQ(events.Count(Scene::MissionTimer::kEventTimerChanged), started);
}

// A time text too long for the timer's milliseconds stops at the longest
// span instead of wrapping into the past.
TEST_F(ScenarioCommands, ATimerTooLongForItsRangeStopsAtTheLongestSpan) {
  // 40000 minutes are 2400000000 ms and 3000000 seconds are 3000000000 ms, both above INT32_MAX,
  // 2147483647. The negative side stops at -INT32_MAX, one above INT32_MIN.
  EXPECT_EQ(Helper::eCmd_timer::ParseTime("40000:00"), INT32_MAX);
  EXPECT_EQ(Helper::eCmd_timer::ParseTime("3000000"), INT32_MAX);
  EXPECT_EQ(Helper::eCmd_timer::ParseTime("-3000000"), -INT32_MAX);
  // Just inside the range: 2147460000 + 23000 = 2147483000, which is 647 below the limit and so
  // must come out exact.
  EXPECT_EQ(Helper::eCmd_timer::ParseTime("35791:0x17"), 35791 * 60000 + 23000);
}

TEST_F(ScenarioCommands, GameOverTellsAChangedOutcomeOnceAndTheMissionLogicReadsIt) {
  CommandTests::eSentEvents events({Helper::eCmd_gameover::kEventGameOver});
  std::vector<Helper::eGameOverInfo> told;
  // The event's data is the address of the info as an integer. The listener copies the info at
  // once, so the checks don't depend on how long the sender keeps it.
  events.onEvent = [&told](eEvent& event) { told.push_back(*reinterpret_cast<Helper::eGameOverInfo*>(event.data)); };
  Helper::eRegisteredCommand& won = Run(R"({gameover {result win} {message "mission/m1/won"}})");
  // A second run with the same outcome must stay silent, which is why one entry is expected below.
  won.Process({});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(events.sent[0].param, 0);
  EXPECT_EQ(told[0].first, 0);
  EXPECT_EQ(told[0].second, 0);
  EXPECT_TRUE(told[0].won);
  EXPECT_EQ(told[0].message, "mission/m1/won");
  // The outcome is 1 after a win, kOutcomeLost after a loss and 0 while the mission runs.
  EXPECT_EQ(Helper::GetMissionOutcome(), 1);
  // The script word for a lost mission is spelled "loose".
  Run(R"({gameover {result loose}})");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_FALSE(told[1].won);
  EXPECT_EQ(Helper::GetMissionOutcome(), Helper::kOutcomeLost);
  // The empty word: running again.
  Run("{gameover}");
  EXPECT_EQ(Helper::GetMissionOutcome(), 0);
  // Going back to a running mission is a change of outcome too, so it is told like the other two.
  EXPECT_EQ(told.size(), 3u);

  // The status is given as text and read as a number.
  Run(R"({gamestatus {status "3"}})");
  EXPECT_EQ(Scene::GameProgress::GetGameStatus(), 3);
}

TEST_F(ScenarioCommands, TaskChangesAStateThatDiffersAndTellsIt) {
  MissionTests::LoadHelperBlock(R"({tasks {hold {desc "tasks/hold"}}})");
  CommandTests::eSentEvents events({Helper::eTask::kEventTaskChanged});
  // Three runs that must send nothing: a state the task already has, since a freshly loaded task
  // is shown; a task that does not exist; and no name at all.
  Run(R"({task {name "hold"} {state show}})");
  Run(R"({task {name "ghost"} {state fail}})");
  Run(R"({task {state fail}})");
  EXPECT_TRUE(events.sent.empty());
  Run(R"({task {name "hold"} {state complete}})");
  ASSERT_EQ(events.sent.size(), 1u);
  // The block holds a single task, so index 0 is "hold".
  EXPECT_EQ(Helper::Tasks()[0]->state, Helper::eTask::StateCompleted);
}

TEST_F(ScenarioCommands, FogInZoneOpensAZoneOnceClosesItAndWarnsOfAnUnknownZone) {
  MissionTests::LoadHelperBlock(R"({zone "circle" {position 10 20 0} {Name "camp"} {Radius 300}})");
  // Switching the fog off opens the zone. The second run must not enter it again, or one "on"
  // would not be enough to close it.
  Run(R"({fog_in_zone {zone "camp"} {enable off}})");
  Run(R"({fog_in_zone {zone "camp"} {enable off}})");
  EXPECT_EQ(openZones_, std::vector<std::string>{"camp"});
  // Without {enable} the command leaves the zone as it is, neither opening nor closing it.
  Run(R"({fog_in_zone {zone "camp"}})");
  EXPECT_EQ(openZones_, std::vector<std::string>{"camp"});
  Run(R"({fog_in_zone {zone "camp"} {enable on}})");
  EXPECT_TRUE(openZones_.empty());
  CoreTests::eWarnings warnings;
  Run(R"({fog_in_zone {zone "ghost"} {enable off}})");
  // An unknown zone is reported by name and is not added to the open ones.
  EXPECT_EQ(warnings.Count("Unknown zone ghost"), 1u);
  EXPECT_TRUE(openZones_.empty());
}

TEST_F(ScenarioCommands, GameSpeedRampsToTheLevelOver20QuantaAndDashGivesNormalSpeedInOne) {
  eQuantControl& control = Core::GetQuantControl();
  const float fast = eQuantControl::GetSpeedFactor(eQuantSpeedInfo::eId(3));
  // If the fast level were 1, the checks on the ramp would say nothing.
  ASSERT_NE(fast, 1.0f);
  Run("{game_speed {mode fast}}");
  // The command files its request under the control's own id, the same id TearDown uses to remove
  // it.
  ASSERT_NE(control.FindRequest(eQuantControl::IdOf(&control)), nullptr);
  for (int quant = 1; quant <= 20; ++quant) {
    MissionTests::RunQuant(50);
    // The level must be reached in quant 20 and not before, so after 19 quanta the speed still has
    // to be measurably off.
    if (quant == 19) {
      EXPECT_GT(std::fabs(control.GetSpeed() - fast), 1e-4f);
    }
  }
  EXPECT_NEAR(control.GetSpeed(), fast, 1e-4f);
  // With no mode given, normal speed returns within a single quant instead of over a ramp of 20.
  Run("{game_speed}");
  MissionTests::RunQuant(50);
  EXPECT_FLOAT_EQ(control.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(control.GetTargetSpeed(), 1.0f);
}

// The sound manager on the deterministic back end with the voices in
// memory, over the command world.
class ScenarioVoice : public ScenarioCommands {
 protected:
  void SetUp() override {
    // The repository is emptied before the files go in, since clearing it later would drop them.
    // The history is emptied too, so that the test can count its entries from zero.
    ScenarioCommands::SetUp();
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
    IoTests::PutMemoryFile("resource/sound/mission/m1/intro.wav", DeviceTests::MakeSineWav(22050, 22050));
    Platform::Sound::UseDeterministicOutput();
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Scene::MessageHistory().clear();
  }
  void TearDown() override {
    // The manager stops before the options and the files it uses are taken away; the lambda bound
    // to the options refers to this fixture and must not outlive it.
    Device::Sound::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
    Scene::MessageHistory().clear();
    Scene::CurrentScenarioMessage().Reset();
    ScenarioCommands::TearDown();
  }

  DeviceTests::eSoundOptions options_;
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
};

TEST_F(ScenarioVoice, AStepStartsAndItsTextGoesToTheHistoryWithoutAuthorAndItsVoicePlays) {
  CommandTests::eSentEvents events({Helper::eCmd_scenario::kEventScenarioStep, Scene::eMessageHistory::kEventHistoryChanged});
  // Taken before the first step, to show that a step without a message leaves the exclusive sound
  // alone.
  const int32_t before = Helper::GetExclusiveSoundHandle();
  // A step with just a camera and a quant mode: the step event is sent and the current message is
  // filled in, but nothing reaches the history.
  Run(R"({scenario {camera {name "intro"}} {quant_mode slowdown}})");
  EXPECT_EQ(events.Count(Helper::eCmd_scenario::kEventScenarioStep), 1u);
  EXPECT_EQ(events.Count(Scene::eMessageHistory::kEventHistoryChanged), 0u);
  EXPECT_TRUE(Scene::MessageHistory().empty());
  EXPECT_EQ(Helper::GetExclusiveSoundHandle(), before);
  EXPECT_EQ(Scene::CurrentScenarioMessage().cameraName, eTag("intro"));
  EXPECT_EQ(Scene::CurrentScenarioMessage().quantMode, Scene::eScenarioMessage::QuantSlowdown);

  Run(R"({scenario {message {text "mission/m1/intro"}}})");
  // Counts run on from the first step, so the second one brings the total to 2, while the history
  // has changed once.
  EXPECT_EQ(events.Count(Helper::eCmd_scenario::kEventScenarioStep), 2u);
  EXPECT_EQ(events.Count(Scene::eMessageHistory::kEventHistoryChanged), 1u);
  ASSERT_EQ(Scene::MessageHistory().size(), 1u);
  EXPECT_EQ(Scene::MessageHistory()[0].text, "mission/m1/intro");
  EXPECT_TRUE(Scene::MessageHistory()[0].author.empty());
  // The handle is how the command makes its voice known; the manager turns it back into the voice,
  // or null if there is none.
  const Device::Sound::eVoice* voice = Device::Sound::Manager().FindVoice(Helper::GetExclusiveSoundHandle());
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(voice->entry, nullptr);
  // The sound of the key ("mission/m1/intro.wav") plays.
  EXPECT_EQ(voice->entry->name, "intro");
}

}  // namespace scenario_commands_tests
