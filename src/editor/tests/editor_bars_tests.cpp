#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "device/key_code.h"
#include "editor/dialogs_by_name.h"
#include "editor/map_editor.h"
#include "editor/mission_editor.h"
#include "editor/tests/shell_fixture.h"
#include "editor/desktop_state.h"
#include "entity/services.h"
#include "gui/dda/server_box.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"
#include "gui/widgets/radio_button.h"
#include "render/scene_services.h"
#include "editor/camera/clipping_manager.h"
#include "editor/land/land_editor.h"
#include "editor/mission/edifice_manager_bar.h"
#include "editor/entities/entity_manager.h"
#include "scene/camera/clip_regions.h"

namespace ShellTests {

namespace {

// The modes of the sub-bar doubles, and the doubles under the shells' names.
const eSceneControl::eRegistration g_modes[] = {
    {"shell_test_mode_0", &MakeMode<0>}, {"shell_test_mode_1", &MakeMode<1>}, {"shell_test_mode_2", &MakeMode<2>},
    {"shell_test_mode_3", &MakeMode<3>}, {"shell_test_mode_4", &MakeMode<4>}, {"shell_test_mode_5", &MakeMode<5>},
    {"shell_test_mode_6", &MakeMode<6>}, {"shell_test_mode_7", &MakeMode<7>},
};
// The map editor's sub-bars are all the modes' own: "se_map_entity_manager"
// the entity manager's, "se_land_manager" the terrain mode's,
// "se_edifice_manager" the buildings' bar (bound to "entity_manager"),
// "se_clipping_manager" the clipping mode's.
const GUI::eDialogRegistrar g_missionBars[] = {
    // "se_mission_entity_manager" is the entity manager's own bar,
    // "se_zone_manager" the zone mode's.
    {"se_cover_manager", &MakeModeBar<7>},
    // "se_view_manager", "se_squad_manager", "se_waypoint_manager",
    // "se_trigger_manager" and "se_camera_manager" are the modes' own bars
    // (a double under the same name would lose to them or hide them,
    // depending on which registered first).
};
const GUI::eDialogRegistrar g_browser("shell_test_browser", []() -> eDialog* {
  auto* browser = new eTestBrowser();
  browser->SetName("shell_test_browser");
  return browser;
});

constexpr int32_t kKeyEscape = 0x01;
constexpr int32_t kKeyF9 = 0x43;
constexpr int32_t kKeyZ = 0x2C;

}  // namespace

using SceneEditor::eComplexEditorBar;
using SceneEditor::eMapEditor;
using SceneEditor::eMissionEditor;

class Bars : public ShellTest {};

// Each digit key shows its mode's sub-bar alone (the others hidden and
// disabled) and makes that mode the current scene control.
TEST_F(Bars, DigitKeysShowExactlyOneSubBarAndMakeItsModeCurrent) {
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  for (int mode : {1, 3, 0, 2}) {
    SCOPED_TRACE(mode);
    Press(mode + 2);  // scan codes 2, 3, ... are the keys 1, 2, ...
    EXPECT_EQ(shell->GetCurrentMode(), mode);
    for (int i = 0; i < eMapEditor::kModeCount; ++i) {
      eDialog* bar = shell->GetModeBar(i);
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(bar->IsVisibleInChain(), i == mode) << i;
      EXPECT_EQ((bar->flags & eDialog::kEnabled) != 0, i == mode) << i;
    }
    const std::string name = mode == 1   ? std::string(SceneEditor::eLandEditor::kModeName)
                             : mode == 2 ? std::string(SceneEditor::eClippingManager::kModeName)
                                         : std::string(SceneEditor::eEntityManager::kModeName);
    EXPECT_EQ(eSceneControl::Current(), eSceneControl::Get(name.c_str()));
    EXPECT_EQ(shell->GetModeGroup()->index, mode);
  }
  // The shell hidden, no sub-bar shows.
  shell->Show(false);
  for (int i = 0; i < eMapEditor::kModeCount; ++i) EXPECT_FALSE(shell->GetModeBar(i)->IsVisibleInChain()) << i;
}

// Escape opens the menu (command 15), F9 goes to the shell (the map editor
// leaves it alone), Alt+Z opens and closes the history window.
TEST_F(Bars, EscapeOpensTheMenuAndAltZTogglesTheHistory) {
  GuiTests::PutScrollerPictures();  // the history's list
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  Press(kKeyF9);
  EXPECT_EQ(shell->GetMenu(), nullptr);
  Press(kKeyZ, Device::Input::kAlt);
  EXPECT_NE(GUI::FindDialog("se_history"), nullptr);
  Press(kKeyZ, Device::Input::kAlt);
  EXPECT_EQ(GUI::FindDialog("se_history"), nullptr);
  Press(kKeyEscape);
  ASSERT_NE(shell->GetMenu(), nullptr);
  EXPECT_EQ(static_cast<eDialogBox*>(shell->GetMenu())->GetTitle(), "Map editor menu");
  // A second Escape goes to the open menu, not to a second one.
  eDialog* menu = shell->GetMenu();
  shell->SendNotify(eComplexEditorBar::kCommandMenu, nullptr);
  EXPECT_EQ(shell->GetMenu(), menu);
}

// While the simulate mode runs the title button is disabled and Escape
// opens no menu, unless ed_menuInSimulate is set, which takes effect at the
// next title update.
TEST_F(Bars, TheTitleButtonIsDisabledWhileSimulatingUnlessEdMenuInSimulate) {
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->GetTitleButton()->flags & eDialog::kEnabled);
  Manager().StartPlay();
  shell->UpdateTitle();
  EXPECT_FALSE(shell->GetTitleButton()->flags & eDialog::kEnabled);
  Press(kKeyEscape);
  EXPECT_EQ(shell->GetMenu(), nullptr);
  Core::eConsoleVariable* inSimulate = Core::FindVariable("ed_menuInSimulate");
  ASSERT_NE(inSimulate, nullptr);
  inSimulate->SetInt(1);
  EXPECT_FALSE(shell->GetTitleButton()->flags & eDialog::kEnabled) << "only at the next title update";
  shell->UpdateTitle();
  EXPECT_TRUE(shell->GetTitleButton()->flags & eDialog::kEnabled);
  Press(kKeyEscape);
  EXPECT_NE(shell->GetMenu(), nullptr);
  inSimulate->SetInt(0);
}

// The land mode (index 1) is refused while land editing is not allowed: a
// mission loaded and ed_alwaysEnableLandEditor 0. Its button is disabled
// then, and a land mode that was current is left for mode 0 when a scene is
// created.
TEST_F(Bars, TheLandModeIsRefusedWhileAMissionIsLoaded) {
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  Press(3);
  ASSERT_EQ(shell->GetCurrentMode(), 1);
  Load("test:m1");  // event 1008 on the way
  EXPECT_FALSE(Scene::IsEditorActive());
  EXPECT_EQ(shell->GetCurrentMode(), 0);
  EXPECT_FALSE(shell->GetModeButton(1)->flags & eDialog::kEnabled);
  Press(3);
  EXPECT_EQ(shell->GetCurrentMode(), 0);
  Core::eConsoleVariable* always = Core::FindVariable("ed_alwaysEnableLandEditor");
  always->SetInt(1);
  shell->UpdateLandState();
  EXPECT_TRUE(shell->GetModeButton(1)->flags & eDialog::kEnabled);
  Press(3);
  EXPECT_EQ(shell->GetCurrentMode(), 1);
  always->SetInt(0);
}

// A shown shell sets the editor-bar flag, which the renderer reads as an
// unbounded view, and names the document it edits to the entity
// extenders; hiding it clears both.
TEST_F(Bars, AShownShellMakesTheViewUnboundedAndNamesItsDocument) {
  auto* map = MakeShell<eMapEditor>("map_editor");
  auto* mission = dynamic_cast<eMissionEditor*>(GUI::CreateDialog("mission_editor", desktop_));
  ASSERT_NE(map, nullptr);
  ASSERT_NE(mission, nullptr);
  EXPECT_TRUE(Scene::EditorBarShown);
  EXPECT_TRUE(Render::Services::Scene().isViewUnbounded());
  EXPECT_EQ(Entity::EditorCalls().getDocumentKind(), 1);
  map->Show(false);
  mission->Show(true);
  EXPECT_EQ(Entity::EditorCalls().getDocumentKind(), 2);
  EXPECT_TRUE(Render::Services::Scene().isViewUnbounded());
  mission->Show(false);
  EXPECT_FALSE(Scene::EditorBarShown);
  EXPECT_FALSE(Render::Services::Scene().isViewUnbounded());
  EXPECT_EQ(Entity::EditorCalls().getDocumentKind(), 0);
  // A shown shell that goes takes its flag with it.
  mission->Show(true);
  mission->Destroy();
  GUI::DestroyDeferredDialogs();
  EXPECT_FALSE(Render::Services::Scene().isViewUnbounded());
  EXPECT_EQ(Entity::EditorCalls().getDocumentKind(), 0);
}

// Exit (command 14) with no page to return to asks to quit: the quit
// request (event 2) reaches its subscribers.
TEST_F(Bars, ExitWithoutAPageToReturnToRaisesTheQuitRequest) {
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  struct eQuitListener : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id != 2) return;
      ++heard;
      *reinterpret_cast<int32_t*>(event.data) += 1;  // no default quit in a test
    }
    int heard = 0;
  } listener;
  listener.Subscribe(2);
  Press(kKeyEscape);
  ASSERT_NE(shell->GetMenu(), nullptr);
  shell->SendNotify(eComplexEditorBar::kCommandExit, nullptr);
  EXPECT_EQ(listener.heard, 1);
  EXPECT_EQ(shell->GetMenu(), nullptr) << "the menu goes first";
}

// The shells build the same frame: the panel on the right edge, the mode
// buttons in a column left of it, the title button as wide as the panel,
// and the pickers they open by name.
TEST_F(Bars, ShellsAreBuiltWithTheirModesTitlesAndPickers) {
  const struct {
    const char* name;
    int modes;
    const char* browser;
    const char* firstPicture;
  } shells[] = {{"map_editor", 4, "map_browser", "entity_map"}, {"mission_editor", 8, "file_browser", "view"}};
  for (const auto& c : shells) {
    SCOPED_TRACE(c.name);
    auto* shell = dynamic_cast<eComplexEditorBar*>(GUI::CreateDialog(c.name, desktop_));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetName(), c.name);
    EXPECT_EQ(shell->browserName, c.browser);
    EXPECT_FALSE(shell->flags & eDialog::kVisible) << "a shell starts hidden";
    EXPECT_EQ(shell->GetSize(), desktop_->GetSize());
    eDialog* panel = shell->GetTitleButton()->GetParent();
    EXPECT_EQ(panel->GetLocation(), tPoint2<int>(640 - 200, 0));
    EXPECT_EQ(shell->GetTitleButton()->GetSize().x, 200);
    EXPECT_EQ(shell->GetModeGroup()->GetChildCount(), c.modes);
    EXPECT_EQ(shell->GetModeGroup()->GetLocation().x + shell->GetModeGroup()->GetSize().x, 640 - 200);
    EXPECT_EQ(shell->GetModeButton(0)->GetName(), c.firstPicture);
    for (int i = 0; i < c.modes; ++i) EXPECT_NE(shell->GetModeBar(i), nullptr) << i;
    EXPECT_EQ(shell->GetCurrentMode(), 0);
    shell->Destroy();
  }
}

}  // namespace ShellTests

namespace ShellTests {

// A window state of the GUI in the editor's desktop tree: after the file
// was read, a window saved open is opened and one saved closed stays
// closed; before the file is written the state notes whether its window is
// open and closes it.
class WindowStateNode : public GuiTests::eWidgetTest {};

const GUI::eDialogRegistrar g_stateWindow("shell_test_window", []() -> eDialog* {
  auto* window = new eDialog();
  window->SetName("shell_test_window");
  return window;
});

TEST_F(WindowStateNode, AWindowSavedOpenReopensAndOneSavedClosedStaysClosed) {
  // Window states live as long as the program, as the tree's nodes do.
  static GUI::eWindowState* const state = new GUI::eWindowState("shell_test_window");
  SceneEditor::State::RegisterGuiNode(state, "shell_test_window_state");
  for (bool open : {true, false}) {
    SCOPED_TRACE(open);
    std::string text = std::string("{editor_desktop {shell_test_window_state") + (open ? " {opened}" : "") + "}}";
    // The phases around the reading and before the writing, as the desktop
    // file's own load and save send them.
    SceneEditor::State::Root().Notify(0);
    IoTests::eTextReader reader(text);
    ASSERT_TRUE(SceneEditor::State::ReadDesktop(*reader, "text"));
    EXPECT_EQ(GUI::FindDialog("shell_test_window") != nullptr, open);
    SceneEditor::State::Root().Notify(2);
    const std::string written =
        IoTests::Written([](eSDLWriter& writer) { SceneEditor::State::WriteDesktop(writer); });
    EXPECT_EQ(written.find("{opened}") != std::string::npos, open) << written;
    EXPECT_EQ(GUI::FindDialog("shell_test_window"), nullptr) << "closed before the file is written";
  }
}

}  // namespace ShellTests
