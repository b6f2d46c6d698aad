// The profiles answer every entry the lower libraries declare for them: the
// stand-in report names none of them any more, the renderer and the sound
// read the current profile's options, the files kept per user lie in the
// profile's folder, and the talk command asks the profile for subtitles.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "device/window_main.h"
#include "device/window_system.h"
#include "editor/desktop_state.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "mission/commands/services.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "platform/sound/sound_library.h"
#include "platform/window/virtual_window_system.h"
#include "render/startup.h"
#include "render/video_options.h"
#include "render/video_settings.h"
#include "scene/files/save_info.h"
#include "scene/files/scene_manager.h"
#include "scene/play/message_history.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/temp_folder.h"
#include "user/options.h"
#include "user/profiles.h"

namespace UserBindingsTests {

// The path ends in a slash, so callers append a folder or file name directly. It is a plain file
// path, unlike the "@/profiles/" names that the profiles hand out.
std::string ProfilesFolder() { return eResourceName::GetUserRoot() + "profiles/"; }

// The sample folder's built-in profiles in the game tree.
void MountBuiltInProfiles() {
  IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/interface/profiles/",
                        "resource/interface/profiles/");
}

// The player "Player", last current, with these options over the default's.
void WritePlayer(const std::string& options) {
  // The folder name is the player's name in lower case, while settings.set and lastuser keep
  // "Player" as written. The file names the tests expect contain "profiles/player/".
  const std::string folder = ProfilesFolder() + "player/";
  std::filesystem::create_directories(folder);
  TestSupport::WriteFile(folder + "keys.set", "{keys\n}\n");
  TestSupport::WriteFile(folder + "settings.set", "{settings\n\t{name Player}\n}\n");
  // The argument is pasted as raw text inside the options block, so a caller passes complete
  // nested blocks with their own braces.
  TestSupport::WriteFile(folder + "options.set", "{options\n" + options + "\n}\n");
  // User::Init finds its current player through this file, so it has to be written before Init
  // runs.
  TestSupport::WriteFile(ProfilesFolder() + "lastuser", "\"Player\"\n");
}

class UserBindings : public testing::Test {
 protected:
  // The tree is removed here as well as in TearDown, so a player left by an interrupted run can't
  // become current in the next one. The built-in profiles are mounted after Clear, which would
  // drop them.
  void SetUp() override {
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
    MountBuiltInProfiles();
  }
  void TearDown() override {
    // The profiles shut down first, while their folder and the mounted files still exist.
    User::Shutdown();
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
  }
};

TEST_F(UserBindings, TheStandInReportNamesNoEntryOfTheProfiles) {
  User::Init();
  std::string report;
  // The groups' texts are joined into one string, because an entry is looked for by name whichever
  // group reports it.
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name :
       {"User::Init", "User::Clear", "User::Shutdown", "User::Select", "User::SaveOptions", "User::SaveGroups",
        "User::Current", "User::GetOptions", "User::eVideo", "Profile::GetPath", "User::eProfile::GetFilePath",
        "User::Options::Subtitles"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
  // What the pages bind later is still on it.
  EXPECT_NE(report.find("Menu::ePageStack::Back"), std::string::npos) << report;
}

TEST_F(UserBindings, TheRendererAppliesTheProfilesGamma) {
  // Device takes ownership of the window system below. The raw pointer kept in system stays usable
  // until SetWindowSystem(nullptr) at the end of the test.
  auto windows = std::make_unique<Platform::Window::eVirtualWindowSystem>();
  windows->SetModes({{1024, 768, 32, 60}}, {1024, 768, 32, 60});
  Platform::Window::eVirtualWindowSystem* system = windows.get();
  Device::SetWindowSystem(std::move(windows));
  Device::MainWindow().Reset();
  Device::MainWindow().Create();
  // The video settings are global, so a copy is put back at the end and the gamma does not reach
  // later tests.
  const Render::eVideoSettings saved = Render::VideoSettings();
  // Reads back the ramp that the main window's device holds now. The value starts zeroed, so a
  // failed read gives a zero ramp besides the failed expectation.
  const auto ramp = [system] {
    Platform::Window::eGammaRamp value{};
    std::unique_ptr<Platform::Window::eDC> dc = system->GetDC(Device::GetMainWindowHandle());
    EXPECT_TRUE(dc && system->GetDeviceGammaRamp(*dc, value));
    return value;
  };

  WritePlayer("\t{video\n\t\t{gamma 1.5}\n\t}");
  User::Init();
  Render::ApplyGammaOptions();
  const Platform::Window::eGammaRamp applied = ramp();
  // The expected ramp comes from setting gamma 1.5 directly with the other two values at 1. The
  // comparison with the linear ramp rules out a match in which the gamma had no effect on either.
  Render::SetGamma(1.5f, 1.0f, 1.0f);
  EXPECT_EQ(applied, ramp());
  EXPECT_NE(applied, Render::GetLinearGammaRamp());

  // The gamma is restored while the window still exists, and the window goes before the system
  // that made it.
  Render::RestoreGamma();
  Render::VideoSettings() = saved;
  system->SendMessage(Device::GetMainWindowHandle(), Device::kMsgDestroyWindow, 0, 0);
  Device::MainWindow().Reset();
  Device::SetWindowSystem(nullptr);
}

TEST_F(UserBindings, TheSoundOpensAtTheProfilesRate) {
  // The guard is made before the next line changes the variable, so it sees the value from before
  // the test.
  const CoreTests::eSavedVariable disable{*Core::FindVariable("snd_disable")};
  Core::FindVariable("snd_disable")->SetInt(0);
  IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
  Platform::Sound::UseDeterministicOutput();
  // The quotes belong to the option's text: the first turn writes {rate "22_khz"} and expects the
  // device to open at 22050.
  for (const auto& [rate, hertz] : {std::pair<const char*, int32_t>{"\"22_khz\"", 22050}, {"\"11_khz\"", 11025}}) {
    // Each turn is a full cycle in a fixed order: the options are written, the profiles read them,
    // and only then does the sound manager open its output. Both shut down again so that the next
    // turn opens at the new rate.
    WritePlayer(std::string("\t{sound\n\t\t{rate ") + rate + "}\n\t}");
    User::Init();
    Device::Sound::Manager().Init();
    EXPECT_EQ(Platform::Sound::DeterministicOpenedRate(), hertz) << rate;
    Device::Sound::Manager().Shutdown();
    User::Shutdown();
  }
}

TEST_F(UserBindings, FilesKeptPerUserLieInTheCurrentProfilesFolder) {
  // Before User::Init no profile is current, so the names fall back to the root of the user
  // folder.
  EXPECT_EQ(SceneEditor::State::DesktopFileName(), "@editor_desktop.set") << "no profile yet";
  EXPECT_EQ(Scene::GetSaveRoot(), "@save/");
  User::Init();
  EXPECT_EQ(SceneEditor::State::DesktopFileName(),
            "@/profiles/player/" + std::string(SceneEditor::State::kDesktopFile));
  // Resolving the name shows that "@/" leads to the real folder below the user root, where
  // WritePlayer puts its files.
  EXPECT_EQ(eResourceName(SceneEditor::State::DesktopFileName()).ToFileName(),
            ProfilesFolder() + "player/editor_desktop.set");
  EXPECT_EQ(Scene::GetSaveRoot(), "@/profiles/player/save/");
  EXPECT_EQ(Scene::ManagerCalls().profilePath(Scene::kEditorMapBackup), "@/profiles/player/editor_last_map.scn");
}

// The talk command on the deterministic sound back end, with a spoken text:
// its line is shown only while the profile asks for subtitles.
class TalkWithProfiles : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
    MountBuiltInProfiles();
    // The talk command's "mission/m1/spoken" leads to both the tag "spoken" in this text file and
    // the wave file of the same path under resource/sound. The files must be in place before
    // LoadTexts runs.
    IoTests::PutMemoryFile("resource/interface/text/mission/m1.lng", R"({tags {"spoken" "Move out"}})");
    IoTests::PutMemoryFile("resource/sound/sound.set", "{sound {loudness \"default\" 2 30}}");
    IoTests::PutMemoryFile("resource/sound/mission/m1/spoken.wav", DeviceTests::MakeSineWav(22050, 22050));
    Core::LoadTexts();
    Platform::Sound::UseDeterministicOutput();
    Core::FindVariable("snd_disable")->SetInt(0);
    Core::GetQuantControl().ResetTime();
    // The bound lambda holds this fixture's pointer, so TearDown unbinds it before the fixture is
    // destroyed.
    Helper::TalkLineCalls().addTalk.Bind(
        [this](eActor*, const std::string& text) { lines_.push_back(text); });
    Scene::MessageHistory().clear();
  }
  void TearDown() override {
    Helper::TalkLineCalls().addTalk.Unbind();
    Scene::MessageHistory().clear();
    User::Shutdown();
    Core::ResetTextsForTests();
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
    CommandTests::eCommandWorld::TearDown();
  }

  CommandTests::eCommandRunner runner_;
  std::vector<std::string> lines_;
  // Members are built before SetUp runs, so this guard sees snd_disable before SetUp sets it to 0,
  // and the next one sees the time before ResetTime.
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  CoreTests::eQuantControlState time_;
};

TEST_F(TalkWithProfiles, ASpokenLineIsShownOnlyWithSubtitles) {
  Soldier(1);
  EXPECT_FALSE(Helper::OptionCalls().subtitles()) << "no profile is current";
  for (const bool subtitles : {false, true}) {
    // A bare {subtitles} switches the option on, and {subtitles 0} switches it off.
    WritePlayer(subtitles ? "\t{game\n\t\t{subtitles}\n\t}" : "\t{game\n\t\t{subtitles 0}\n\t}");
    User::Init();
    Device::Sound::Manager().Init();
    // The lines are emptied before each run, so the comparison sees only what this talk command
    // added.
    lines_.clear();
    runner_.Run(R"({talk {selector {mids 1}} {text "mission/m1/spoken"}})");
    EXPECT_EQ(lines_, subtitles ? std::vector<std::string>{"Move out"} : std::vector<std::string>{})
        << (subtitles ? "subtitles on" : "subtitles off");
    Device::Sound::Manager().Shutdown();
    User::Shutdown();
  }
}

}  // namespace UserBindingsTests
