// The routines and parameter kinds several commands share: an entity made
// inactive, the voice that a second line cuts, and the keys of mission texts
// as the editor shows and stores them.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/quant_control.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/sound/sound_voice.h"
#include "device/tests/sound_test_support.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "mission/commands/scenario_commands.h"
#include "mission/commands/shared_routines.h"
#include "mission/tests/mission_actor_fixture.h"
#include "platform/sound/sound_library.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace SharedRoutinesTests {

// These tests call the shared code and read back the state it leaves: an entity's hidden bit and
// tags, the voices of the sound manager, and the title of a timer command. The sound and text
// fixtures put their files into the global repository first and only then start the code that
// needs them. Their teardown clears the repository and the other globals they bind, so that one
// test leaves nothing behind for the next. The sound test follows one remembered voice handle, and
// the text test goes through the parameter access by path.
class SetEntityInactive : public MissionTests::eMissionWorld {};

TEST_F(SetEntityInactive, TheHiddenBitAndTheHiddenTagGoTogether) {
  eGameEntity* entity = Thing(0.0f, 0.0f);
  eTags tags;
  tags.AddName("guard");
  entity->SetTags(tags);
  Helper::SetEntityInactive(entity, true);
  EXPECT_TRUE(entity->HasState(eEntity::StateHidden));
  EXPECT_EQ(entity->GetTags().ToString(' '), "guard hidden");
  // Hiding twice must not add the tag twice: the text stays "guard hidden".
  Helper::SetEntityInactive(entity, true);
  EXPECT_EQ(entity->GetTags().ToString(' '), "guard hidden");
  Helper::SetEntityInactive(entity, false);
  EXPECT_FALSE(entity->HasState(eEntity::StateHidden));
  EXPECT_EQ(entity->GetTags().ToString(' '), "guard");
  // Nothing is expected after this call; it only has to return when there is no entity.
  Helper::SetEntityInactive(nullptr, true);
}

// The sound manager on the deterministic back end with the sounds in
// memory.
class ExclusiveSound : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
    IoTests::PutMemoryFile("resource/sound/voice/a.wav", DeviceTests::MakeSineWav(22050, 22050));
    IoTests::PutMemoryFile("resource/sound/voice/b.wav", DeviceTests::MakeSineWav(22050, 22050));
    Platform::Sound::UseDeterministicOutput();
    // The binding hands out a member of this fixture, so TearDown has to unbind it before the
    // fixture is destroyed.
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    // The test later uses this same call as a game start: it resets the remembered handle to -1,
    // so no voice of an earlier test is left to be cut.
    Core::GetQuantControl().ResetTime();
  }
  void TearDown() override {
    // The manager goes down first, while the options and the files still exist.
    Device::Sound::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
  }
  // A handle whose voice is gone counts as not playing, so a stopped voice and a removed one look
  // the same here.
  static bool Playing(int32_t handle) {
    const Device::Sound::eVoice* voice = Device::Sound::Manager().FindVoice(handle);
    return voice != nullptr && voice->IsPlaying();
  }
  static std::string Entry(int32_t handle) {
    const Device::Sound::eVoice* voice = Device::Sound::Manager().FindVoice(handle);
    return voice && voice->entry ? voice->entry->name : "<none>";
  }
  DeviceTests::eSoundOptions options_;
  // Built with the fixture, before SetUp writes 0, so it sees the earlier value of the variable.
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  CoreTests::eQuantControlState time_;
};

TEST_F(ExclusiveSound, ASecondVoiceStopsTheFirstButNotAcrossAGameStart) {
  Device::Sound::Manager().Init();
  // The backslash and the capitals must still find "voice/a.wav"; the entry is then named "a",
  // without folder or extension.
  ASSERT_TRUE(Helper::PlayExclusiveSound("Voice\\A"));
  const int32_t first = Helper::GetExclusiveSoundHandle();
  EXPECT_TRUE(Playing(first));
  EXPECT_EQ(Entry(first), "a");
  ASSERT_TRUE(Helper::PlayExclusiveSound("voice/b"));
  const int32_t second = Helper::GetExclusiveSoundHandle();
  EXPECT_FALSE(Playing(first));
  EXPECT_TRUE(Playing(second));
  // A game start forgets the voice without stopping it.
  Core::GetQuantControl().ResetTime();
  EXPECT_EQ(Helper::GetExclusiveSoundHandle(), -1);
  // With the handle at -1 there is nothing to cut, so the second voice plays on beside this new
  // one.
  ASSERT_TRUE(Helper::PlayExclusiveSound("voice/a"));
  EXPECT_TRUE(Playing(second));
  EXPECT_FALSE(Helper::PlayExclusiveSound("voice/none"));
  // The voice started just before is no longer remembered either: a failed call leaves -1, not the
  // previous handle.
  EXPECT_EQ(Helper::GetExclusiveSoundHandle(), -1);
}

// A mission text key in the mission "m1" being edited.
class LocalStrings : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    // The file's path below the text folder and the tag together make the key "mission/m1/intro".
    IoTests::PutMemoryFile("resource/interface/text/mission/m1.lng", R"({tags {"intro" "Hello"}})");
    Core::LoadTexts();
    Scene::CreateManager("default", true);
    Scene::eLevelLocation location;
    // This location is what makes "$/" stand for "mission/m1/" in the test.
    location.Parse("test:m1");
    Scene::SetLevelLocation(location);
  }
  void TearDown() override {
    Scene::SetManager(nullptr);
    Core::ResetTextsForTests();
    IO::Repository::Clear();
  }
  // Goes through DDA::Set because a plain assignment to the title would skip the expansion of
  // "$/". A failed ASSERT_TRUE leaves only this helper, and the test goes on.
  static void SetTitle(Helper::eCmd_timer& timer, const char* text) {
    DDA::eValue value;
    value.PackStr(text, &typeid(std::string));
    ASSERT_TRUE(DDA::Set(timer, DDA::ePath("title"), value, &typeid(std::string)));
  }
  static std::string Shown(Helper::eCmd_timer& timer) {
    DDA::eValue value;
    EXPECT_TRUE(DDA::Get(timer, DDA::ePath("title"), value, &typeid(std::string)));
    return value.UnpackStr(&typeid(std::string));
  }
};

TEST_F(LocalStrings, AKeyOfTheMissionIsShownShortAndStoredWhole) {
  ASSERT_NE(Core::FindText("mission/m1/intro"), nullptr);
  CoreTests::eWarnings warnings;
  Helper::eCmd_timer timer;
  SetTitle(timer, "$/intro");
  EXPECT_EQ(timer.title, "mission/m1/intro");
  EXPECT_EQ(Shown(timer), "$/intro");
  EXPECT_TRUE(warnings.Lines().empty());

  // A key with no text is warned about and kept.
  SetTitle(timer, "$/outro");
  EXPECT_EQ(timer.title, "mission/m1/outro");
  EXPECT_EQ(warnings.Count("Local string not found - \"mission/m1/outro\""), 1u);
  // Another mission's key is shown whole; the file holds the key as it is.
  SetTitle(timer, "mission/m2/intro");
  EXPECT_EQ(Shown(timer), "mission/m2/intro");
  // Assigned directly, the key is already whole, and DDA::Pack writes it so, although reading the
  // parameter through Shown would shorten it to "$/intro".
  timer.title = "mission/m1/intro";
  EXPECT_EQ(IoTests::Written([&timer](eSDLWriter& writer) { DDA::Pack(timer, writer); }),
            "\r\n{title \"mission/m1/intro\"}\r\n");
}

}  // namespace SharedRoutinesTests
