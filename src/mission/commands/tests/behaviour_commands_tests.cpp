// What the behaviour commands do when they run: components set to a state
// or warned about, animations with their flag word, talk (a phrase, a
// mission text spoken, shown and kept in the history), interface actions
// on a waypoint, an entity or the unit's own place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "entity/game_entity/target_point.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "mission/commands/behaviour_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoints.h"
#include "platform/sound/sound_library.h"
#include "scene/play/message_history.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace behaviour_commands_tests {

using CommandTests::eFakeActor;

// Binds the services these commands call to fakes that write what they were told as lines into
// told_, so a test can compare effects and their order as text. Animations are made as orders
// instead and read back through Orders().
class BehaviourCommands : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    // The only waypoint, at 40 50; any other name is unknown to the commands.
    MissionTests::LoadHelperBlock(R"({waypoints {"w1" {position 40 50 0}}})");
    // Each unit reports the same two components, "engine" in state 0 and "turret" in state 1, and
    // no others.
    Helper::ComponentCalls().getComponents.Bind([](const eGameEntity*) {
      return std::vector<Helper::eComponentState>{{"engine", 0}, {"turret", 1}};
    });
    Helper::ActorControlCalls().setComponentState.Bind([this](eActor* actor, const eTag& component, int32_t state) {
      told_.push_back(std::to_string(Fake(actor).record.id) + " " + component.GetText() + " " + std::to_string(state));
    });
    Helper::OrderMakerCalls().newPlayAnimations.Bind([this](const Helper::eOrderMakerCalls::ePlayRecord& play) {
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(play.flags));
      return Order("play " + play.collage + " " + flags);
    });
    Helper::TalkCalls().sayPhrase.Bind([this](eActor* actor, const std::string& phrase) {
      told_.push_back(std::to_string(Fake(actor).record.id) + " says " + phrase);
    });
    Helper::TalkLineCalls().addTalk.Bind([this](eActor* actor, const std::string& text) {
      told_.push_back(std::to_string(Fake(actor).record.id) + " line " + text);
    });
    Helper::OptionCalls().subtitles.Bind([this] { return subtitles_; });
    Helper::eInterfaceActionCalls& actions = Helper::InterfaceActionCalls();
    actions.findAction.Bind([this](const eTag& name) {
      // The address only serves as a non-null mark for a found action. It points to no action, so
      // nothing may look inside it; perform below ignores it.
      return name == eTag("repair") ? reinterpret_cast<GameControl::eAction*>(&subtitles_) : nullptr;
    });
    actions.perform.Bind([this](GameControl::eAction*, eActor* actor, const Entity::eTargetPoint& target, uint32_t flags) {
      const auto* entity = dynamic_cast<const eFakeActor*>(target.GetEntity());
      char point[48];
      std::snprintf(point, sizeof point, "%g %g", static_cast<double>(target.GetPoint().x),
                    static_cast<double>(target.GetPoint().y));
      // A target with an entity is written as its unit id and volume name, one without as its
      // point, so the text shows which kind of target the command chose.
      told_.push_back(std::to_string(Fake(actor).record.id) + " repair " +
                      (entity ? "unit " + std::to_string(entity->record.id) + " " + target.GetVolumeName().GetText()
                              : std::string(point)) +
                      " flags " + std::to_string(flags));
    });
    Scene::MessageHistory().clear();
  }
  void TearDown() override {
    // The bound functions capture this fixture, so they must not stay bound after it is gone.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Helper::ComponentCalls().getComponents, &Helper::TalkCalls().sayPhrase,
             &Helper::TalkLineCalls().addTalk, &Helper::OptionCalls().subtitles,
             &Helper::InterfaceActionCalls().findAction, &Helper::InterfaceActionCalls().perform}) {
      call->Unbind();
    }
    // The history and the waypoints are shared by the whole program, so what one test leaves would
    // be counted by the next.
    Scene::MessageHistory().clear();
    Helper::eWaypoints::Instance().Clear();
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }

  CommandTests::eCommandRunner runner_;
  std::vector<std::string> told_;
  bool subtitles_ = false;
};

TEST_F(BehaviourCommands, AComponentTakesItsStateOrIsWarnedAbout) {
  Vehicle(1);
  CoreTests::eWarnings warnings;
  // No state is given, so the turret, though the unit has one, is warned about and not set.
  Run(R"({actor_component {selector {mids 1}} {component "turret"}})");
  Run(R"({actor_component {selector {mids 1}} {component "wing"} {state broken}})");
  Run(R"({actor_component {selector {mids 1}} {component "engine"} {state destroyed}})");
  EXPECT_EQ(warnings.Count("Invalid state for component \"turret\" in "), 1u);
  EXPECT_EQ(warnings.Count("Component \"wing\" not found in "), 1u);
  // Only the third command gets through, with "destroyed" passed on as state 2; the two warned
  // about set nothing.
  EXPECT_EQ(told_, std::vector<std::string>{"1 engine 2"});
}

TEST_F(BehaviourCommands, AnimationFlagsAreMatchedIgnoringCase) {
  Soldier(1);
  Run(R"({animation {selector {mids 1}} {collage "wave"} {flags "LOOP Random"}})");
  Run(R"({animation {selector {mids 1}} {collage "wave"} {flags "jump loop"}})");
  // "loop", which both commands have, gives 0x100 in either case, "Random" adds 0x8000, and "jump"
  // adds no bit and does not stop the word after it.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 play wave 0x8100", "1 play wave 0x100"}));
  EXPECT_EQ(calls_.front().flags, 1u);
}

// The mission texts and their speech, on the deterministic sound back end.
class Talk : public BehaviourCommands {
 protected:
  // The order matters: the files must be in place before the texts are loaded, and the output, the
  // options and the variable must be set before the sound manager starts.
  void SetUp() override {
    BehaviourCommands::SetUp();
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/interface/text/mission/m1.lng",
                           R"({tags {"spoken" "Move out"} {"silent" "Quiet now"} {"empty" ""}})");
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
    // The path after "resource/sound/" is the key of the text, "mission/m1/spoken"; that match
    // makes it the text's speech. The other two texts have no such file.
    IoTests::PutMemoryFile("resource/sound/mission/m1/spoken.wav", DeviceTests::MakeSineWav(22050, 22050));
    Core::LoadTexts();
    Platform::Sound::UseDeterministicOutput();
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Core::GetQuantControl().ResetTime();
    Device::Sound::Manager().Init();
  }
  void TearDown() override {
    // The sound manager stops first, while the options and files it was started with still exist.
    Device::Sound::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    Core::ResetTextsForTests();
    IO::Repository::Clear();
    BehaviourCommands::TearDown();
  }

  DeviceTests::eSoundOptions options_;
  // Constructed with the fixture, before SetUp writes 0, so it saves the value the variable had
  // outside the test.
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  CoreTests::eQuantControlState time_;
};

TEST_F(Talk, ATextIsKeptInTheHistoryAndShownWhenUnspokenOrWithSubtitles) {
  Soldier(1);
  CommandTests::eSentEvents history({Scene::eMessageHistory::kEventHistoryChanged});
  Run(R"({talk {selector {mids 1}} {say "hello"}})");
  // A phrase given with "say" is spoken by the unit and does not enter the history.
  EXPECT_EQ(history.sent.size(), 0u);
  EXPECT_EQ(told_, std::vector<std::string>{"1 says hello"});
  // Spoken, subtitles off: the history only.
  Run(R"({talk {selector {mids 1}} {text "mission/m1/spoken"}})");
  EXPECT_EQ(history.sent.size(), 1u);
  EXPECT_EQ(told_.size(), 1u);
  // No speech: the line is shown.
  Run(R"({talk {selector {mids 1}} {text "mission/m1/silent"}})");
  EXPECT_EQ(told_.back(), "1 line Quiet now");
  // Spoken with subtitles on: shown too.
  subtitles_ = true;
  // The same text as before, now kept a second time: repeated lines are not merged in the history.
  Run(R"({talk {selector {mids 1}} {text "mission/m1/spoken"}})");
  EXPECT_EQ(told_.back(), "1 line Move out");
  // A key without a text or with an empty one shows and keeps nothing.
  Run(R"({talk {selector {mids 1}} {text "mission/m1/empty"}})");
  Run(R"({talk {selector {mids 1}} {text "mission/m1/none"}})");
  // Three lines told: the phrase, the unspoken text and the one with subtitles. The history also
  // has three, but without the phrase and with "Move out" twice.
  EXPECT_EQ(told_.size(), 3u);
  ASSERT_EQ(Scene::MessageHistory().size(), 3u);
  EXPECT_EQ(Scene::MessageHistory()[0].text, "Move out");
  EXPECT_EQ(Scene::MessageHistory()[1].text, "Quiet now");
  // One event for each text kept, and none for the two keys that gave no text.
  EXPECT_EQ(history.sent.size(), 3u);
}

TEST_F(BehaviourCommands, AnActionAimsAtTheWaypointTheFirstTargetOrTheUnitsOwnPlace) {
  // The position is given so that the unit's own place, 5 7, can be told from the waypoint's 40
  // 50.
  Soldier(1, 5.0f, 7.0f);
  Vehicle(2);
  CoreTests::eWarnings warnings;
  // A default target and no waypoint: nothing, though the action exists.
  Run(R"({action {selector {mids 1}} {action "repair"}})");
  // An unknown waypoint does not fall back to the unit's own place; the action is not performed.
  Run(R"({action {selector {mids 1}} {action "repair"} {waypoint "nosuch"}})");
  EXPECT_TRUE(told_.empty());
  Run(R"({action {selector {mids 1}} {action "fly"} {waypoint "w1"}})");
  EXPECT_EQ(warnings.Count("Action \"fly\" not found"), 1u);
  Run(R"({action {selector {mids 1}} {action "repair"} {waypoint "w1"}})");
  Run(R"({action {selector {mids 1}} {action "repair"} {target {mids 2}} {volume "hull"}})");
  // The target is given but finds no unit, and this case does fall back to the unit's own place,
  // unlike a target that was left at its default.
  Run(R"({action {selector {mids 1}} {action "repair"} {target {mids 9}}})");
  EXPECT_EQ(told_, (std::vector<std::string>{"1 repair 40 50 flags 1", "1 repair unit 2 hull flags 1",
                                             "1 repair 5 7 flags 1"}));
}

}  // namespace behaviour_commands_tests
