// What the music and reinforcement commands do when they run: music
// stopped and started in order or refused by the player, a sound played at a
// waypoint or at the listener, units given to the
// current player and gathered into automatic squads of eight, an extra
// spawn announced, a team event that does nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "device/sound/sound_manager.h"
#include "device/sound/sound_voice.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "math/vec3.h"
#include "mission/commands/music_commands.h"
#include "mission/commands/reinforcement_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoints.h"
#include "platform/sound/sound_library.h"
#include "scene/players.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace reinforcement_commands_tests {

using CommandTests::eFakeActor;

// Fixture for the music and unit commands. The journal hook and the current player are global
// state, so TearDown puts both back before the command world itself goes down.
class ReinforcementCommands : public CommandTests::eCommandWorld {
 protected:
  void TearDown() override {
    // A journal hook may hold references to a test's local variables, so it must not outlive the
    // test that set it.
    Core::SetJournal({});
    Scene::SetCurrentPlayer(Scene::ePlayerId());
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }
  // What the music player was told, in order: every music stopped, and the
  // music that could not be played (event 114).
  std::vector<std::string> Music(const std::string& text) {
    // Two sources, the journal and the event listener, write into this one vector, which is what
    // makes their relative order visible. It is declared before the listener and so outlives it.
    std::vector<std::string> told;
    CommandTests::eSentEvents events({114});
    events.onEvent = [&told](eEvent&) { told.push_back("play failed"); };
    Core::SetJournal([&told](const std::string& entry) {
      // The journal carries other entries too; just this one counts as stopping the music.
      if (entry == "GUI::eMedia::StopAll") told.push_back("stop all");
    });
    Run(text);
    // The hook refers to the local vector, so it is taken off before the function returns.
    Core::SetJournal({});
    return told;
  }

  CommandTests::eCommandRunner runner_;
  // As a member it is built before a test body runs, so it sees the variable before the tests set
  // it to 0 or 1.
  CoreTests::eSavedVariable mediaDisabled_{*Core::FindVariable("s_mediaDisabled")};
};

TEST_F(ReinforcementCommands, MusicStopsEverythingBeforeItStartsAndAnnouncesWhatCannotPlay) {
  Core::FindVariable("s_mediaDisabled")->SetInt(0);
  // The journal entry must come first and event 114 second; the same two entries in the other
  // order would fail.
  EXPECT_EQ(Music("{music {stop_all} {start \"/music/nosuch\"} {fade 2}}"),
            (std::vector<std::string>{"stop all", "play failed"}));
  std::string text;
  // A music command with no parts is valid: it stops nothing, starts nothing and describes itself
  // with an empty text.
  EXPECT_EQ(Music("{music}"), std::vector<std::string>{});
  runner_.Command("{music}").GetDescription(text);
  EXPECT_EQ(text, "");
  // Music switched off: nothing stops, and the start is refused.
  Core::FindVariable("s_mediaDisabled")->SetInt(1);
  EXPECT_EQ(Music("{music {stop_all} {start \"/music/theme\"}}"), (std::vector<std::string>{"play failed"}));
}

// The sound manager on the deterministic back end, with one sound in memory
// and a waypoint raised above the ground.
class SoundCommand : public ReinforcementCommands {
 protected:
  void SetUp() override {
    // The order matters: the repository is emptied before the two files go in, and the output, the
    // options and the variable are set before Init starts the manager.
    ReinforcementCommands::SetUp();
    MissionTests::LoadHelperBlock(R"({waypoints {"w1" {position 40 50 0} {offsetz 6}}})");
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
    IoTests::PutMemoryFile("resource/sound/fx/bang.wav", DeviceTests::MakeSineWav(22050, 22050));
    Platform::Sound::UseDeterministicOutput();
    // The binding captures this fixture, so TearDown has to unbind it before the fixture is
    // destroyed.
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Core::GetQuantControl().ResetTime();
    Device::Sound::Manager().Init();
  }
  void TearDown() override {
    // The manager shuts down first, while the options and the files it was started with are still
    // there.
    Device::Sound::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
    Helper::eWaypoints::Instance().Clear();
    ReinforcementCommands::TearDown();
  }
  // Runs the command; the one voice it asked for, or null.
  const Device::Sound::eVoice* Played(const std::string& text) {
    // Handles of the voices already in use. Earlier cases may have left voices playing, and those
    // must not be taken for the new one.
    std::set<int32_t> before;
    for (const Device::Sound::eVoice& voice : Device::Sound::Manager().Voices()) {
      if (voice.state & Device::Sound::eVoice::kAllocated) before.insert(voice.handle);
    }
    Run(text);
    const Device::Sound::eVoice* played = nullptr;
    for (const Device::Sound::eVoice& voice : Device::Sound::Manager().Voices()) {
      // A voice is new if it is allocated and its handle was not in the set. Handles are compared,
      // not addresses, so a reused slot counts once it has a new handle.
      if (!(voice.state & Device::Sound::eVoice::kAllocated) || before.count(voice.handle) != 0) continue;
      EXPECT_EQ(played, nullptr) << "one voice per sound: " << text;
      played = &voice;
    }
    // The pointer leads into the manager's own voices, so callers read it before they run another
    // command.
    return played;
  }

  DeviceTests::eSoundOptions options_;
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  CoreTests::eQuantControlState time_;
};

TEST_F(SoundCommand, ASoundPlaysAtItsWaypointRaisedByItsOffsetOrElseAtTheListener) {
  const struct {
    const char* command;
    bool atListener;  // a voice without a place of its own, started at once
    // Waypoint w1 stands at 40 50 0 with offsetz 6, so the voice belongs at 40, 50, 0 + 6 = 6. An
    // unknown waypoint is treated like a missing one.
    Vec3 at;
  } cases[] = {
      {R"({sound {name "fx/bang"} {waypoint "w1"}})", false, Vec3(40.0f, 50.0f, 6.0f)},
      {R"({sound {name "fx/bang"} {waypoint "nosuch"}})", true, Vec3()},
      {R"({sound {name "fx/bang"}})", true, Vec3()},
  };
  for (const auto& c : cases) {
    const Device::Sound::eVoice* voice = Played(c.command);
    // The checks below read through these pointers, so a null ends the test here.
    ASSERT_NE(voice, nullptr) << c.command;
    ASSERT_NE(voice->entry, nullptr) << c.command;
    // The entry goes by the last part of the name, without the folder "fx".
    EXPECT_EQ(voice->entry->name, "bang") << c.command;
    EXPECT_EQ(voice->IsTwoD(), c.atListener) << c.command;
    // No quant runs between the command and this check, so a voice at a waypoint is still waiting
    // to start here.
    EXPECT_EQ(voice->IsStarted(), c.atListener) << c.command;
    EXPECT_EQ(voice->GetStoredPosition().x, c.at.x) << c.command;
    EXPECT_EQ(voice->GetStoredPosition().y, c.at.y) << c.command;
    EXPECT_EQ(voice->GetStoredPosition().z, c.at.z) << c.command;
  }
  // Nothing named: nothing plays.
  EXPECT_EQ(Played(R"({sound {waypoint "w1"}})"), nullptr);
}

TEST_F(ReinforcementCommands, TwentyUnitsAssignedInOneQuantFillSquadsOfEightEightAndFour) {
  Scene::SetCurrentPlayer(Scene::ePlayerId(2));
  std::string mids;
  for (uint16_t mid = 1; mid <= 20; ++mid) {
    // Each unit starts with player 1 and the "recruit" tag, so that the change to player 2 and the
    // loss of the tag can be seen afterwards.
    eFakeActor* unit = Soldier(mid);
    unit->player = 1;
    unit->maskPlayer = 1;
    unit->tagged.Set(Actor::eAbles::Register(eTag("recruit")));
    // Each number brings its own leading space, so the list can follow the word "mids" directly.
    mids += " " + std::to_string(mid);
  }
  // The time ends up in the squad names, so it is fixed before the command runs.
  Core::GetQuantControl().SetTime(1500);
  CoreTests::eConsoleLines debugs({"con_debugs"});
  Run("{autoassign {selector {mids" + mids + "}} {nearest}}");
  ASSERT_EQ(squads_.size(), 3u);
  // A name is the player, a letter counting the squads and the time: 2, a and 1500 give "2a1500".
  const char* names[] = {"2a1500", "2b1500", "2c1500"};
  const size_t sizes[] = {8, 8, 4};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(squads_[k]->name, eTag(names[k]));
    ASSERT_EQ(squads_[k]->members.size(), sizes[k]);
    EXPECT_EQ(squads_[k]->commander, squads_[k]->members.front());
    // Squads fill in the order of the selector, so their first members are 1, 9 and 17.
    EXPECT_EQ(Fake(squads_[k]->members.front()).record.id, 1 + 8 * k);
  }
  for (uint16_t mid = 1; mid <= 20; ++mid) {
    // Eight units to a squad: unit 9 is member 0 of squad 1, and unit 20 is member 19 % 8 = 3 of
    // squad 19 / 8 = 2.
    const eFakeActor& unit = Fake(squads_[(mid - 1) / 8]->members[(mid - 1) % 8]);
    EXPECT_EQ(unit.record.id, mid);
    EXPECT_EQ(unit.player, 2);
    EXPECT_EQ(unit.maskPlayer, 2);
    EXPECT_EQ(unit.brain.moveMode, 1);
    EXPECT_FALSE(unit.tagged.Test(Actor::eAbles::Register(eTag("recruit"))));
  }
  EXPECT_EQ(debugs.Count(".nearest"), 20u);
  // The joining lines agree with the size of the last squad, 20 - 16 = 4.
  EXPECT_EQ(debugs.Count("is joined to 2c1500 squad"), 4u);
}

TEST_F(ReinforcementCommands, AnInoperableUnitOnlyChangesItsPlayer) {
  Scene::SetCurrentPlayer(Scene::ePlayerId(2));
  eFakeActor* unit = Soldier(1);
  // The only difference that matters from the units above: it still changes sides, but joins no
  // squad and its move mode is not set to 1.
  unit->operable = false;
  CoreTests::eConsoleLines debugs({"con_debugs"});
  Run("{autoassign {selector {mids 1}}}");
  EXPECT_EQ(unit->player, 2);
  EXPECT_TRUE(squads_.empty());
  EXPECT_EQ(unit->brain.moveMode, -1);
  EXPECT_EQ(debugs.Count(">autoassign"), 1u);
  EXPECT_EQ(debugs.Count("is joined to"), 0u);
}

TEST_F(ReinforcementCommands, ExtraSpawnAnnouncesEachUnitAndATeamEventDoesNothing) {
  eFakeActor* first = Soldier(1);
  eFakeActor* second = Soldier(2);
  CommandTests::eSentEvents events({Helper::eCmd_extraspawn::kEventExtraSpawn});
  // The selector names unit 2 first, and the events must follow that order, not the order in which
  // the units were made.
  Run("{extraspawn {selector {mids 2 1}}}");
  ASSERT_EQ(events.sent.size(), 2u);
  EXPECT_EQ(events.sent[0].param, 0);
  // The event carries the actor's address as an integer.
  EXPECT_EQ(events.sent[0].data, reinterpret_cast<intptr_t>(second->AsActor()));
  EXPECT_EQ(events.sent[1].data, reinterpret_cast<intptr_t>(first->AsActor()));
  // The command is made before the journal is hooked, so the journal holds just what Process does.
  Helper::eRegisteredCommand& team = runner_.Command("{mp_event {event \"go\"} {team \"red\"}}");
  std::vector<std::string> journal;
  Core::SetJournal([&journal](const std::string& entry) { journal.push_back(entry); });
  team.Process({});
  Core::SetJournal({});
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(calls_.empty());
}

}  // namespace reinforcement_commands_tests
