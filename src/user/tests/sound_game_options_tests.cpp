// The sound, game and multiplayer groups: their validation, the sound
// restart that waits for the audio page, the volumes set at once, the
// vehicle aiming listed with auto-aiming only, the cleaning of player
// names, and the mods' entries kept as the mod code wrote them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/parameter_accessor.h"
#include "dda/request.h"
#include "dda/server.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "startup/mod.h"
#include "testsupport/io/text_data.h"
#include "user/options.h"
#include "user/pending_flags.h"
#include "user/profiles.h"
#include "user/tests/profile_fixture.h"

namespace SoundGameOptionsTests {

using namespace UserTests;

// Asks the server for its listing and looks for the path in it, so a property hidden in the
// server's present state gives false just as an unknown one does.
bool Listed(DDA::eServer& server, const std::string& path) {
  DDA::eListing listing;
  {
    // DDA_Handle takes no argument and works on the request open at that moment, so the request
    // has to be filled in before the call. The inner block closes it before the listing is read.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    server.DDA_Handle();
  }
  for (const DDA::eListEntry& entry : listing) {
    if (entry.path.ToString() == path) return true;
  }
  return false;
}

// The sound and media managers are shared by the whole process, so their volumes are saved before
// each test and put back after it. Otherwise one test's volumes would reach the next.
class SoundGameOptions : public eProfileTest {
 protected:
  void SetUp() override {
    eProfileTest::SetUp();
    // Stored in index order, since TearDown takes the values back by the same index.
    for (int32_t group = 0; group < 5; ++group) savedGroups_.push_back(Device::Sound::Manager().GroupVolume(group));
    for (int32_t channel = 0; channel < Device::Media::kChannelCount; ++channel) {
      savedChannels_.push_back(Device::Media::Manager().ChannelVolume(channel));
    }
  }
  void TearDown() override {
    for (int32_t group = 0; group < 5; ++group) Device::Sound::Manager().SetGroupVolume(group, savedGroups_[group]);
    for (int32_t channel = 0; channel < Device::Media::kChannelCount; ++channel) {
      Device::Media::Manager().SetChannelVolume(channel, savedChannels_[channel]);
    }
    eProfileTest::TearDown();
  }

  // Options of the test's own, apart from those User::GetOptions gives, so a test can switch their
  // active state freely.
  User::eOptions options_;
  std::vector<float> savedGroups_;
  std::vector<float> savedChannels_;
};

// Most values out of range go to a fixed value and not to the nearest limit: effects of 120 and a
// narrator of -1 both become 50, and a scroll speed of 0.5 becomes 0.165 while 0.2 is kept.
TEST_F(SoundGameOptions, ValidationPutsWhatAFileHoldsBackIntoRange) {
  struct eCase {
    const char* text;
    // A plain function pointer; the lambdas in the table capture nothing and so convert to it.
    bool (*holds)(const User::eOptions& options);
  } const cases[] = {
      {"{sound {rate 48000}}", [](const User::eOptions& o) { return o.sound.rate == User::SoundRate44kHz; }},
      {"{sound {rate \"22_khz\"}}", [](const User::eOptions& o) { return o.sound.rate == User::SoundRate22kHz; }},
      {"{sound {buffers 64}}", [](const User::eOptions& o) { return o.sound.buffers == User::SoundBuffers16; }},
      {"{sound {volume {effects 120}}}", [](const User::eOptions& o) { return o.sound.effects == 50.0f; }},
      {"{sound {volume {narrator -1}}}", [](const User::eOptions& o) { return o.sound.narrator == 50.0f; }},
      {"{sound {speaker_config \"HEADPHONES\"}}",
       [](const User::eOptions& o) { return o.sound.speakerConfig == "headphones"; }},
      {"{sound {speaker_config nothing_known}}",
       [](const User::eOptions& o) { return o.sound.speakerConfig == "use_system_settings"; }},
      {"{game {camera_scroll_speed 0.5}}", [](const User::eOptions& o) { return o.game.cameraScrollSpeed == 0.165f; }},
      {"{game {camera_scroll_speed 0.2}}", [](const User::eOptions& o) { return o.game.cameraScrollSpeed == 0.2f; }},
  };
  for (const eCase& c : cases) {
    // Fresh options for each case, so that only this text and the validation shape the values
    // checked.
    User::eOptions options;
    IoTests::eTextReader reader(c.text);
    DDA::Unpack(options, *reader);
    // Unpack stores what the text holds; bringing it into range is a separate step and has to
    // follow it.
    options.Validate();
    EXPECT_TRUE(c.holds(options)) << c.text;
  }
}

TEST_F(SoundGameOptions, ANewSoundDeviceWaitsForTheAudioPage) {
  options_.SetActive(true);
  // No sound device is open during the test, so a driver appearing later could only come from a
  // restart.
  ASSERT_EQ(Device::Sound::GetDriver(), nullptr);
  // Setting the text it already holds is no change and must ask for no restart.
  DDA::eParameter<std::string>(&options_, "sound/speaker_config").Set("use_system_settings");
  EXPECT_FALSE(User::TakeSoundRestart()) << "the text it holds";
  DDA::eParameter<std::string>(&options_, "sound/speaker_config").Set("headphones");
  EXPECT_EQ(Device::Sound::GetDriver(), nullptr) << "nothing restarts by itself";
  EXPECT_TRUE(User::TakeSoundRestart());
  // Taking the flag also clears it, so each later check speaks only for the change just before it.
  EXPECT_FALSE(User::TakeSoundRestart()) << "taken once";
  SetPosition<User::eSoundRate>(options_, "sound/rate", 1);
  EXPECT_EQ(options_.sound.rate, User::SoundRate22kHz);
  EXPECT_TRUE(User::TakeSoundRestart());
  // Position 1 is the value already held, so this set counts as no change.
  SetPosition<User::eSoundBuffers>(options_, "sound/buffers", 1);
  EXPECT_FALSE(User::TakeSoundRestart()) << "16 buffers already";
}

// The narrator is heard through a sound group and a media channel, 2 and 1, so it has to move
// both; each other path moves one.
TEST_F(SoundGameOptions, AVolumeOfTheActiveGroupIsSetAtOnce) {
  struct eCase {
    const char* path;
    int32_t group;    // -1: none
    int32_t channel;  // -1: none
  } const cases[] = {
      {"sound/volume/effects", 0, -1},    {"sound/volume/emotions", 1, -1}, {"sound/volume/environment", 3, -1},
      {"sound/volume/interface", -1, 2},  {"sound/volume/game_music", -1, 0},
      {"sound/volume/narrator", 2, 1},
  };
  // The inactive pass comes first: the options have to store the value while no manager's volume
  // moves.
  for (const bool active : {false, true}) {
    options_.SetActive(active);
    for (const eCase& c : cases) {
      // All volumes start at 0.5 for every path, so each one that differs afterwards was moved by
      // this path alone.
      for (int32_t group = 0; group < 5; ++group) Device::Sound::Manager().SetGroupVolume(group, 0.5f);
      for (int32_t channel = 0; channel < Device::Media::kChannelCount; ++channel) {
        Device::Media::Manager().SetChannelVolume(channel, 0.5f);
      }
      DDA::eParameter<float>(&options_, c.path).Set(80.0f);
      EXPECT_FLOAT_EQ(DDA::eParameter<float>(&options_, c.path).Get(), 80.0f) << c.path;
      for (int32_t group = 0; group < 5; ++group) {
        // Options count from 0 to 100 and the managers from 0 to 1, so 80 arrives as 0.8. The
        // groups that do not belong to the path are checked too and must stay at 0.5.
        EXPECT_FLOAT_EQ(Device::Sound::Manager().GroupVolume(group), active && group == c.group ? 0.8f : 0.5f)
            << c.path << " group " << group << (active ? " active" : " inactive");
      }
      for (int32_t channel = 0; channel < Device::Media::kChannelCount; ++channel) {
        EXPECT_FLOAT_EQ(Device::Media::Manager().ChannelVolume(channel),
                        active && channel == c.channel ? 0.8f : 0.5f)
            << c.path << " channel " << channel << (active ? " active" : " inactive");
      }
      // Both passes share the same options. Put back to 50, the value differs again when the
      // active pass sets 80.
      DDA::eParameter<float>(&options_, c.path).Set(50.0f);
    }
  }
}

// Hiding the property must not reset it: it is set while listed, hidden by turning auto-aiming
// off, and still true once auto-aiming is on again.
TEST_F(SoundGameOptions, VehicleAimingIsListedOnlyWithAutoAimingAndKeepsItsValue) {
  EXPECT_FALSE(Listed(options_, "game/aiming/auto_aim_vehicle"));
  DDA::eParameter<bool>(&options_, "game/aiming/auto_aiming").Set(true);
  EXPECT_TRUE(Listed(options_, "game/aiming/auto_aim_vehicle"));
  DDA::eParameter<bool>(&options_, "game/aiming/auto_aim_vehicle").Set(true);
  DDA::eParameter<bool>(&options_, "game/aiming/auto_aiming").Set(false);
  EXPECT_FALSE(Listed(options_, "game/aiming/auto_aim_vehicle"));
  DDA::eParameter<bool>(&options_, "game/aiming/auto_aiming").Set(true);
  EXPECT_TRUE(DDA::eParameter<bool>(&options_, "game/aiming/auto_aim_vehicle").Get());
}

TEST_F(SoundGameOptions, APlayerNameIsCleanedAlikeOnEveryMachine) {
  struct eCase {
    // Where a hexadecimal escape is followed by a digit, the literal is split in two; written
    // together, the escape would take in the digit as well.
    std::string text;
    std::string cleaned;
    // Validity and change are independent: "A" is refused though nothing in it changed, while "
    // Al\tex!" is accepted after losing its leading blanks and having the tab turned into a blank.
    bool valid;
    bool changed;
  } const cases[] = {
      {"  Al\tex!", "Al ex!", true, true},
      {"A", "A", false, false},
      {"!!", "!!", false, false},
      {"<>", "", false, true},
      {"\xE9" "1x", "1x", true, true},  // a byte above 127 is no letter here
      {"Al\t", "Al ", true, true},       // a trailing run leaves one blank
      {"`!@#$%^&*()[]{}_+|~\\\"':;?.=-a", "`!@#$%^&*()[]{}_+|~\\\"':;?.=-a", true, false},
      {"a,b/c<d>e", "abcde", true, true},
  };
  for (const eCase& c : cases) {
    // CleanName rewrites its argument in place, so it works on a copy and the case keeps the
    // original for the messages.
    std::string text = c.text;
    bool changed = false;
    EXPECT_EQ(User::CleanName(text, &changed), c.valid) << c.text;
    EXPECT_EQ(text, c.cleaned) << c.text;
    EXPECT_EQ(changed, c.changed) << c.text;
  }
}

TEST_F(SoundGameOptions, NetworkNamesFallBackToTheUsersAndAreCutTo16) {
  WriteUserProfile("bob", "Bob");
  // The fallback names are built from the current user, so the profile has to be loaded before any
  // Validate: "Bob" gives the user name "Bob" and the host name "BobHost".
  WriteLastUser("Bob");
  User::Init();
  struct eCase {
    const char* userName;
    const char* hostName;
    const char* validUser;
    const char* validHost;
  } const cases[] = {
      {"abcdefghijklmnopqrst", "", "abcdefghijklmnop", "BobHost"},
      {"<>", "!!", "Bob", "BobHost"},
      {"Al\tex", "Hoster", "Al ex", "Hoster"},
  };
  for (const eCase& c : cases) {
    User::eMultiplayer multiplayer;
    multiplayer.userName = c.userName;
    multiplayer.hostName = c.hostName;
    // A long name is cut and not replaced: the twenty letters a to t become the sixteen a to p. A
    // name with nothing usable, such as "<>", gives way to the fallback.
    multiplayer.Validate();
    EXPECT_EQ(multiplayer.userName, c.validUser) << c.userName;
    EXPECT_EQ(multiplayer.hostName, c.validHost) << c.hostName;
  }
}

TEST_F(SoundGameOptions, TheModsEntriesAreKeptAsTheModCodeWroteThem) {
  User::Init();
  Mod::SaveOptions({Mod::ParseEntry("base:2"), Mod::ParseEntry("extra:0")});
  // Read straight after SaveOptions, with no call to save in between, so that call itself has to
  // write the file. The entries stand there as quoted texts in the order given.
  EXPECT_NE(TestSupport::ReadFile(ProfileFile("player", "options.set")).find("{mods\r\n\t\t\"base:2\"\r\n\t\t\"extra:0\""),
            std::string::npos);
  // Selecting the user again loads the file, so the entries read next have made the whole way
  // through it.
  User::Select("Player");
  EXPECT_EQ(Mod::ReadOptions(), (std::vector<std::string>{"base:2", "extra:0"}));
}

}  // namespace SoundGameOptionsTests
