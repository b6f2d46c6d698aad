// The start flow over the sample game folder, on the OpenGL back end (the
// sample level's pictures need a device): a table of command lines, each
// read into "cmdline" as the start-up reads it, and the start page shown as
// the GUI start shows it. A double stands in for the screen, the data cycle
// (it loads the part of the game data a level needs) and the page registry
// (it records the pages asked for): what manager is made, which level opens
// with which difficulty, what is said. Then the first page's fall-back, the
// page base's activation, the stand-in report and the editor shell's way
// back. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actor/services.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/services.h"
#include "gui/desktop.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/pages.h"
#include "gui/services.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "io/resource.h"
#include "io/sdl_reader.h"
#include "menu/main_menu_page.h"
#include "menu/start_page.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "startup/command_line.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"

namespace StartFlowTests {

namespace {

// Counts its activations.
class eCountingPage : public eDialogPage {
 public:
  void OnActivated() override { ++activations; }
  int activations = 0;
};

const GUI::eDialogRegistrar g_countingPage("counting_page", [] { return static_cast<eDialog*>(new eCountingPage()); });

class eStartDouble : public GUI::eStartCalls {
 public:
  void ApplyVideoMode() override { calls.push_back("video mode"); }
  void RedrawNow() override {
    GUI::eDesktop* desktop = GUI::GetDesktop();
    eDialog* wait = desktop ? desktop->FindByPath("wait") : nullptr;
    calls.push_back(wait ? "frame with the wait window" : "frame");
    if (wait && drawn) drawn(*wait);
  }
  void ReloadData() override {
    calls.push_back("reload");
    Startup::Entities().initDescriptions();
    Startup::Scene().loadEnvironment();
    Startup::Rendering().loadTextureMap();
    Startup::Interaction().load();
    Startup::Scene().loadGrass();
    Startup::Editor().buildCatalogue();
    Startup::Rendering().loadTextureAliases();
  }
  void ShowPage(const std::string& name) override { calls.push_back("show " + name); }

  std::vector<std::string> calls;
  // Draws the frame and looks at the wait window in it.
  std::function<void(eDialog& wait)> drawn;
};

// The obstacle kinds are pathfinding's, which the menus do not link: while
// it lives, the sample huts' kind "hut" is the key tree's first, as the
// program finds it.
class eHutObstacleKind {
 public:
  eHutObstacleKind() {
    Entity::PathfindingCalls().findObstacleKind.Bind(
        [](const std::string& name) { return name == "hut" ? uint8_t{0} : uint8_t{255}; });
  }
  ~eHutObstacleKind() { Entity::PathfindingCalls().findObstacleKind.Unbind(); }
  eHutObstacleKind(const eHutObstacleKind&) = delete;
  eHutObstacleKind& operator=(const eHutObstacleKind&) = delete;
};

// The chassis kinds are the locomotion's, which the menus do not link
// either: while it lives, an actor's chassis block (the sample tank's
// tracks) is read by a stand-in that keeps none of it.
class eChassisStandIn {
 public:
  eChassisStandIn() {
    Actor::ChassisCalls().create.Bind(
        [](eActor*, const std::string&) { return tRef<eResource>(new eResource(), kAdoptRef); });
    Actor::ChassisCalls().read.Bind([](eResource*, eSDLReader& reader) { (void)reader.SkipBlock(true); });
  }
  ~eChassisStandIn() {
    Actor::ChassisCalls().create.Unbind();
    Actor::ChassisCalls().read.Unbind();
  }
  eChassisStandIn(const eChassisStandIn&) = delete;
  eChassisStandIn& operator=(const eChassisStandIn&) = delete;
};

class StartFlow : public GuiTests::eWidgetsGlTest {
 protected:
  StartFlow() { side_ = 512; }  // room for the wait window
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    // What the mission start reads before a level loads and the sample
    // tank names: the hit volumes' materials (its engine) and the stuffs
    // (its gun and shells).
    Startup::Entities().loadMaterials();
    Startup::Stuff().loadBallistics();
    Startup::Stuff().init();
    GUI::SetStartCallsForTests(&calls_);
    calls_.drawn = [this](eDialog& wait) {
      const std::vector<uint32_t> pixels = DrawAndRead();
      const tPoint2<int> corner = wait.ToScreen({2, 2});
      const tPoint2<int> inside = wait.ToScreen({wait.GetSize().x / 2, wait.GetSize().y - 20});
      const auto at = [&](const tPoint2<int>& point) -> uint32_t {
        if (point.x < 0 || point.y < 0 || point.x >= side_ || point.y >= side_) return 0;
        return pixels[static_cast<size_t>(point.y) * static_cast<size_t>(side_) + static_cast<size_t>(point.x)];
      };
      waitRim_ = at(corner);
      waitInside_ = at(inside);
    };
  }
  void TearDown() override {
    if (Opened()) {
      EndStart();
      GUI::SetStartCallsForTests(nullptr);
      Core::ParseCommandLine("kestrand");
      Startup::Rendering().clearTextureAliases();
      Startup::Editor().clearCatalogue();
      Startup::Scene().clearGrass();
      Startup::Interaction().clear();
      Startup::Scene().clearEnvironment();
      Startup::Rendering().clearTextureMap();
      Startup::Entities().clearDescriptions(true);
      Startup::Stuff().clear();
      Startup::Stuff().clearBallistics();
      Startup::Entities().clearMaterials();
    }
    eWidgetsGlTest::TearDown();
  }
  // The start as the GUI start runs it, for the command line.
  void Start(const std::string& line) {
    Core::ParseCommandLine(line);
    calls_.calls.clear();
    GUI::Services::Menus().showPage("start");
    GUI::DestroyDeferredDialogs();
  }
  static void EndStart() {
    GUI::ForgetPages();
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
  }

  eStartDouble calls_;
  uint32_t waitRim_ = 0;
  uint32_t waitInside_ = 0;
  const eHutObstacleKind hutKind_;
  const eChassisStandIn chassis_;
};

TEST_F(StartFlow, TheCommandLineChoosesTheManagerTheLevelAndTheDifficulty) {
  if (!Opened()) return;
  eSDLReader::GetActiveMods().push_back("m");
  const struct {
    const char* line;
    const char* level;       // the installed manager's level
    const char* difficulty;  // its difficulty
    bool scene;              // a scene with the sample's entities
    const char* said;        // a warning or error; null for none
  } cases[] = {
      {"kestrand", "", "", false, nullptr},
      {"kestrand -reset_options -edit valley:patrol", "", "", false, nullptr},
      {"kestrand -xyz", "", "", false, "Unknown command line parameter: xyz"},
      {"kestrand -level valley:patrol", "", "", false, "Unknown command line parameter: level"},
      {"kestrand -edit valley:patrol -level", "valley:patrol", "", true, nullptr},
      {"kestrand -edit -level valley:patrol", "", "valley:patrol", false,
       "-edit names no level: an empty level is opened"},
      {"kestrand -edit -level Hard", "", "hard", false, "-edit names no level: an empty level is opened"},
      {"kestrand -edit -sdlmod m", "", "", false, "-edit names no level"},
      {"kestrand -edit -sdlmod ../up", "", "", false, "Unknown command line parameter: sdlmod"},
      {"kestrand -game valley:patrol", "", "", false, "Unknown scene manager mode: camp"},
      {"kestrand -edit ../../../etc:passwd", "", "", false,
       "Level \"../../../etc:passwd\" not loaded: invalid level name"},
      {"kestrand -edit nosuch", "", "", false, "Level \"nosuch\" not loaded: "},
  };
  // The sample folder's window2 frame: its rim and its inside.
  Start("kestrand");
  EXPECT_EQ(waitRim_, 0xFF8C6A3Cu) << std::hex << waitRim_;
  EXPECT_EQ(waitInside_, 0xFF3A3428u) << std::hex << waitInside_;
  EndStart();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CoreTests::eConsoleLines said({"con_warnings", "con_errors"});
    Start(c.line);
    EXPECT_EQ(calls_.calls, (std::vector<std::string>{"video mode", "frame with the wait window", "reload",
                                                      "show singleplayer"}));
    EXPECT_EQ(GUI::GetPage("start", {}, true), nullptr) << "the start page is gone";
    auto* manager = dynamic_cast<Scene::eEditorManager*>(Scene::GetManager());
    ASSERT_NE(manager, nullptr) << "the editor's manager";
    EXPECT_EQ(manager->Level().ToString(), c.level);
    EXPECT_EQ(manager->GetDifficulty().GetText(), c.difficulty);
    ASSERT_NE(Scene::GetCurrent(), nullptr) << "a level, the empty one at least";
    EXPECT_EQ(Scene::GetCurrent()->GetEntities().size() > 1, c.scene);
    const std::vector<std::string>& lines = said.Lines();
    if (!c.said) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.find(c.said) != std::string::npos; }))
          << (lines.empty() ? std::string("nothing said") : lines.back());
    }
    EndStart();
  }
  std::vector<std::string>& mods = eSDLReader::GetActiveMods();
  EXPECT_EQ(std::count(mods.begin(), mods.end(), "m"), 1) << "a mod already active is not added again";
  mods.erase(std::remove(mods.begin(), mods.end(), "m"), mods.end());
}

TEST_F(StartFlow, TheFirstPageFallsBackToTheStartPageAndAMenuStaysOnAnUnknownPage) {
  if (!Opened()) return;
  Core::ParseCommandLine("kestrand");
  const CoreTests::eConsoleLines said({"con_warnings"});
  GUI::Services::Menus().showPage("test");
  GUI::DestroyDeferredDialogs();
  ASSERT_FALSE(said.Lines().empty());
  EXPECT_NE(said.Lines()[0].find("Page 'test' not found"), std::string::npos) << said.Lines()[0];
  EXPECT_EQ(std::count(calls_.calls.begin(), calls_.calls.end(), "show singleplayer"), 1) << "the start ran once";
  EndStart();

  eDialogPage* counting = GUI::ShowPage("counting_page", false);
  EXPECT_FALSE(GUI::ShowMenuPage("no_such_page"));
  EXPECT_EQ(GUI::GetCurrentPage(), counting) << "the current page stays";
}

TEST_F(StartFlow, ActivatingAShownPageRunsItsActivationOnce) {
  if (!Opened()) return;
  auto* page = dynamic_cast<eCountingPage*>(GUI::ShowPage("counting_page", false));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->activations, 1);
  page->Activate();
  EXPECT_EQ(page->activations, 1);
  page->Deactivate();
  page->Activate();
  EXPECT_EQ(page->activations, 2);
}

TEST_F(StartFlow, TheShellsExitGoesBackAPageWithAHistoryAndQuitsWithoutOne) {
  if (!Opened()) return;
  EXPECT_FALSE(SceneEditor::Services::Menus().returnToPreviousPage());
  GUI::ShowPage("counting_page", false);
  GUI::PushPageHistory("");
  GUI::ShowPage(eMainMenuPage::kName, false);
  EXPECT_TRUE(SceneEditor::Services::Menus().returnToPreviousPage());
  EXPECT_EQ(GUI::GetCurrentPage()->GetName(), "counting_page");
  EXPECT_FALSE(SceneEditor::Services::Menus().returnToPreviousPage());
}

TEST(MenuBindings, TheStandInReportNamesNoEntryTheMenuPagesBind) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name :
       {"Menu pages, options and profiles (for the GUI)", "GUI::eMedia::StopAll", "GUI::Pages::Load",
        "GUI::Pages::Clear", "GUI::Media::StopMusic", "GUI::Pages::CloseStartPage", "GUI::Pages::OpenStartPage",
        "Menu::ePageStack::Back"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

}  // namespace

}  // namespace StartFlowTests
