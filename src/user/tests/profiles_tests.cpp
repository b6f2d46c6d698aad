// The profiles as the start-up meets them: the first start on an empty
// documents folder, the list of profiles, the layering of each profile's
// files over the default's, "-reset_options", the names refused before any
// path is built, the mission results, the key bindings and the files
// written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "dda/parameter_accessor.h"
#include "device/key_code.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/temp_folder.h"
#include "user/game_progress.h"
#include "user/keys.h"
#include "user/options.h"
#include "user/profile_names.h"
#include "user/profiles.h"
#include "user/settings.h"
#include "user/tests/profile_fixture.h"

namespace ProfilesTests {

using namespace UserTests;

// The message of the recoverable error the action raises; empty when it
// raises none.
template <class Action>
std::string RecoverableError(Action&& action) {
  // The quiet scope ends as the exception leaves the block, so the handler already runs outside
  // it. An error of another type than eCustom is not caught here and reaches the test itself.
  try {
    const Error::eQuietScope quiet;
    action();
  } catch (const Error::eCustom& error) {
    // The error was expected, so it is cleared here and the next action of the same test starts
    // without it.
    Error::Clear();
    return error.message;
  }
  // Callers compare with a message that is not empty, so an action that raises nothing fails their
  // check too.
  return std::string();
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Profiles : public eProfileTest {};

// The files of the first start are checked one by one, then the whole tree is compared around a
// second start, which has to find the user and leave the documents folder as it was.
TEST_F(Profiles, AFirstStartCreatesTheDefaultUserFromDefaultAndASecondFindsHim) {
  User::Init();
  // The file is compared byte for byte: the name stands in quotes, keeps its capital and ends in
  // CR LF. The folder checked below is the lower-case "player".
  EXPECT_EQ(TestSupport::ReadFile(ProfilesFolder() + "lastuser"), "\"Player\"\r\n");
  for (const char* file : {"options.set", "keys.set", "settings.set", "game_progress.set"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(ProfileFile("player", file))) << file;
  }
  EXPECT_TRUE(std::filesystem::is_directory(ProfileFile("player", "save")));
  // An assertion and not an expectation, because the next line would go through a null pointer.
  ASSERT_NE(User::GetCurrentProfile(), nullptr);
  EXPECT_EQ(User::GetCurrentProfile()->GetName(), "Player");
  EXPECT_EQ(User::GetCurrentName(), "Player");
  EXPECT_EQ(User::GetSettings()->name, "Player");
  // The new profile holds the default's values.
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.3f);

  // Taken before Shutdown, so a file added or removed by the shutdown shows up in the comparison
  // as well as one changed by the second start. The set holds paths and no contents.
  const std::set<std::string> before = TreeOf(DocumentsFolder());
  User::Shutdown();
  // The mounts are dropped and made again, so the second Init works from a repository set up anew
  // and not from what the first one left there.
  IO::Repository::Clear();
  IO::Repository::Mount(std::string(KESTRAND_TEST_DATA) + "/profiles/", "resource/interface/profiles/");
  User::Init();
  EXPECT_EQ(TreeOf(DocumentsFolder()), before);
  ASSERT_NE(User::GetCurrentProfile(), nullptr);
  EXPECT_EQ(User::GetCurrentProfile()->GetName(), "Player");
  EXPECT_EQ(User::GetProfiles().size(), 3u);  // default, safe and Player
}

// Each round has to be a first start of its own, so its end undoes all it made: the user state,
// the text, the folder and the mounts.
TEST_F(Profiles, TheLocalisedDefaultUserNameNamesTheFirstUser) {
  struct eCase {
    const char* text;  // null: no such text
    const char* user;
  } const cases[] = {
      {"Commander", "Commander"},
      {nullptr, "Player"},
      {"../up", "Player"},  // no name for a folder
  };
  for (const eCase& c : cases) {
    // With a null text nothing is set, and the user has to get the built-in name "Player".
    if (c.text) Core::SetText("createuser/default_user_name", c.text);
    User::Init();
    EXPECT_EQ(User::GetCurrentName(), c.user) << (c.text ? c.text : "no text");
    User::Shutdown();
    (void)Core::EraseText("createuser/default_user_name");
    // Were the folder left, the next Init would find the user of this round as its last user, and
    // the case without a text would give "Commander" and not "Player".
    TestSupport::RemoveTree(ProfilesFolder());
    IO::Repository::Clear();
    IO::Repository::Mount(std::string(KESTRAND_TEST_DATA) + "/profiles/", "resource/interface/profiles/");
  }
}

// A profile is listed under the name in its settings only if that equals the folder name apart
// from case: "Bob" for "bob" is taken, "Jack2" for "jack" is not and the folder name stands. An
// empty name gives the folder name too.
TEST_F(Profiles, TheListIsInByteOrderAndFindIgnoresCase) {
  struct eCase {
    const char* folder;
    const char* settingsName;  // empty: none
    bool keys;
    const char* listed;  // null: no profile
  } const cases[] = {
      {"bob", "Bob", true, "Bob"},        {"alice", "", true, "alice"},    {"john", "John", true, "John"},
      {"jack", "Jack2", true, "jack"},  // more than the case differs
      {"nokeys", "", false, nullptr},   // no keys.set: no profile
  };
  for (const eCase& c : cases) {
    WriteUserProfile(c.folder, c.settingsName);
    // The profile is written whole first and then loses its keys, so the missing keys.set is what
    // sets this case apart.
    if (!c.keys) std::filesystem::remove(ProfileFile(c.folder, "keys.set"));
  }
  WriteLastUser("alice");
  User::Init();
  std::vector<std::string> names;
  for (const User::eProfile* profile : User::GetProfiles()) names.push_back(profile->GetName());
  // Byte order puts capitals before small letters: B is 0x42, J is 0x4A and a is 0x61, so "John"
  // comes before "alice". The two built-in profiles are sorted in among the user's.
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "John", "alice", "default", "jack", "safe"}));
  for (const eCase& c : cases) {
    // The lookup uses the folder name, yet the profile found answers with its listed name: "bob"
    // finds "Bob".
    const User::eProfile* found = User::Find(c.folder);
    if (!c.listed) {
      EXPECT_EQ(found, nullptr) << c.folder;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.folder;
    EXPECT_EQ(found->GetName(), c.listed);
  }
  ASSERT_NE(User::Find("ALICE"), nullptr);
  EXPECT_EQ(User::Find("ALICE")->GetName(), "alice");
}

// Two folders deep, the files must appear as if "nested" lay directly under the profiles; the
// folder "extra" between must not become a profile.
TEST_F(Profiles, ABuiltInFileNestedDeeperBelongsToItsImmediateFolder) {
  TestSupport::eTempFolder builtIn;
  builtIn.Write("extra/nested/keys.set", "{keys\n}\n");
  builtIn.Write("extra/nested/settings.set", "{settings\n}\n");
  // Added to the mounts the fixture made, so the default profile that Init needs is still there.
  IO::Repository::Mount(builtIn.Path() + "/", "resource/interface/profiles/");
  User::Init();
  EXPECT_TRUE(IO::Repository::Exists(eResourceName("@/profiles/nested/keys.set")));
  EXPECT_FALSE(IO::Repository::Exists(eResourceName("@/profiles/extra/keys.set")));
  EXPECT_NE(User::Find("nested"), nullptr);
  EXPECT_EQ(User::Find("extra"), nullptr);
}

// Three profiles are selected in turn, each leaving out something the one before it had set, so a
// value carried over from the last profile would be seen.
TEST_F(Profiles, AProfileFileIsReadOverTheDefaultsNotOverTheLastProfile) {
  // "bob" sets gamma 1.8; "carl" leaves gamma out; "dora" has no options.
  WriteUserProfile("bob", "");
  WriteProfileFile("bob", "options.set", "{options\n\t{video\n\t\t{gamma 1.8}\n\t}\n}\n");
  WriteUserProfile("carl", "");
  WriteProfileFile("carl", "options.set", "{options\n\t{video\n\t\t{brightness 2}\n\t}\n}\n");
  WriteUserProfile("dora", "");
  // "bob" has to be loaded first: his 1.8 differs from the default's 1.3, which lets the next step
  // tell the two sources apart.
  WriteLastUser("bob");
  User::Init();
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.8f);

  User::Select("carl");
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.3f) << "the default's, not bob's";
  EXPECT_FLOAT_EQ(User::GetOptions()->video.brightness, 2.0f);

  // Without an options file the group still has to be reset: the brightness goes from carl's 2
  // back to 1.
  User::Select("dora");
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.3f);
  EXPECT_FLOAT_EQ(User::GetOptions()->video.brightness, 1.0f);
  EXPECT_EQ(User::GetOptions()->sound.rate, User::SoundRate22kHz);
}

// The file's gamma of 1.5 differs from the default's 1.3, so the load does change the value and
// still must not call the renderer.
TEST_F(Profiles, LoadingAppliesNothingAndAnEditOfTheActiveGroupApplies) {
  WriteUserProfile("bob", "");
  WriteProfileFile("bob", "options.set", "{options\n\t{video\n\t\t{gamma 1.5}\n\t}\n}\n");
  WriteLastUser("bob");
  User::Init();
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.5f);
  EXPECT_TRUE(devices_.applied.empty()) << "loading made " << devices_.applied.size() << " renderer calls";
  ASSERT_TRUE(User::GetOptions()->video.IsActive());

  // Set through the accessor and not assigned to the field, because the set handler makes the
  // renderer call; a plain assignment would only store the number.
  DDA::eParameter<float>(User::GetOptions(), "video/gamma").Set(1.7f);
  EXPECT_EQ(devices_.applied, std::vector<User::eVideoApply>{User::eVideoApply::Gamma});
}

// The gamma tells the three possible sources apart: 1.8 is bob's, 1.3 the default's and 1.1 the
// safe profile's.
TEST_F(Profiles, ResetOptionsWritesTheSafeProfileOverTheLastUsersFiles) {
  WriteUserProfile("bob", "");
  WriteProfileFile("bob", "options.set", "{options\n\t{video\n\t\t{gamma 1.8}\n\t}\n}\n");
  WriteProfileFile("bob", "game_progress.set", "{game_progress\n\t{training_level 7}\n}\n");
  WriteLastUser("bob");
  // The switch is read from the registry during Init, so the key has to exist before that call. It
  // needs no value; its presence is enough.
  eRegistry::eKey("cmdline/reset_options").GetOrCreateNode();
  User::Init();
  const User::eOptions& options = *User::GetOptions();
  EXPECT_FLOAT_EQ(options.video.gamma, 1.1f);
  EXPECT_EQ(options.video.shadow, User::ShadowNone);
  EXPECT_FALSE(options.game.subtitles);
  EXPECT_FLOAT_EQ(options.sound.effects, 20.0f);
  // The reset covers the progress too: the 7 in bob's file gives way to 1.
  EXPECT_EQ(User::GetGameProgress()->trainingLevel, 1);
  EXPECT_EQ(User::GetSettings()->team.GetText(), "safe_team");
  ASSERT_NE(User::GetKeys()->bindings.Find("actions/cancel"), nullptr);
  // The default profile binds this action to KEY_ESCAPE, so KEY_BACK shows that the keys came from
  // the safe profile.
  EXPECT_EQ(User::GetKeys()->bindings.Find("actions/cancel")->value, "KEY_BACK");
  // On disk too.
  EXPECT_NE(TestSupport::ReadFile(ProfileFile("bob", "options.set")).find("{gamma 1.1}"), std::string::npos);
}

// The reset is given up with a warning, and both the file on disk and the values in memory stay
// bob's.
TEST_F(Profiles, ResetOptionsWithoutTheSafeProfileLeavesTheFilesAlone) {
  TestSupport::eTempFolder builtIn;
  builtIn.Write("default/keys.set", "{keys\n}\n");
  builtIn.Write("default/options.set", "{options\n}\n");
  // The fixture's mounts hold a safe profile, so they are replaced by a folder with the default
  // alone. The default has to stay, as Init ends in a fatal error without it.
  IO::Repository::Clear();
  IO::Repository::Mount(builtIn.Path() + "/", "resource/interface/profiles/");
  WriteUserProfile("bob", "");
  // Kept as one string, so the file can be compared with exactly what was written.
  const std::string kOptions = "{options\n\t{video\n\t\t{gamma 1.8}\n\t}\n}\n";
  WriteProfileFile("bob", "options.set", kOptions);
  WriteLastUser("bob");
  eRegistry::eKey("cmdline/reset_options").GetOrCreateNode();
  // Made before Init, so that the warning raised during it is captured.
  const CoreTests::eWarnings warnings;
  User::Init();
  EXPECT_EQ(warnings.Count("Profile \"safe\" not found: options are not reset"), 1u);
  EXPECT_EQ(TestSupport::ReadFile(ProfileFile("bob", "options.set")), kOptions);
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.8f);
}

// Clearing the repository takes away the built-in profiles and the documents folder is empty, so
// no default can be found anywhere.
TEST_F(Profiles, NoDefaultProfileIsFatalWhereOneIsNeeded) {
  IO::Repository::Clear();
  EXPECT_EQ(CoreTests::FatalMessage([] { User::Init(); }), "Default profile not found");
}

TEST_F(Profiles, ANameThatIsNoFolderNameIsRefusedBeforeAnyPathIsMade) {
  User::Init();
  // Taken after Init, so the files of the first start count as present and only what the refused
  // names might create would differ.
  const std::set<std::string> before = TreeOf(DocumentsFolder());
  // Parent folders, both slashes, a drive colon, a control character and a name of 65 characters:
  // one more than the 64 accepted below.
  for (const std::string& name : {std::string("../evil"), std::string("a/b"), std::string("c:"), std::string("a\\b"),
                                  std::string("a\tb"), std::string(".."), std::string(65, 'n')}) {
    const std::string expected = "Invalid profile name \"" + name + "\"";
    // Select, Create and GetSaveFolder each take a name from outside and build a path from it, so
    // each of them has to refuse it with the same message.
    EXPECT_EQ(RecoverableError([&] { User::Select(name); }), expected) << name;
    EXPECT_EQ(RecoverableError([&] { (void)User::Create(name); }), expected) << name;
    EXPECT_EQ(RecoverableError([&] { (void)User::GetCurrentProfile()->GetSaveFolder(name); }), expected) << name;
  }
  EXPECT_EQ(RecoverableError([] { (void)User::Create(""); }), "Invalid profile name \"\"");
  // An error message alone would not show that nothing was made first; the unchanged tree does.
  EXPECT_EQ(TreeOf(DocumentsFolder()), before);
  EXPECT_TRUE(User::IsValidProfileName(std::string(64, 'n')));
  // A good name gives a folder under the profile's own save folder, with the closing slash that
  // lets a caller append a file name.
  EXPECT_EQ(User::GetCurrentProfile()->GetSaveFolder("quick"), ProfilesFolder() + "player/save/quick/");
}

// One text parses but holds a bad name, the other does not parse at all. Both must lead to the
// default user with exactly one warning, and not to an error that stops the start.
TEST_F(Profiles, ALastUserFileWithABadNameGivesTheDefaultUser) {
  for (const char* text : {"\"../evil\"\n", "{broken\n"}) {
    WriteLastUser("");
    TestSupport::WriteFile(ProfilesFolder() + "lastuser", text);
    // Made anew in each round, so the count of one holds for this file alone.
    const CoreTests::eWarnings warnings;
    User::Init();
    EXPECT_EQ(User::GetCurrentName(), "Player") << text;
    EXPECT_EQ(warnings.Lines().size(), 1u) << text;
    if (std::string(text).find("evil") != std::string::npos) {
      EXPECT_EQ(warnings.Count("Invalid profile name \"../evil\""), 1u);
    }
    // The name climbs one folder up, so the path looked at lies beside the profiles folder and not
    // in it.
    EXPECT_FALSE(std::filesystem::exists(ProfilesFolder() + "../evil"));
    User::Shutdown();
  }
}

// One mission is reported twice, first as completed and then as failed. The second report replaces
// every field but the pass.
TEST_F(Profiles, MissionResultsKeepAPassAndTheTrainingLevelNeverDrops) {
  User::Init();
  User::eMissionResult result;
  result.completed = true;
  User::SetMissionResult("m1", result);
  EXPECT_TRUE(User::GetMissionResult("m1").passed) << "completed means passed";

  // The clock is read on both sides of the call, so the stored time, in whole seconds, must lie
  // between the two readings however slow the run is.
  const int64_t before = std::time(nullptr);
  result = {};
  result.completed = false;
  result.outro = "outro_2";
  result.stat = "stat_2";
  User::SetMissionResult("m1", result);
  const int64_t after = std::time(nullptr);
  // Stored as "m1" and asked for as "M1": mission names are found whatever their case.
  const User::eMissionResult& stored = User::GetMissionResult("M1");
  EXPECT_TRUE(stored.passed) << "a failure over a pass keeps the pass";
  EXPECT_FALSE(stored.completed);
  EXPECT_EQ(stored.outro, "outro_2");
  EXPECT_EQ(stored.stat, "stat_2");
  EXPECT_GE(stored.time, before);
  EXPECT_LE(stored.time, after);
  // A mission without a result can still be asked for; it gives a result not passed and with time
  // 0.
  EXPECT_FALSE(User::GetMissionResult("m2").passed);
  EXPECT_EQ(User::GetMissionResult("m2").time, 0);

  // Raising to 5 and then to 2 has to leave 5: the lower level is ignored.
  User::RaiseTrainingLevel(5);
  User::RaiseTrainingLevel(2);
  EXPECT_EQ(User::GetGameProgress()->trainingLevel, 5);

  // The end of a mission saves the progress alone.
  User::SaveGroups(*User::GetCurrentProfile(), User::kGroupGameProgress, "other");
  EXPECT_EQ(TreeOf(ProfilesFolder() + "other"), std::set<std::string>{"game_progress.set"});
  // Read back from the folder just written, so the pass, the outro and the level are shown to
  // survive the file and not only to be in memory.
  User::LoadGroups(User::eProfile("other"), User::kGroupGameProgress, true);
  EXPECT_TRUE(User::GetMissionResult("m1").passed);
  EXPECT_EQ(User::GetMissionResult("m1").outro, "outro_2");
  EXPECT_EQ(User::GetGameProgress()->trainingLevel, 5);
}

// A binding's name contains slashes, which also separate the parts of a property path. The lookup
// must take "actions/cancel" as one name, in any case of letters.
TEST_F(Profiles, KeyBindingsAreReadByNameWhateverTheNameHolds) {
  User::Init();
  EXPECT_EQ(User::GetKey("actions/cancel"), Device::Input::StringToKey("KEY_ESCAPE"));
  EXPECT_EQ(User::GetKey("actions/select"), Device::Input::StringToKey("CTRL + KEY_A"));
  EXPECT_EQ(User::GetKey("Actions/Select"), User::GetKey("actions/select"));
  EXPECT_TRUE(User::GetKeys()->bindings.Find("camera/rotate")->noedit);
  // An unknown name is fatal, and the message shows how the path is built: the binding's name with
  // "/value" behind it.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)User::GetKey("x/y"); }),
            "Property \"x/y/value\" not found in class \"keys\"");
}

// The file is written, loaded and written again, and the two texts must match. Values that a text
// format could change on the way are chosen on purpose.
TEST_F(Profiles, AProfileFileWrittenReadAndWrittenAgainIsTheSame) {
  User::Init();
  User::eOptions& options = *User::GetOptions();
  options.mods = {eStringKey("base:2"), eStringKey("extra:0")};
  options.video.mode = "1024x768";
  // A text made of digits; read back as a number it would no longer equal "75".
  options.video.refresh = "75";
  options.video.antialiasing = static_cast<_D3DMULTISAMPLE_TYPE>(1);
  options.video.lightsQuality = User::LightsFull;
  options.game.autoAiming = true;
  options.game.autoAimVehicle = true;
  const User::eProfile& profile = *User::GetCurrentProfile();
  User::SaveGroups(profile, User::kAllGroups);
  // Kept before the load and the second save, since that save writes over the same file.
  const std::string first = TestSupport::ReadFile(ProfileFile("player", "options.set"));
  User::LoadGroups(profile, User::kAllGroups, true);
  User::SaveGroups(profile, User::kAllGroups);
  EXPECT_EQ(TestSupport::ReadFile(ProfileFile("player", "options.set")), first);
  // The enumerated value stands in the file by its name and not by its number.
  EXPECT_NE(first.find("{lights_quality full}"), std::string::npos) << first;
  EXPECT_EQ(User::GetOptions()->video.refresh, "75");
  EXPECT_TRUE(User::GetOptions()->game.autoAimVehicle);
}

// Files are read over the default's values, so a false that was simply left out of the file would
// come back as the default's true. The off state has to be written out.
TEST_F(Profiles, ASwitchTurnedOffStaysOffOverTheDefault) {
  User::Init();
  // The default profile has grass and subtitles on.
  ASSERT_TRUE(User::GetOptions()->video.grass);
  User::GetOptions()->video.grass = false;
  User::GetOptions()->game.subtitles = false;
  // The same holds for a binding: an empty value must be stored, or the default's KEY_ESCAPE would
  // return.
  User::GetKeys()->bindings.Find("actions/cancel")->value.clear();
  // Saved before the Select, which reads the values from the files again.
  User::SaveGroups(*User::GetCurrentProfile(), User::kAllGroups);
  User::Select("Player");
  EXPECT_FALSE(User::GetOptions()->video.grass);
  EXPECT_FALSE(User::GetOptions()->game.subtitles);
  EXPECT_EQ(User::GetKeys()->bindings.Find("actions/cancel")->value, "");
}

// Each case puts a folder where a file has to go, which makes one step of the write fail. The
// first blocks the temporary file, the second the final name.
TEST_F(Profiles, AFailedWriteLeavesTheOldFileAndSaysSo) {
  User::Init();
  const User::eProfile& profile = *User::GetCurrentProfile();
  const std::string old = TestSupport::ReadFile(ProfileFile("player", "options.set"));
  // This value lives in memory only; it must reach neither the old file nor the options after the
  // load at the end.
  User::GetOptions()->video.gamma = 1.9f;
  struct eCase {
    const char* folder;  // what stands in the way, in the profile folder
    const char* blocked;
  } const cases[] = {
      {"player", "options.set.s_tmp"},  // the new file cannot be made
      {"blocked", "options.set"},       // a folder where the file goes
  };
  for (const eCase& c : cases) {
    std::filesystem::create_directories(ProfileFile(c.folder, c.blocked));
    const CoreTests::eWarnings warnings;
    User::SaveGroups(profile, User::kGroupOptions, c.folder);
    // Both failures give the same warning, and it names the final file and not the temporary one.
    EXPECT_EQ(warnings.Count("can't save profile file (@/profiles/" + std::string(c.folder) + "/options.set)"), 1u)
        << c.blocked;
  }
  EXPECT_EQ(TestSupport::ReadFile(ProfileFile("player", "options.set")), old);
  // The old file is still whole enough to load: gamma goes from the unsaved 1.9 back to 1.3.
  User::LoadGroups(profile, User::kGroupOptions, true);
  EXPECT_FLOAT_EQ(User::GetOptions()->video.gamma, 1.3f);
}

}  // namespace ProfilesTests
