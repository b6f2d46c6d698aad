#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/desktop_state.h"
#include "editor/dialogs_by_name.h"
#include "editor/mission_editor.h"
#include "editor/tests/shell_fixture.h"
#include "gui/input_root.h"
#include "io/sdl_writer.h"
#include "testsupport/core/log_capture.h"
#include "platform/posix_files.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"

namespace ShellTests {

using SceneEditor::eMissionEditor;

class MissionEditor : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Load("test:m1");
    shell_ = MakeShell<eMissionEditor>("mission_editor");
    ASSERT_NE(shell_, nullptr);
  }
  void Answer(int32_t code) {
    eConfirmBox* box = LastBox<eConfirmBox>();
    ASSERT_NE(box, nullptr);
    box->EndDialog(code);
  }
  static bool Said(const CoreTests::eConsoleLines& lines, const std::string& text) {
    for (const std::string& line : lines.Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  eMissionEditor* shell_ = nullptr;
};

// Without a map there is no folder for the mission: Save As says so and
// opens nothing.
TEST_F(MissionEditor, SaveAsWithoutAMapAsksToSaveTheMapFirst) {
  Scene::SetLevelLocation(Scene::eLevelLocation());
  shell_->SendNotify(eMissionEditor::kCommandSaveAsBrowse, nullptr);
  eMessageBox* box = LastBox<eMessageBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(BoxText(box).find("You have to save the Map before."), std::string::npos) << BoxText(box);
  EXPECT_EQ(Browser(), nullptr);
}

// A read-only mission file is not replaced (also as the superuser); a
// writable one is saved and the mark goes. Save As to a new name writes
// the new mission beside the map; onto an existing one asks first.
TEST_F(MissionEditor, SaveChecksTheMissionFileAndSaveAsAsksBeforeReplacing) {
  const std::string file = Disk("map/test/m1.mi");
  const std::string before = TestSupport::ReadFile(file);
  Modify(2);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  {
    const CoreTests::eConsoleLines errors({"con_errors"});
    shell_->SendNotify(GUI::eRscBar::kCommandSave, nullptr);
    EXPECT_TRUE(Said(errors, "Can't write to m1"));
  }
  EXPECT_EQ(TestSupport::ReadFile(file), before);
  EXPECT_TRUE(shell_->IsModified());
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  {
    const CoreTests::eConsoleLines debugs({"con_debugs"});
    shell_->SendNotify(GUI::eRscBar::kCommandSave, nullptr);
    EXPECT_TRUE(Said(debugs, "Current mission saved"));
  }
  EXPECT_FALSE(shell_->IsModified());

  shell_->SendNotify(eMissionEditor::kCommandSaveAsBrowse, nullptr);
  ASSERT_NE(Browser(), nullptr);
  EXPECT_EQ(std::string(Browser()->value.c_str()), "/map/test/m1.mi");
  EXPECT_EQ(std::string(Browser()->root.c_str()), "/map/test/");
  EXPECT_EQ(Browser()->exts, ".mi");
  Browser()->Choose("/map/test/m2.mi");
  EXPECT_EQ(LastBox<eConfirmBox>(), nullptr);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m2");
  EXPECT_TRUE(Platform::FileExists(Disk("map/test/m2.mi")));

  shell_->SendNotify(eMissionEditor::kCommandSaveAsBrowse, nullptr);
  Browser()->Choose("/map/test/m1.mi");
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(BoxText(box).find("missioneditor/save_mission_exist"), std::string::npos);
  Answer(eDialogBox::kNo);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m2");
}

// The desktop state "mission_bar" keeps the current mode, written only when
// it is not 0; reading it opens the shell in that mode.
TEST_F(MissionEditor, TheDesktopStateReopensTheSavedMode) {
  const auto written = [] { return IoTests::Written([](eSDLWriter& writer) { SceneEditor::State::WriteDesktop(writer); }); };
  std::string text = written();
  EXPECT_EQ(text.find("mode"), std::string::npos) << text;
  shell_->SelectMode(3);
  text = written();
  EXPECT_NE(text.find("{mode 3}"), std::string::npos) << text;
  shell_->SelectMode(0);
  IoTests::eTextReader reader("{editor_desktop {mission_bar {mode 5}}}");
  ASSERT_TRUE(SceneEditor::State::ReadDesktop(*reader, "text"));
  EXPECT_EQ(shell_->GetCurrentMode(), 5);
  EXPECT_TRUE(shell_->GetModeBar(5)->IsVisibleInChain());
}

// Entities placed in the actors mode (1) belong to the mission (layer 2);
// in every other mode to no layer.
TEST_F(MissionEditor, TheEditingLayerIsTheMissionsOnlyInTheActorsMode) {
  for (int mode : {1, 0, 3, 1, 7}) {
    SCOPED_TRACE(mode);
    shell_->SelectMode(mode);
    EXPECT_EQ(Scene::GetEditingLayer(), mode == 1 ? 2 : 0);
  }
}

// F8 opens and closes the mission state window only while simulating; the
// end of the simulate mode (1056) closes it. F9 toggles the properties.
TEST_F(MissionEditor, F8TogglesTheMissionStateOnlyWhileSimulating) {
  constexpr int32_t kF8 = 0x42;
  constexpr int32_t kF9 = 0x43;
  Press(kF8);
  EXPECT_EQ(GUI::FindDialog("mission_state"), nullptr);
  Manager().StartPlay();
  Press(kF8);
  EXPECT_NE(GUI::FindDialog("mission_state"), nullptr);
  // The window took the keyboard focus into its property tree, which keeps
  // the keys; the designer goes back to the scene first.
  GUI::SetKeyboardFocus(nullptr);
  Press(kF8);
  // The window is a dialog box: closed, it is destroyed after the dispatch.
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(GUI::FindDialog("mission_state"), nullptr);
  Press(kF8);
  ASSERT_NE(GUI::FindDialog("mission_state"), nullptr);
  eEvent ends;
  ends.id = eMissionEditor::kEventSimulateEnds;
  eEvent::Send(ends);
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(GUI::FindDialog("mission_state"), nullptr);
  Press(kF9);
  EXPECT_NE(GUI::FindDialog("mission_properties"), nullptr);
}

// A modified mission is unloaded only after the question: "no" keeps it,
// and nothing is said; "yes" loads the map alone.
TEST_F(MissionEditor, UnloadAsksFirstWhenTheMissionIsModified) {
  Modify(2);
  const CoreTests::eConsoleLines debugs({"con_debugs"});
  shell_->SendNotify(eMissionEditor::kCommandUnload, nullptr);
  ASSERT_NE(LastBox<eConfirmBox>(), nullptr);
  EXPECT_NE(BoxText(LastBox<eConfirmBox>()).find("missioneditor/data_lost"), std::string::npos);
  EXPECT_FALSE(Said(debugs, "Unloading mission ..."));
  Answer(eDialogBox::kNo);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m1");
  EXPECT_FALSE(Said(debugs, "Unloading mission ..."));
  shell_->SendNotify(eMissionEditor::kCommandUnload, nullptr);
  Answer(eDialogBox::kYes);
  EXPECT_TRUE(Said(debugs, "Unloading mission ..."));
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test");
  // Loading it again through the picker: the map folder and the mission.
  SceneEditor::History::Clear(6);
  shell_->SendNotify(eMissionEditor::kCommandLoad, nullptr);
  ASSERT_NE(Browser(), nullptr);
  EXPECT_EQ(std::string(Browser()->root.c_str()), "/map/");
  Browser()->Choose("/map/test/m1.mi");
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m1");
  EXPECT_EQ(Scene::GetLevelLocation().folder, "/map/test/") << "the land's files are read from the map's folder";
}

// The mission's Load, Unload and Reload reload the map too: a changed map
// is asked about as well, and "no" keeps it changed.
TEST_F(MissionEditor, LoadUnloadAndReloadAskAboutAChangedMap) {
  for (const int32_t command :
       {eMissionEditor::kCommandLoad, eMissionEditor::kCommandUnload, eMissionEditor::kCommandReload}) {
    SCOPED_TRACE(command);
    Modify(1);
    shell_->SendNotify(command, nullptr);
    ASSERT_NE(LastBox<eConfirmBox>(), nullptr);
    EXPECT_EQ(BoxText(LastBox<eConfirmBox>()), "mapeditor/data_lost");
    Answer(eDialogBox::kNo);
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m1");
    EXPECT_FALSE(SceneEditor::History::IsClean(1));
    SceneEditor::History::Clear(6);
  }
}

// The title and the selection of a mode by the editor page (event 1065,
// kind 2).
TEST_F(MissionEditor, TheTitleAndThePagesModeSelection) {
  EXPECT_EQ(shell_->GetTitleButton()->GetCaption(), "missioneditor/missionm1");
  Modify(2);
  shell_->UpdateTitle();
  EXPECT_EQ(shell_->GetTitleButton()->GetCaption(), "missioneditor/mission<c(ff8080ff)>*</c>m1");
  eEvent select;
  select.id = eMissionEditor::kEventSelectShell;
  select.data = 2;
  select.extra1 = 6;
  eEvent::Send(select);
  EXPECT_EQ(shell_->GetCurrentMode(), 6);
  select.data = 1;  // the map's
  select.extra1 = 2;
  eEvent::Send(select);
  EXPECT_EQ(shell_->GetCurrentMode(), 6);
}

// A modified mission asks before the quit (the counter raised, so the
// default quit waits); "no" marks it saved and asks to quit again, which the
// shell then lets through.
TEST_F(MissionEditor, TheQuitRequestAsksAboutAModifiedMission) {
  struct eListener : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id != 2) return;
      int32_t& counter = *reinterpret_cast<int32_t*>(event.data);
      quits += counter == 0 ? 1 : 0;
      ++counter;
    }
    int quits = 0;
  } listener;
  listener.Subscribe(2);
  Modify(2);
  int32_t counter = 0;
  eEvent quit;
  quit.id = 2;
  quit.data = reinterpret_cast<intptr_t>(&counter);
  eEvent::Send(quit);
  EXPECT_EQ(listener.quits, 0);
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box), "Mission \"m1\" was changed!\nDo you want to save it?");
  Answer(eDialogBox::kNo);
  EXPECT_FALSE(shell_->IsModified());
  EXPECT_EQ(listener.quits, 1);
}

}  // namespace ShellTests
