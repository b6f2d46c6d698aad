/*
 * Runs start-up, viewer start, reload, mission reset, main loop and shut-down in this process and
 * checks the order in which they call the subsystems. The calls land in journal_, which the tests
 * compare whole with the lists below, so a missing, extra or moved call fails. Where an argument
 * or a moment matters as well, a test binds its own handler to a hook in Startup and records what
 * it receives. Tests that check two phases clear journal_ in between, and TearDown drops the
 * threads and the clock override that a test may leave.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/eventable.h"
#include "core/thread_manager.h"
#include "io/active_template.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/single_instance.h"
#include "startup/core_init.h"
#include "startup/data_cycles.h"
#include "startup/instance_mapping.h"
#include "startup/services.h"
#include "startup/tests/startup_test_support.h"
#include "testsupport/scripted_message_box.h"

namespace {

using Entries = std::vector<std::string>;
using StartupTests::CountOf;

// Keeps the order and any duplicates, as the journal does. The lists below are built with it
// during static initialisation, which runs from top to bottom within a file, so a list has to be
// defined above the one that joins it.
Entries Join(std::initializer_list<Entries> parts) {
  Entries all;
  for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Used twice: as the middle part of kInitGameData, and alone after kDoneMission when a mission is
// reset. A new mission step is therefore entered once, here.
const Entries kInitMission = {
    "Entity::eEnumeratorGroups::Load",
    "Actor::Weapon::LoadBallistics",
    "eGameEntityColliders::Load",
    "Entity::LoadMaterials",
    "Scene::Environment::LoadData",
    "Stuff::Init",
    "Vision::Load",
    "Talk::Load",
    "Human::Blows::Load",
    "Human::Abilities::Load",
    "DDA::eVectorFolderSerializer::Load",
    "TargetSelection::Load",
};

// Not a plain reversal of kInitMission: Stuff, Vision and Talk go in the order they were loaded,
// while colliders and ballistics, loaded third and second, are released near the end.
const Entries kDoneMission = {
    "Entity::Raw::eDescs::Clear",
    "Scene::Environment::ClearData",
    "Stuff::Deinit",
    "Vision::Clear",
    "Talk::Clear",
    "Human::Blows::Clear",
    "Human::Abilities::Clear",
    "DDA::eGenericVector::Clear",
    "TargetSelection::Clear",
    "eGameEntityColliders::Clear",
    "Actor::Weapon::eBallistics::Clear",
    "Entity::ClearMaterials",
    "Entity::Enumerators::Clear",
};

// The mission steps sit between the menu pages and the texture map: 13 entries, the 12 of
// kInitMission, then 6 more, 31 in all.
const Entries kInitGameData = Join({
    {"Render::LoadFonts", "Core::InitRegistry", "eCamera::InitAll", "User::Select", "Device::Sound::eManager::Init",
     "Device::Media::eManager::Init", "Core::LoadTexts", "Actor::LoadTalkTable", "Entity::Raw::Init",
     "GameControl::eSettings::Load", "GUI::Pages::Load", "GUI::LoadDefaultSkin", "GUI::Media::StopMusic"},
    kInitMission,
    {"Bitmap::LoadTextureMap", "Entity::eManager::Init", "Interaction::Init", "Scene::Grass::LoadPatterns",
     "SceneEditor::eEntityBrowser::BuildCatalogue", "Bitmap::LoadTextureAliases"},
});

// Entity::Raw::eDescs::Clear occurs twice in the result, here and again at the head of
// kDoneMission. The two calls differ in their argument, which DataCyclesReleaseAndLoadInTheirOrder
// checks.
const Entries kDoneGameData = Join({
    {"Bitmap::ClearTextureAliases", "SceneEditor::eEntityBrowser::ClearCatalogue", "Scene::Grass::ClearPatterns",
     "Interaction::Deinit", "Entity::Raw::eDescs::Clear", "Entity::eManager::ClearSettings",
     "GameControl::eSettings::Clear", "GUI::Media::StopMusic", "GUI::Pages::Clear"},
    kDoneMission,
    {"Bitmap::ClearTextureMap", "Device::Media::eManager::Shutdown", "Device::Sound::eManager::Shutdown",
     "Render::ReleaseFonts"},
});

// Holds none of the kInitMission steps: Core::Init alone loads no mission data. The key tree is
// read after IO::Init, since its file lies in the mounted resources, and initialize.at runs before
// the main window exists, startup.at after it.
const Entries kInit = {
    "Core::MarkStartTime",
    "Device::ShowSplash",
    "Device::SplashStep",
    "Mod::ScanMods",
    "IO::Init",
    "Device::SplashStep",
    "Core::InitRegistry",
    "eCamera::InitAll",
    "Core::LoadTexts",
    "Actor::LoadTalkTable",
    "Core::LogVersion",
    "Core::GetText",  // the product's names in the version line
    "Core::GetText",
    "initialize.at",
    "Device::eWindowMain::Create",
    "Device::InitInput",
    "Device::eScreen::Init",
    "Device::Input::eMouse::Init",
    "Device::Input::eKeyboard::Init",
    "View::LODControl::Init",
    "Bitmap::LoadQualityPresets",
    "Render::InitText",
    "Core::InitTicksPerMs",
    "GameControl::InitSharedSprite",
    "eTimerQueue::Start",
    "startup.at",
    "Units::Init",
    "User::Init",
    "Device::Sound::eManager::Init",
    "Device::Media::eManager::Init",
    "Core::CreateThreads",
    "Device::eWindow::Activate",
    "Device::SplashStep",
    "Device::CloseSplash",
};

// The game data goes first, while the screen, input and timers still exist; the main window closes
// last, after the resources are unmounted.
const Entries kShutdown = Join({
    {"GUI::Pages::CloseStartPage", "Core::DoneGameData"},
    kDoneGameData,
    {"GameControl::Shutdown", "GUI::DestroyDesktop", "Core::DestroyThreads", "Render::ShutdownText",
     "Bitmap::ClearQualityPresets", "View::LODControl::Clear", "Device::eScreen::Shutdown",
     "Device::Input::eMouse::Release", "Device::Input::eKeyboard::Release", "Device::ReleaseInput", "eRegistry::Clear",
     "eTimerQueue::Clear", "User::Shutdown", "Mod::ClearMods", "IO::Shutdown", "Device::eWindowMain::Close"},
});

class Sequence : public StartupTests::eGameFolderTest {
 protected:
  // The splash test's counter override refers to local variables of that test, so it must not
  // survive into the next one. The empty function removes it, and the base class cleans up last.
  void TearDown() override {
    Core::DestroyThreads();
    Platform::SetCounterOverride({});
    StartupTests::eGameFolderTest::TearDown();
  }
};

TEST_F(Sequence, StartUpAndShutDownCallEverySubsystemInOrder) {
  Core::Init();
  EXPECT_EQ(journal_, kInit);
  // What the steps left behind: the resource tree, the key tree with the
  // command line, the logical threads, the version line.
  EXPECT_TRUE(IO::Repository::Exists("/set/registry.reg"));
  EXPECT_TRUE(eRegistry::eKey("editor/text_path").Exists());
  EXPECT_TRUE(eRegistry::eKey("cmdline").Exists());
  EXPECT_NE(Core::GetQuantThread(), nullptr);
  EXPECT_EQ(CountOf(log_.Content(), ", ver 1.04e.0 ["), 1);
  // Each subsystem that is not built says so once.
  EXPECT_EQ(CountOf(log_.Content(), "Devices: unbound "), 1);
  EXPECT_EQ(CountOf(log_.Content(), "Menu pages: unbound "), 1);

  // Without this the start-up entries would still stand in front of the shut-down ones and the
  // whole-list comparison would fail.
  journal_.clear();
  Core::Shutdown();
  EXPECT_EQ(journal_, kShutdown);
  EXPECT_EQ(Core::GetQuantThread(), nullptr);
  EXPECT_FALSE(IO::Repository::Exists("/set/registry.reg"));
  // The command line's keys must be gone too, not only those read from the file.
  EXPECT_EQ(eRegistry::GetRoot().ChildCount(), 0u);
}

TEST_F(Sequence, TheInstanceBlockHoldsTheSplashThenTheMainWindowAndTheSplashStaysFiveSeconds) {
  TestSupport::eTempFolder runtime;
  Core::InstanceMapping::Create(runtime.Path());
  // Every read of the counter moves it by 100 ms, so the splash wait ends
  // after about fifty reads instead of five seconds.
  int64_t counter = 0;
  // With a counter of 10,000,000 ticks a second, a step is 1,000,000 ticks, and the five seconds,
  // 50,000,000 ticks, are over after 50 reads.
  const int64_t step = Platform::QueryPerformanceFrequency() / 10;
  Platform::SetCounterOverride([&] { return counter += step; });

  std::vector<uint32_t> seenAtMainWindow;
  int64_t splashShownAt = 0;
  int64_t splashClosedAt = 0;
  // The handlers read the variable itself, not the clock, so taking the time here does not move
  // it.
  Startup::Devices().showSplash.Bind([&] {
    splashShownAt = counter;
    return Startup::eWindowId{7};
  });
  Startup::Devices().createMainWindow.Bind([&] {
    seenAtMainWindow.push_back(Core::InstanceMapping::GetWindow());
    return Startup::eWindowId{9};
  });
  Startup::Devices().closeSplash.Bind([&] { splashClosedAt = counter; });
  std::vector<std::string> statuses;
  // The last step passes a null text, and building a std::string from a null pointer is undefined,
  // hence the substitute.
  Startup::Devices().splashStep.Bind([&](const char* text) { statuses.push_back(text ? text : "(null)"); });

  Core::Init();
  // One element also proves that the main window is created once. The block still holds 7 during
  // the creation and gets 9 only after the handler has returned.
  EXPECT_EQ(seenAtMainWindow, std::vector<uint32_t>{7});
  EXPECT_EQ(Core::InstanceMapping::GetWindow(), 9u);
  // At least, not exactly: time advances in whole steps and other reads of the counter add to it.
  EXPECT_GE(splashClosedAt - splashShownAt, 5 * Platform::QueryPerformanceFrequency());
  EXPECT_EQ(statuses, (std::vector<std::string>{"Mounting resources...", "Starting engine...", "(null)"}));
  Core::Shutdown();
  Core::InstanceMapping::Release();
}

TEST_F(Sequence, AMovieReplayMakesTheSpriteClockFollowGameTime) {
  Core::eConsoleVariable* shotMovie = Core::FindVariable("s_shotMovie");
  ASSERT_NE(shotMovie, nullptr);
  std::vector<bool> follow;
  Startup::Rendering().setSpriteClockFollowsGameTime.Bind([&](bool on) { follow.push_back(on); });
  struct eCase {
    const char* line;
    int shotMovie;
    bool follows;
  };
  // Both conditions are needed: the replay switch on the command line and a non-zero s_shotMovie.
  // The second and third cases each take one of them away.
  for (const eCase& c :
       {eCase{"kestrand -replay", 1, true}, eCase{"kestrand -replay", 0, false}, eCase{"kestrand", 1, false}}) {
    SCOPED_TRACE(c.line);
    follow.clear();
    shotMovie->SetInt(c.shotMovie);
    Platform::SetCommandLine(c.line);
    Core::Init();
    Core::Shutdown();
    // When the clock does not follow, the hook is not called at all, not even with false.
    EXPECT_EQ(follow, c.follows ? std::vector<bool>{true} : std::vector<bool>{});
  }
  // The last case leaves the variable at 1, and it outlives Core::Shutdown.
  shotMovie->SetInt(0);
}

TEST_F(Sequence, TheViewerStartsWithoutSplashModsOrMountedTree) {
  folder_.Write("resource/interface/font/x.font", "font");  // not mounted: the viewer mounts on demand
  folder_.Write("localization/menu.lng", "{tags {\"title\" \"Viewer\"}}");
  IO::Repository::SetViewerMode(true);
  Core::InitViewer();
  IO::Repository::SetViewerMode(false);
  // Compared with kInit, the splash, the mod scan, IO::Init, sound and media are absent. The key
  // tree is read before the mount, and fonts, settings, skin and environment data are loaded
  // within the start itself.
  const Entries expected = {
      "Core::MarkStartTime",
      "Core::InitRegistry",
      "eCamera::InitAll",
      "IO::Repository::Mount",
      "Core::LoadTexts",
      "Actor::LoadTalkTable",
      "Core::LogVersion",
      "Core::GetText",
      "Core::GetText",
      "initialize.at",
      "Device::eWindowMain::Create",
      "Device::InitInput",
      "Device::eScreen::Init",
      "Device::Input::eMouse::Init",
      "Device::Input::eKeyboard::Init",
      "View::LODControl::Init",
      "Bitmap::LoadQualityPresets",
      "Core::InitTicksPerMs",
      "eTimerQueue::Start",
      "startup.at",
      "Units::Init",
      "User::Init",
      "Render::LoadFonts",
      "GameControl::eSettings::Load",
      "GUI::LoadDefaultSkin",
      "Scene::Environment::LoadData",
      "Core::CreateThreads",
      "Device::eWindow::Activate",
  };
  EXPECT_EQ(journal_, expected);
  // The file was written under localization, so finding it here shows that this folder is mounted
  // as the interface texts.
  EXPECT_TRUE(IO::Repository::Exists("/interface/text/menu.lng"));
  Core::Shutdown();
}

TEST_F(Sequence, DataCyclesReleaseAndLoadInTheirOrder) {
  std::vector<bool> clearAll;
  std::vector<bool> stopAtOnce;
  std::vector<std::string> users;
  // Binding a handler does not take its call out of the journal: the lists are still compared
  // whole below.
  Startup::Entities().clearDescriptions.Bind([&](bool all) { clearAll.push_back(all); });
  Startup::Menus().stopMusic.Bind([&](bool atOnce) { stopAtOnce.push_back(atOnce); });
  Startup::Menus().selectUser.Bind([&](const std::string& name) { users.push_back(name); });
  IO::Init();

  Core::ReloadData();
  // The mod options are applied between release and load, when the old data is gone and the new
  // data can still be affected by them.
  EXPECT_EQ(journal_, Join({kDoneGameData, {"Mod::ApplyOptions", "User::GetOptions"}, kInitGameData}));
  // The descriptions go whole first, then only their prototypes; the music
  // stops without fading each time; the current user is selected again.
  EXPECT_EQ(clearAll, (std::vector<bool>{true, false}));
  EXPECT_EQ(stopAtOnce, (std::vector<bool>{false, false}));
  EXPECT_EQ(users, std::vector<std::string>{""});
  EXPECT_TRUE(eRegistry::eKey("cmdline").Exists());

  journal_.clear();
  Core::ResetMission();
  EXPECT_EQ(journal_, Join({kDoneMission, kInitMission}));
}

TEST_F(Sequence, ReleasingWithNothingLoadedIsHarmless) {
  Core::DoneMission();
  Core::DoneGameData();
  // The second round shows that a shut-down can be repeated and still makes the same calls,
  // skipping none.
  for (int round = 0; round < 2; ++round) {
    journal_.clear();
    Core::Shutdown();
    EXPECT_EQ(journal_, kShutdown);
  }
  EXPECT_EQ(CountOf(log_.Content(), "Exception"), 0);
}

TEST_F(Sequence, TheKeyTreeIsRebuiltFromItsFileAndAnnounced) {
  // Notes at the moment of the event whether the file's keys are there; a check after InitRegistry
  // could not tell the order.
  struct eListener : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id == Core::kEventRegistryLoaded) heard.push_back(eRegistry::eKey("editor").Exists());
    }
    std::vector<bool> heard;
  } listener;
  listener.Subscribe(Core::kEventRegistryLoaded);
  IO::Init();
  // This key exists in memory only, so it disappears only if the old tree is dropped rather than
  // merged with the file.
  eRegistry::eKey("stale").GetOrCreateNode();
  Platform::SetCommandLine("kestrand -game");
  Core::InitRegistry();
  // The file is read before event 999; the command line comes after it.
  EXPECT_EQ(listener.heard, std::vector<bool>{true});
  EXPECT_FALSE(eRegistry::eKey("stale").Exists());
  EXPECT_TRUE(eRegistry::eKey("cmdline/game").Exists());
}

TEST_F(Sequence, TheExitRequestEndsTheMainLoopUntilTheMenuPagesAnswerIt) {
  folder_.Write("resource/at/startup.at", "q\n");
  Platform::SetCommandLine("kestrand");
  Core::Run();
  EXPECT_TRUE(Core::IsQuitRequested());
  EXPECT_EQ(JournalFrom("GUI::CreateDesktop").size() >= 2, true);
  EXPECT_EQ(JournalFrom("GUI::CreateDesktop")[1], "Device::Input::AcquireAll");
  // The loop never ran: the request came during start-up.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "Device::eWindowMain::PumpMessage"), 0);
  EXPECT_EQ(journal_.back(), "Error::RemoveTranslator");

  // Once the shut-down manager owns the request, the start-up leaves it be.
  Core::ResetStartupState();
  Startup::Menus().ownsExitRequest = true;
  int pumps = 0;
  Startup::Devices().pumpMessage.Bind([&] {
    // The start-up file still holds its q, yet the loop must run now. This call on the third pump
    // is what ends it.
    if (++pumps == 3) Core::Quit();
  });
  Core::Run();
  EXPECT_EQ(pumps, 3);
}

TEST_F(Sequence, ADesktopOfFewerThan8BitsIsRefusedBeforeAnythingStarts) {
  TestSupport::eScriptedMessageBox box;
  Platform::SetDisplayDepthOverride(4);
  Core::Main();
  Platform::SetDisplayDepthOverride(0);
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(box.Shown()[0].caption, "Error");
  EXPECT_EQ(box.Shown()[0].text,
            "Current display settings are not supported.\nPlease setup desktop to at minimum 256-color mode and try "
            "again.");
  // Not even Core::MarkStartTime, the first entry of a normal start, was called.
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(log_.Content(), "");
}

TEST_F(Sequence, SelectListsRepositoryNames) {
  folder_.Write("resource/set/a.set", "");
  folder_.Write("resource/set/b.txt2", "");
  folder_.Write("resource/set/sub/c.set", "");
  IO::Init();
  ActiveTemplate::eContext context;
  ActiveTemplate::Execute(context, "s_select \"set\" \".set\"");
  EXPECT_EQ(context.error, "");
  const std::string text = log_.Content();
  EXPECT_EQ(CountOf(text, "Select /set .set"), 1);
  EXPECT_EQ(CountOf(text, "/set/a.set\r\n"), 1);
  EXPECT_EQ(CountOf(text, "/set/sub/c.set\r\n"), 1);
  EXPECT_EQ(CountOf(text, "b.txt2"), 0);

  // An empty name is accepted without an error but lists nothing, so the log must keep its length.
  const size_t before = log_.Content().size();
  ActiveTemplate::Execute(context, "s_select \"\"");
  EXPECT_EQ(context.error, "");
  EXPECT_EQ(log_.Content().size(), before);

  // A name leaving the game tree is refused on its line.
  for (const char* line : {"s_select \"../x\"", "s_select \"set/../../..\" \".set\""}) {
    // A fresh context for each line, so that the first line's error cannot satisfy the check for
    // the second. That one starts inside the tree: set goes one level down, the first .. returns
    // to the root and the next one leaves it.
    ActiveTemplate::eContext refused;
    ActiveTemplate::Execute(refused, line);
    EXPECT_NE(refused.error.find("Resource name leaves its root folder - /"), std::string::npos) << line;
  }
}

}  // namespace
