// The editor page's stand-in over the shells' test level: F2 and F3 switch
// between the map and the mission editor, a refused undo step shows the
// editor and mode that can apply it, and simulate on and off brings the
// edited level back as it was, with its unsaved marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console.h"
#include "editor/desktop_state.h"
#include "editor/editor_page_stand_in.h"
#include "editor/services.h"
#include "editor/set_serialize.h"
#include "editor/map_editor.h"
#include "editor/mission_editor.h"
#include "editor/tests/shell_fixture.h"
#include "entity/game_entity/game_entity.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "scene/editing_layer.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/play/game_progress.h"
#include "scene/play_flag.h"
#include "startup/core_init.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"

namespace ShellTests {

using SceneEditor::eEditorPageStandIn;

class EditorPage : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    // The simulation's backup files in the level's folder tree.
    Scene::ManagerCalls().profilePath.Bind([](const std::string& name) { return "/map/profile_" + name; });
    // The editor desktop too.
    SceneEditor::Services::Menus().profileFilePath.Bind([](const std::string& name) { return "/map/profile_" + name; });
    SceneEditor::State::ResetLoadedForTests();
    SceneEditor::State::SetNode().ResetForTests();
    Load("test:m1");
    page_ = new eEditorPageStandIn();
    page_->SetParent(desktop_);
    page_->Create();
    page_->Activate();
  }
  void TearDown() override {
    if (page_ && Scene::IsPlayRunning()) page_->Simulate();
    if (page_) page_->Destroy();
    Scene::ManagerCalls().profilePath.Unbind();
    SceneEditor::Services::Menus().profileFilePath.Unbind();
    SceneEditor::State::ResetLoadedForTests();
    SceneEditor::State::SetNode().ResetForTests();
    if (Core::eConsoleVariable* grid = Core::FindVariable("v_gridArea")) grid->SetBool(false);
    ShellTest::TearDown();
  }
  // The map and the mission as a save writes them now.
  std::string Saved() const {
    Manager().SaveMap("");
    Manager().SaveMission("");
    return folder_.Read("resource/map/test/map") + "|" + folder_.Read("resource/map/test/m1.mi");
  }
  static eEntity* Crate() { return Scene::FindEntity(0x11); }

  eEditorPageStandIn* page_ = nullptr;
};

// Made hidden, as the page registry makes every page, the page's map editor
// takes its editing layer (what its operations are recorded as) only once
// the page is shown.
TEST_F(EditorPage, TheShownPageGivesTheMapEditorsLayerToItsEdits) {
  page_->Destroy();
  Scene::SetEditingLayer(0);
  page_ = new eEditorPageStandIn();
  page_->SetParent(desktop_);
  page_->Create();
  EXPECT_EQ(Scene::GetEditingLayer(), 0) << "hidden";
  page_->Activate();
  EXPECT_EQ(Scene::GetEditingLayer(), 1);
}

TEST_F(EditorPage, F2AndF3ShowTheMapAndTheMissionEditorAndARefusedUndoShowsItsMode) {
  ASSERT_NE(page_->GetMapBar(), nullptr);
  ASSERT_NE(page_->GetMissionBar(), nullptr);
  EXPECT_EQ(page_->GetEditorState(), 1);
  EXPECT_EQ(SceneEditor::eComplexEditorBar::Shown(), page_->GetMapBar());
  EXPECT_FALSE(page_->GetMissionBar()->flags & eDialog::kVisible);
  page_->SendNotify(eEditorPageStandIn::kCommandMissionEditor, nullptr);
  EXPECT_EQ(page_->GetEditorState(), 2);
  EXPECT_EQ(SceneEditor::eComplexEditorBar::Shown(), page_->GetMissionBar());
  EXPECT_FALSE(page_->GetMapBar()->flags & eDialog::kVisible);
  EXPECT_TRUE(page_->GetMissionBar()->flags & eDialog::kVisible);

  // An operation of the map's mode 2 cannot be undone in the mission editor.
  eEvent refused;
  refused.id = eEditorPageStandIn::kEventRefused;
  refused.param = 1;
  refused.data = 2;
  eEvent::Send(refused);
  EXPECT_EQ(page_->GetEditorState(), 1);
  EXPECT_EQ(SceneEditor::eComplexEditorBar::Shown(), page_->GetMapBar());
  EXPECT_EQ(page_->GetMapBar()->GetCurrentMode(), 2);
  page_->SendNotify(eEditorPageStandIn::kCommandMapEditor, nullptr);
  EXPECT_EQ(page_->GetEditorState(), 1);
}

// Simulate on: play runs over a copy of the level, the button says how to
// finish; whatever play does to the scene, simulate off brings back the
// edited map and mission as they were, with the changed map still marked
// changed and the unchanged mission unmarked, and the game-over state
// cleared.
TEST_F(EditorPage, SimulateOnAndOffBringsTheEditedLevelBack) {
  ASSERT_NE(Crate(), nullptr);
  const std::string before = Saved();
  Modify(1);
  const Vec3 at = Crate()->GetPosition();
  EXPECT_EQ(page_->GetSimulateButton()->GetCaption(), "missioneditor/simulate_on");

  page_->SendNotify(eEditorPageStandIn::kCommandSimulate, nullptr);
  ASSERT_TRUE(Scene::IsPlayRunning());
  EXPECT_EQ(page_->GetSimulateButton()->GetCaption(), "missioneditor/simulate_off");
  EXPECT_FALSE(SceneEditor::History::IsClean(1));
  EXPECT_TRUE(SceneEditor::History::IsClean(2));
  const Vec3 away(at.x + 50, at.y + 50, at.z);
  Crate()->MoveTo(&away, nullptr);
  Scene::GameProgress::SetGameOver(1);

  // The mission editor's simulate command clicks the page's button.
  page_->SendNotify(eEditorPageStandIn::kCommandMissionEditor, nullptr);
  page_->GetMissionBar()->SendNotify(SceneEditor::eComplexEditorBar::kCommandSimulate, nullptr);
  EXPECT_FALSE(Scene::IsPlayRunning());
  EXPECT_EQ(page_->GetSimulateButton()->GetCaption(), "missioneditor/simulate_on");
  ASSERT_NE(Crate(), nullptr);
  EXPECT_EQ(Crate()->GetPosition().x, at.x);
  EXPECT_EQ(Crate()->GetPosition().y, at.y);
  EXPECT_FALSE(SceneEditor::History::IsClean(1));
  EXPECT_TRUE(SceneEditor::History::IsClean(2));
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m1");
  EXPECT_EQ(Saved(), before);

  page_->SendNotify(eEditorPageStandIn::kCommandSimulate, nullptr);
  EXPECT_EQ(Scene::GameProgress::GetGameOver(), 0);
}

// The level that comes back at the simulation's end is seen from where the
// designer looked when it ended, not from the camera a level load starts
// with.
TEST_F(EditorPage, TheViewStaysWhereItWasWhenTheSimulationEnds) {
  page_->SendNotify(eEditorPageStandIn::kCommandSimulate, nullptr);
  ASSERT_TRUE(Scene::IsPlayRunning());
  eCamera& camera = eCamera::Perspective();
  camera.SetPosition(Vec3(123.0f, -45.0f, camera.GetTarget().z));
  camera.SetDistance(777.0f);
  camera.SetViewAngle(0.9f);
  camera.SetYawAngle(0.4f);
  camera.Update("test");
  eCameraState view;
  view.Capture();
  page_->SendNotify(eEditorPageStandIn::kCommandSimulate, nullptr);
  ASSERT_FALSE(Scene::IsPlayRunning());
  EXPECT_EQ(camera.GetTarget().x, view.position.x);
  EXPECT_EQ(camera.GetTarget().y, view.position.y);
  EXPECT_EQ(camera.GetDistance(), view.distance);
  EXPECT_EQ(camera.GetViewAngle(), view.viewAngle);
  EXPECT_EQ(camera.GetYawAngle(), view.yawAngle);
}

TEST_F(EditorPage, AMapWithoutANameIsNotSimulated) {
  Load("");
  page_->SendNotify(eEditorPageStandIn::kCommandSimulate, nullptr);
  EXPECT_FALSE(Scene::IsPlayRunning());
  eMessageBox* box = LastBox<eMessageBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(BoxText(box).find("You have to store the map before!"), std::string::npos);
}

// The user's quit from outside the editor (the window closed, q on the
// terminal): nothing changed, the exit request goes out at once; a changed
// map is asked about first, and "yes" saves it, then quits; where nothing
// can be asked (no display), a changed document keeps the program running
// and a warning says why.
TEST_F(EditorPage, TheUsersQuitAsksAboutChangedDocumentsAndLosesNothingWhereNothingCanBeAsked) {
  struct eExitProbe : eEventable {
    int heard = 0;
    void HandleEvent(eEvent& event) override { heard += event.id == Core::kEventExitRequest; }
  } probe;
  probe.Subscribe(Core::kEventExitRequest);
  page_->RequestQuit(true);
  EXPECT_EQ(probe.heard, 1);

  probe.heard = 0;
  Modify(1);
  page_->RequestQuit(true);
  EXPECT_EQ(probe.heard, 0);
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box), "Map \"test\" was changed!\nDo you want to save it?");
  box->EndDialog(eDialogBox::kYes);
  EXPECT_TRUE(SceneEditor::History::IsClean(1)) << "saved";
  EXPECT_EQ(probe.heard, 1);

  probe.heard = 0;
  Modify(2);
  const CoreTests::eWarnings warnings;
  page_->RequestQuit(false);
  EXPECT_EQ(probe.heard, 0);
  EXPECT_EQ(LastBox<eConfirmBox>(), nullptr);
  EXPECT_EQ(warnings.Count("Mission \"m1\" changed: not quitting"), 1u) << testing::PrintToString(warnings.Lines());
  EXPECT_FALSE(SceneEditor::History::IsClean(2));
}

// --- The editor desktop ---------------------------------------------------------------------

// The page made again over the test level, with a desktop file of that
// text in the profile (none for an empty text).
class EditorPageDesktop : public EditorPage {
 protected:
  void Reopen(const std::string& desktop) {
    if (page_) page_->Destroy();
    page_ = nullptr;
    (void)std::filesystem::remove(DesktopPath());
    if (!desktop.empty()) (void)Put("map/profile_editor_desktop.set", desktop);
    SceneEditor::State::ResetLoadedForTests();
    SceneEditor::State::SetNode().ResetForTests();
    page_ = new eEditorPageStandIn();
    page_->SetParent(desktop_);
    page_->Create();
    page_->Activate();
  }
  void Close() {
    page_->Destroy();
    page_ = nullptr;
  }
  std::string DesktopPath() const { return Disk("map/profile_editor_desktop.set"); }
  std::string DesktopText() const { return folder_.Read("resource/map/profile_editor_desktop.set"); }
  static Core::eConsoleVariable& Grid() { return *Core::FindVariable("v_gridArea"); }
};

// A console variable the designer changed is read back when the page is
// made and written when it closes, so that the next page has it again.
TEST_F(EditorPageDesktop, TheDesktopIsReadWhenThePageIsMadeAndWrittenWhenItCloses) {
  Reopen("{editor_desktop {set {v_gridarea 1}}}");
  EXPECT_TRUE(SceneEditor::State::IsLoaded());
  EXPECT_TRUE(Grid().GetBool()) << "read when the page was made";
  (void)std::filesystem::remove(DesktopPath());
  Close();
  const std::string written = DesktopText();
  EXPECT_NE(written.find("v_gridarea"), std::string::npos) << "written when the page closed: " << written;

  Grid().SetBool(false);
  Reopen(written);
  EXPECT_TRUE(Grid().GetBool()) << written;
}

// Neither a file that does not read nor one that cannot be written costs
// more than a warning: the page opens with its bars and closes, and a
// damaged file changes no setting.
TEST_F(EditorPageDesktop, ADamagedOrUnwritableDesktopFileWarnsAndThePageStillOpensAndCloses) {
  struct eCase {
    const char* what;
    const char* desktop;
    bool blocked;  // a folder where the file is written
    const char* warning;
  } const cases[] = {
      {"another identifier", "{other {set {v_gridarea 1}}}", false,
       "desktop settings file (/map/profile_editor_desktop.set) is corrupted"},
      {"not a block", "v_gridarea 1", false, "desktop settings file (/map/profile_editor_desktop.set) is corrupted"},
      {"a folder in the file's place", "", true, "can't save desktop settings file (/map/profile_editor_desktop.set)"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CoreTests::eWarnings warnings;
    if (c.blocked) {
      page_->Destroy();
      (void)std::filesystem::remove(DesktopPath());
      std::filesystem::create_directories(DesktopPath());
      SceneEditor::State::ResetLoadedForTests();
      page_ = new eEditorPageStandIn();
      page_->SetParent(desktop_);
      page_->Create();
      page_->Activate();
    } else {
      Reopen(c.desktop);
    }
    EXPECT_NE(page_->GetMapBar(), nullptr);
    EXPECT_NE(page_->GetMissionBar(), nullptr);
    EXPECT_FALSE(Grid().GetBool()) << "no setting from a damaged file";
    Close();
    EXPECT_EQ(warnings.Count(c.warning), 1u) << testing::PrintToString(warnings.Lines());
    if (c.blocked) {
      EXPECT_TRUE(std::filesystem::is_directory(DesktopPath()));
      std::filesystem::remove_all(DesktopPath());
    }
    Reopen("");
  }
}

}  // namespace ShellTests
