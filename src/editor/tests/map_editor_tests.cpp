#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "editor/browser/file_browser_box.h"
#include "editor/land/land_context.h"
#include "editor/map_editor.h"
#include "editor/tests/shell_fixture.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "platform/posix_files.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "scene/files/level_location.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"
#include "view/big_mesh/big_mesh.h"

namespace ShellTests {

using SceneEditor::eMapEditor;

class MapEditor : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shell_ = MakeShell<eMapEditor>("map_editor");
    ASSERT_NE(shell_, nullptr);
  }
  std::string Title() const { return shell_->GetTitleButton()->GetCaption(); }
  // Answers the last confirm box.
  void Answer(int32_t code) {
    eConfirmBox* box = LastBox<eConfirmBox>();
    ASSERT_NE(box, nullptr);
    box->EndDialog(code);
  }

  eMapEditor* shell_ = nullptr;
};

// The title: the map caption, the red mark while the map is modified, the
// map's name or the untitled text; refreshed by UpdateTitle.
TEST_F(MapEditor, TheTitleShowsTheNameAndTheRedMarkWhileModified) {
  EXPECT_EQ(Title(), "mapeditor/maptest");
  Modify(1);
  shell_->UpdateTitle();
  EXPECT_EQ(Title(), "mapeditor/map<c(ff8080ff)>*</c>test");
  Modify(2);  // a mission change is not the map's
  shell_->UpdateTitle();
  EXPECT_EQ(Title(), "mapeditor/map<c(ff8080ff)>*</c>test");
  Scene::SetLevelLocation(Scene::eLevelLocation());
  shell_->UpdateTitle();
  EXPECT_EQ(Title(), "mapeditor/map<c(ff8080ff)>*</c>mapeditor/untitled");
  SceneEditor::History::MarkSaved(1);
  shell_->UpdateTitle();
  EXPECT_EQ(Title(), "mapeditor/mapmapeditor/untitled");
}

// A map whose files are not all writable (a file without any write bit,
// also when the test runs as the superuser, to whom the system would grant
// the write) is not saved at all: the error channel says so, the map file
// keeps its bytes and the map stays modified. Writable again, the save goes
// through, says so and clears the mark.
TEST_F(MapEditor, SaveRefusesAMapWithAReadOnlyFileAndSavesAWritableOne) {
  const std::string file = Disk("map/test/map");
  const std::string land = Put("map/test/map.ply", "land");
  const std::string before = TestSupport::ReadFile(file);
  for (const std::string& locked : {file, land}) {
    SCOPED_TRACE(locked);
    Modify(1);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    {
      const CoreTests::eConsoleLines errors({"con_errors"});
      shell_->SendNotify(GUI::eRscBar::kCommandSave, nullptr);
      ASSERT_FALSE(errors.Lines().empty());
      EXPECT_NE(errors.Lines().back().find("Can't save map \"test\""), std::string::npos) << errors.Lines().back();
    }
    EXPECT_EQ(TestSupport::ReadFile(file), before) << "nothing written";
    EXPECT_TRUE(shell_->IsModified());
    ASSERT_EQ(chmod(locked.c_str(), 0644), 0);
  }
  {
    const CoreTests::eConsoleLines debugs({"con_debugs"});
    shell_->SendNotify(GUI::eRscBar::kCommandSave, nullptr);
    bool said = false;
    for (const std::string& line : debugs.Lines()) said = said || line.find("Map \"test\" is saved") != std::string::npos;
    EXPECT_TRUE(said);
  }
  EXPECT_FALSE(shell_->IsModified());
  EXPECT_NE(TestSupport::ReadFile(file), before) << "the scene manager wrote the map";
}

// The files a save replaces: the map file and its land files, the grass
// file only when it exists.
TEST_F(MapEditor, TheFilesToCheckAreTheMapAndItsLandFiles) {
  EXPECT_EQ(shell_->GetFilesToCheck(""),
            (std::vector<std::string>{"/map/test/map", "/map/test/map.ply", "/map/test/map.net"}));
  Put("map/other/map.grs", "grass");
  IO::Repository::Mount("resource/map/", "resource/map/");
  EXPECT_EQ(shell_->GetFilesToCheck("other"), (std::vector<std::string>{"/map/other/map", "/map/other/map.ply",
                                                                         "/map/other/map.net", "/map/other/map.grs"}));
}

// Save without a map name turns into Save As, which opens the map picker
// to save (nothing to lose: no mission).
TEST_F(MapEditor, SavingAnUntitledMapOpensThePickerToSave) {
  Scene::SetLevelLocation(Scene::eLevelLocation());
  shell_->SendNotify(GUI::eRscBar::kCommandSave, nullptr);
  eTestBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->mustExist);
  EXPECT_EQ(browser->title, "Save as..");
  EXPECT_EQ(std::string(browser->root.c_str()), "/map/");
  EXPECT_EQ(browser->exts, "map");
}

// Save As onto a listed map asks first; yes saves there, reloads the map
// without a mission and says so. Onto a new name it saves at once. A name
// outside the maps folder is refused.
TEST_F(MapEditor, SaveAsOntoAnExistingMapAsksThenReloadsWithoutTheMission) {
  std::vector<std::string> maps;
  SceneEditor::ListMaps(maps);
  EXPECT_EQ(maps, (std::vector<std::string>{"other", "test"}));

  const CoreTests::eConsoleLines debugs({"con_debugs"});
  shell_->SendNotify(eMapEditor::kCommandSaveAsAsk, nullptr);  // no mission: no question
  ASSERT_NE(Browser(), nullptr);
  Browser()->Choose("/map/other");
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(BoxText(box).find("mapeditor/save_map_exist"), std::string::npos) << BoxText(box);
  EXPECT_EQ(TestSupport::ReadFile(Disk("map/other/map")), "{map\n}") << "nothing written before the answer";
  Answer(eDialogBox::kYes);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "other");
  EXPECT_NE(TestSupport::ReadFile(Disk("map/other/map")).find("crate"), std::string::npos);
  bool said = false;
  for (const std::string& line : debugs.Lines()) said = said || line.find("Map saved as 'other'") != std::string::npos;
  EXPECT_TRUE(said);

  shell_->SendNotify(eMapEditor::kCommandSaveAsAsk, nullptr);
  Browser()->Choose("/map/fresh");
  EXPECT_EQ(LastBox<eConfirmBox>(), nullptr);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "fresh");
  EXPECT_EQ(Scene::GetLevelLocation().folder, "/map/fresh/") << "the land's files are read from the new folder";
  EXPECT_TRUE(Platform::FileExists(Disk("map/fresh/map")));

  shell_->SendNotify(eMapEditor::kCommandSaveAsAsk, nullptr);
  Browser()->Choose("/elsewhere/x");
  EXPECT_NE(LastBox<eMessageBox>(), nullptr);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "fresh");
}

// The map saved under another name is loaded again from its new folder and
// seen from where the designer looked before, not from the camera a level
// load starts with; so is a map loaded again by Reload.
TEST_F(MapEditor, SaveAsAndReloadKeepTheView) {
  eCamera& camera = eCamera::Perspective();
  for (const int32_t command : {eMapEditor::kCommandSaveAsAsk, eMapEditor::kCommandReload}) {
    SCOPED_TRACE(command);
    camera.SetPosition(Vec3(123.0f + command, -45.0f, camera.GetTarget().z));
    camera.SetDistance(777.0f);
    camera.SetViewAngle(0.9f);
    camera.SetYawAngle(0.4f);
    camera.Update("test");
    eCameraState view;
    view.Capture();
    shell_->SendNotify(command, nullptr);
    if (command == eMapEditor::kCommandSaveAsAsk) {
      ASSERT_NE(Browser(), nullptr);
      Browser()->Choose("/map/fresh");
      ASSERT_EQ(Scene::GetLevelLocation().ToString(), "fresh");
    }
    EXPECT_EQ(camera.GetTarget().x, view.position.x);
    EXPECT_EQ(camera.GetTarget().y, view.position.y);
    EXPECT_EQ(camera.GetDistance(), view.distance);
    EXPECT_EQ(camera.GetViewAngle(), view.viewAngle);
    EXPECT_EQ(camera.GetYawAngle(), view.yawAngle);
  }
}

// Save As with a mission loaded warns that the mission is dropped, even
// when it is unchanged.
TEST_F(MapEditor, SaveAsWithAMissionLoadedWarnsFirst) {
  Load("test:m1");
  shell_->SendNotify(eMapEditor::kCommandSaveAsAsk, nullptr);
  EXPECT_EQ(Browser(), nullptr);
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(BoxText(box).find("mapeditor/mission_lost"), std::string::npos);
  Answer(eDialogBox::kYes);
  EXPECT_NE(Browser(), nullptr);
}

// Every command that reloads the level (New, Load, Reload) drops the map
// and the mission with it: it asks when either is changed, naming the
// changed ones, and nothing when neither is; "no" keeps the level and its
// changes. New on an unchanged map loads an empty level at once and posts
// event 1046 (the landscape set-up).
TEST_F(MapEditor, EveryReloadAsksWhenEitherDocumentIsChanged) {
  struct eHeard : eEventable {
    void HandleEvent(eEvent& event) override { ids.push_back(event.id); }
    std::vector<int> ids;
  } heard;
  heard.Subscribe(eMapEditor::kEventNewMap);
  shell_->SendNotify(eMapEditor::kCommandNew, nullptr);
  EXPECT_EQ(LastBox<eConfirmBox>(), nullptr) << "an unchanged map is dropped without a question";
  EXPECT_EQ(Scene::GetLevelLocation().mapName, "");
  EXPECT_TRUE(heard.ids.empty()) << "posted, not sent";
  eEvent::DispatchDeferred();
  EXPECT_EQ(heard.ids, std::vector<int>{eMapEditor::kEventNewMap});

  const struct {
    int32_t command;
    bool map, mission;
    const char* question;  // null: none
  } cases[] = {
      {eMapEditor::kCommandNew, true, false, "mapeditor/data_lost"},
      {eMapEditor::kCommandNew, false, true, "missioneditor/data_lost"},
      {eMapEditor::kCommandLoad, false, true, "missioneditor/data_lost"},
      {eMapEditor::kCommandLoad, true, true, "mapeditor/all_lost"},
      {eMapEditor::kCommandLoad, false, false, nullptr},
      {eMapEditor::kCommandReload, true, false, "mapeditor/data_lost"},
      {eMapEditor::kCommandReload, false, true, "missioneditor/data_lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << ", map " << c.map << ", mission " << c.mission);
    Load("test:m1");
    if (c.map) Modify(1);
    if (c.mission) Modify(2);
    shell_->SendNotify(c.command, nullptr);
    eConfirmBox* box = LastBox<eConfirmBox>();
    if (!c.question) {
      EXPECT_EQ(box, nullptr);
      if (eTestBrowser* browser = Browser()) browser->EndDialog(eDialogBox::kCancel);
      continue;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), c.question);
    Answer(eDialogBox::kNo);
    EXPECT_EQ(Scene::GetLevelLocation().ToString(), "test:m1");
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_EQ(shell_->IsModified(), c.map);
    EXPECT_EQ(SceneEditor::History::IsClean(2), !c.mission);
  }

  Load("test");
  shell_->SendNotify(eMapEditor::kCommandLoad, nullptr);
  ASSERT_NE(Browser(), nullptr);
  EXPECT_TRUE(Browser()->mustExist);
  EXPECT_EQ(std::string(Browser()->value.c_str()), "/map/test");
  Browser()->Choose("/map/other");
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "other");
}

// A level that fails to load (here a damaged map file) ends nothing: the
// error line names the file, no level is left, the title says so, and save,
// save as and the land mode are refused until a level loads again.
TEST_F(MapEditor, ALevelThatFailsToLoadIsSaidAndTheEditorGoesOn) {
  Put("map/broken/map", "{map\n  {Nonsense}\n}");
  IO::Repository::Mount("resource/map/", "resource/map/");
  const CoreTests::eConsoleLines lines({"con_errors", "con_debugs"});
  shell_->SendNotify(eMapEditor::kCommandLoad, nullptr);
  ASSERT_NE(Browser(), nullptr);
  Browser()->Choose("/map/broken");
  EXPECT_EQ(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(lines.Count("Level \"broken\" not loaded: unexpected token (/map/broken/map, 2)"), 1u)
      << testing::PrintToString(lines.Lines());
  EXPECT_EQ(Title(), "mapeditor/mapmapeditor/no_map");
  EXPECT_FALSE((shell_->GetModeButton(eMapEditor::kModeLand)->flags & eDialog::kEnabled));

  shell_->SendNotify(eMapEditor::kCommandSave, nullptr);
  shell_->SendNotify(eMapEditor::kCommandSaveAsAsk, nullptr);
  EXPECT_EQ(Browser(), nullptr);
  EXPECT_EQ(lines.Count("No map saved: no map is loaded"), 2u);
  EXPECT_EQ(lines.Count("is saved"), 0u);
  shell_->SendNotify(eMapEditor::kCommandMenu, nullptr);
  ASSERT_NE(shell_->GetMenu(), nullptr);
  EXPECT_FALSE((shell_->GetMenu()->FindByPath("save")->flags & eDialog::kEnabled));
  EXPECT_FALSE((shell_->GetMenu()->FindByPath("saveas")->flags & eDialog::kEnabled));
  EXPECT_TRUE((shell_->GetMenu()->FindByPath("load")->flags & eDialog::kEnabled));
  shell_->DestroyMenu();

  shell_->SendNotify(eMapEditor::kCommandLoad, nullptr);
  ASSERT_NE(Browser(), nullptr);
  Browser()->Choose("/map/other");
  EXPECT_NE(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Title(), "mapeditor/mapother");
  EXPECT_TRUE((shell_->GetModeButton(eMapEditor::kModeLand)->flags & eDialog::kEnabled));
}

// New with the game folder's land description and its blank land (the
// files beside the description, which a map without a folder reads): an
// empty level whose land has a mesh without faces, ready for the landscape
// set-up.
TEST_F(MapEditor, NewLoadsTheGameFoldersBlankLand) {
  const std::string shipped = std::string(KESTRAND_SAMPLE_DATA) + "/resource/entity/service/land/";
  for (const char* name : {"land.def", "map.ply", "map.net"}) {
    Put(std::string("entity/service/land/") + name, TestSupport::ReadFile(shipped + name));
  }
  IO::Repository::Mount("resource/entity/", "resource/entity/");
  shell_->SendNotify(eMapEditor::kCommandNew, nullptr);
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  eGameEntity* land = Scene::Land();
  ASSERT_NE(land, nullptr);
  SceneEditor::eLandContext context;
  context.Bind(land);
  ASSERT_NE(context.bigMesh, nullptr);
  EXPECT_EQ(context.bigMesh->GetFaceCount(), 0);
  EXPECT_NE(context.heightmapExtender, nullptr);
  EXPECT_EQ(Title(), "mapeditor/mapmapeditor/untitled");
}

// The camera clipping check box follows cam_clip when the desktop file was
// read (126) and when the simulate mode starts (1055); a click sets it.
TEST_F(MapEditor, TheCameraClipBoxFollowsCamClip) {
  Core::eConsoleVariable* clip = Core::FindVariable("cam_clip");
  ASSERT_NE(clip, nullptr);
  eCheckbox* box = shell_->GetCameraClipBox();
  ASSERT_NE(box, nullptr);
  clip->SetInt(0);
  eEvent read;
  read.id = eMapEditor::kEventDesktopRead;
  eEvent::Send(read);
  ASSERT_EQ(box->state, eCheckbox::kUnchecked);
  for (int id : {eMapEditor::kEventDesktopRead, eMapEditor::kEventSimulateStarts}) {
    SCOPED_TRACE(id);
    clip->SetInt(1);
    EXPECT_EQ(box->state, eCheckbox::kUnchecked) << "only at the event";
    eEvent event;
    event.id = id;
    eEvent::Send(event);
    EXPECT_EQ(box->state, eCheckbox::kChecked);
    clip->SetInt(0);
    eEvent::Send(event);
    EXPECT_EQ(box->state, eCheckbox::kUnchecked);
  }
  box->state = eCheckbox::kChecked;
  box->OnStateChanged();
  EXPECT_EQ(clip->GetInt(), 1);
  clip->SetInt(0);
}

// The menu's entries; reload is disabled for an untitled map.
TEST_F(MapEditor, TheMenuOffersTheFileCommandsAndNoReloadForAnUntitledMap) {
  shell_->SendNotify(SceneEditor::eComplexEditorBar::kCommandMenu, nullptr);
  eDialog* menu = shell_->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetSize().x, 180);
  for (const char* key : {"missioneditor/save", "missioneditor/saveas", "missioneditor/reload", "missioneditor/load",
                          "mapeditor/new", "missioneditor/exit"}) {
    const std::string name = std::string(key).substr(std::string(key).find('/') + 1);
    eDialog* button = menu->FindByPath(name);
    ASSERT_NE(button, nullptr) << key;
    EXPECT_EQ(button->GetCaption(), key) << "the text of the key";
    EXPECT_TRUE(button->flags & eDialog::kEnabled) << key;
  }
  shell_->DestroyMenu();
  Scene::SetLevelLocation(Scene::eLevelLocation());
  shell_->SendNotify(SceneEditor::eComplexEditorBar::kCommandMenu, nullptr);
  ASSERT_NE(shell_->GetMenu(), nullptr);
  EXPECT_FALSE(shell_->GetMenu()->FindByPath("reload")->flags & eDialog::kEnabled);
}

}  // namespace ShellTests

namespace ShellTests {

// The quit request (event 2) as the dialog base sends it, with the prompt
// counter in its third word, heard after the shells: whether the default
// quit would happen now (the counter still 0). The listener raises the
// counter so that no test ends the program.
class QuitRequest : public MapEditor {
 protected:
  struct eListener : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id != 2) return;
      int32_t& counter = *reinterpret_cast<int32_t*>(event.data);
      quits += counter == 0 ? 1 : 0;
      ++counter;
    }
    int quits = 0;
  };
  void SetUp() override {
    MapEditor::SetUp();
    listener_.Subscribe(2);
  }
  // What the dialog base sends on command 2.
  static int32_t Quit() {
    int32_t counter = 0;
    eEvent event;
    event.id = 2;
    event.data = reinterpret_cast<intptr_t>(&counter);
    eEvent::Send(event);
    return counter;
  }

  eListener listener_;
};

// A modified map asks before the quit and holds it back; "no" marks the map
// saved and asks to quit again, which now goes through.
TEST_F(QuitRequest, NoMarksTheMapSavedAndQuits) {
  EXPECT_EQ(Quit(), 1);
  EXPECT_EQ(listener_.quits, 1) << "an unchanged map lets the program quit";
  EXPECT_EQ(LastBox<eConfirmBox>(), nullptr);
  Modify(1);
  Quit();
  EXPECT_EQ(listener_.quits, 1) << "the prompt holds the quit back";
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box), "Map \"test\" was changed!\nDo you want to save it?");
  Answer(eDialogBox::kNo);
  EXPECT_FALSE(shell_->IsModified());
  EXPECT_EQ(listener_.quits, 2);
  EXPECT_EQ(TestSupport::ReadFile(Disk("map/test/map")), "{map\n  {Entity \"crate\" 0x11}\n}") << "nothing saved";
}

// "yes" saves the map, then asks to quit again.
TEST_F(QuitRequest, YesSavesThenQuits) {
  Modify(1);
  Quit();
  Answer(eDialogBox::kYes);
  EXPECT_FALSE(shell_->IsModified());
  EXPECT_NE(TestSupport::ReadFile(Disk("map/test/map")), "{map\n  {Entity \"crate\" 0x11}\n}");
  EXPECT_EQ(listener_.quits, 1);
}

// While simulating the question offers to end the simulate mode (yes
// clicks the page's "simulate" switch), not to save.
TEST_F(QuitRequest, WhileSimulatingTheQuestionOffersToEndTheSimulateMode) {
  bool clicked = false;
  eDialog* simulate = GUI::CreatePanel(desktop_, tPoint2<int>(10, 10), tPoint2<int>(0, 0));
  simulate->SetName("simulate");
  struct eSwitch : eDialog {
    explicit eSwitch(bool& flag) : clicked(flag) {}
    void OnNotify(eNotifyInfo& info) override { clicked = clicked || info.command == 77; }
    bool& clicked;
  };
  auto* page = new eSwitch(clicked);
  page->Create();
  page->SetParent(desktop_);
  simulate->MapNotify(page, 3, 77);
  Modify(1);
  Manager().StartPlay();
  Quit();
  eConfirmBox* box = LastBox<eConfirmBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box),
            "Map \"test\" was changed!\nYou have to finish the simulate mode to save it.\nDo you want to finish the "
            "simulate mode?");
  Answer(eDialogBox::kYes);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(shell_->IsModified());
  EXPECT_EQ(listener_.quits, 0);
}

}  // namespace ShellTests

namespace ShellTests {

// The map editor's Load through the real folder picker "map_browser": it
// lists the maps' folders below "/map/", and the folder chosen is loaded.
TEST_F(MapEditor, LoadThroughTheFolderPickerLoadsTheChosenMap) {
  GuiTests::PutScrollerPictures();
  for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
    GuiTests::PutStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
  }
  shell_->browserName = "map_browser";
  shell_->SendNotify(eMapEditor::kCommandLoad, nullptr);
  auto* box = LastBox<SceneEditor::eFileBrowserBox>();
  ASSERT_NE(box, nullptr);
  RunMs(10);  // the picker fills on its timer
  box->tree->SelectPath(SceneEditor::eFileBrowserBox::TreePath("other"), false);
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(Scene::GetLevelLocation().ToString(), "other");
}

}  // namespace ShellTests
