/*
 * Runs the map page of the editor: a title button, a camera clip checkbox, four mode bars and a
 * menu to save, reload, load and create maps. Actions arrive as commands in OnNotify, and one that
 * needs an answer opens a box or browser mapped to a follow-up command, so an operation is often a
 * chain of notifications; for Save as, targetName carries the chosen name along it. Reload,
 * LoadChosen and NewMap all go through LoadLevel and then AfterLoad, which brings the browser
 * folder, the land button and the title back into step. Whether the map counts as modified is
 * decided by History alone.
 */
#include "editor/map_editor.h"

#include <iterator>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/history.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/standard_boxes.h"
#include "io/file_system.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "render/camera_state.h"
#include "scene/camera/aim_at_level.h"
#include "scene/editing_layer.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/play_flag.h"

namespace SceneEditor {

namespace {

constexpr const char* kMapRoot = "/map/";

// The position in this table is the mode's index, used by SelectMode, modeButtons_ and the extra1
// of kEventSelectShell. Reordering the rows means keeping kModeLand in step.
const eComplexEditorBar::eModeDesc kMapModes[eMapEditor::kModeCount] = {
    {"entity_map", "mapeditor/entity", "se_map_entity_manager"},
    {"land", "mapeditor/land", "se_land_manager"},
    {"clip", "mapeditor/clip", "se_clipping_manager"},
    {"edifice", "mapeditor/edifice", "se_edifice_manager"},
};

const GUI::eDialogRegistrar g_mapEditor("map_editor", []() -> eDialog* {
  auto* editor = new eMapEditor();
  editor->SetName("map_editor");
  return editor;
});

Core::eConsoleVariable* CameraClipVariable() { return Core::FindVariable("cam_clip"); }

Scene::eManager* Manager() { return Scene::GetManager(); }

// The folder of the current map as the map browser shows it: "/map/" and the
// name, without a trailing '/'.
std::string CurrentMapFolder() {
  const std::string& name = Scene::GetLevelLocation().mapName;
  // An untitled map has no folder of its own, so the browser gets the root, which keeps its
  // trailing '/'.
  if (name.empty()) return kMapRoot;
  std::string folder = eResourceName::GetPartOf(Scene::eLevelLocation::GetMapFile(name), eResourceName::PartFolder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// Turns the folder of each entry found into a map name by cutting the root and the trailing
// slashes: "/map/town/" becomes "town", "/map/a/b/" becomes "a/b". Entries lying directly in the
// root leave an empty name and are skipped.
void ListMaps(std::vector<std::string>& out) {
  out.clear();
  const std::string root = kMapRoot;
  for (IO::Repository::eIterator it(eResourceName(kMapRoot), "/map"); it.IsValid(); it.Next()) {
    std::string folder = it.GetName().GetPart(eResourceName::PartFolder);
    if (folder.compare(0, root.size(), root) != 0) continue;
    folder = folder.substr(root.size());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder.empty()) continue;
    bool seen = false;
    // Several entries can share a folder, so a name is added only once, in the order of first
    // sight.
    for (const std::string& name : out) seen = seen || name == folder;
    if (!seen) out.push_back(folder);
  }
}

// The order of steps matters: the title button's height places the checkbox, the checkbox's height
// places the mode bars, and SelectMode and UpdateLandState need the bars and modeButtons_ in
// place. Events are subscribed to last, when all the widgets they touch exist.
void eMapEditor::Create() {
  eComplexEditorBar::Create();
  if (GetParent()) Resize(GetParent()->GetSize().x, GetParent()->GetSize().y);
  browserName = "map_browser";
  extensions = "map";
  rootFolder = kMapRoot;
  value = CurrentMapFolder();
  eDialog* panel = CreatePanel();
  panel->SetName("panel");
  CreateModeGroup(panel, kMapModes, kModeCount);
  for (int32_t i = 0; i < kModeCount; ++i) modeButtons_[static_cast<size_t>(i)] = GetModeButton(i);
  CreateTitleButton(panel);
  const int32_t titleHeight = titleButton_->GetSize().y;
  cameraClip_ = GUI::CreateCheckbox(panel, "Clip camera position", tPoint2<int>(5, titleHeight + 20));
  cameraClip_->SetName("camera_clip");
  // The state is read before the command is mapped, so the first reading can't write back to the
  // variable.
  ReadCameraClip();
  cameraClip_->MapNotify(this, 3, kCommandCameraClip);
  // With a title 30 high and a checkbox 20 high the bars start at 95; in an editor 700 high that
  // leaves them 590.
  const int32_t y = titleHeight + 20 + cameraClip_->GetSize().y + 25;
  CreateModeBars(panel, kMapModes, kModeCount, tPoint2<int>(panel->GetSize().x - 6, GetSize().y - y - 15),
                 tPoint2<int>(3, y));
  BindKey(kKeyO | Device::Input::kCtrl, kCommandLoad, this);
  BindKey(kKeyS | Device::Input::kCtrl, kCommandSave, this);
  SelectMode(0);
  UpdateLandState();
  for (int id : {kEventQuitRequest, kEventSceneCreated, kEventSelectShell, kEventDesktopRead, kEventSimulateStarts}) {
    Subscribe(id);
  }
}

void eMapEditor::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventQuitRequest:
      OnQuitRequest(event);
      break;
    case kEventSceneCreated:
      UpdateLandState();
      break;
    case kEventSelectShell:
      // extra1 is used as a mode index, so it is checked against the table's range first.
      if (event.data == 1 && event.extra1 >= 0 && event.extra1 < kModeCount) {
        SelectMode(event.extra1);
        // SelectMode refuses the land only while the editor is inactive; this call also backs out
        // of it when the level is missing.
        UpdateLandState();
      }
      break;
    case kEventDesktopRead:
    case kEventSimulateStarts:
      ReadCameraClip();
      break;
    default:
      break;
  }
  // Handled or not, each event is passed on to the base class as well.
  eRscBar::HandleEvent(event);
}

void eMapEditor::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandMenu:
      // A menu that is already open is not opened a second time.
      if (IsFileOperationAllowed() && !GetMenu()) OpenMenu();
      return;
    case kCommandSaveNow:
    case kCommandSaveAndQuitNow:
      Save(info.command == kCommandSaveAndQuitNow);
      return;
    case kCommandSaveAsAsk:
      SaveAsAsk();
      return;
    case kCommandSaveAsBrowse:
      if (!IsFileOperationAllowed()) return;
      // The browser answers later with kCommandSaveAsChosen and itself as the source, from which
      // SaveAsChosen takes the name.
      if (eDialog* browser = OpenFileBrowser(true)) browser->MapNotify(this, 3, kCommandSaveAsChosen);
      return;
    case kCommandSaveAsChosen:
      SaveAsChosen(info.source);
      return;
    case kCommandSaveAsNow:
      SaveAsWrite();
      return;
    case kCommandReload:
      DestroyMenu();
      // AskBeforeReload returning true means a question is now open, and its Yes comes back as the
      // confirmed command. Only when there was nothing to ask does the reload run at once; load
      // and new follow the same pattern.
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandReloadConfirmed)) Reload();
      return;
    case kCommandReloadConfirmed:
      Reload();
      return;
    case kCommandQuitWithoutSaving:
      // Nothing is written, but marking the history saved makes IsModified false, so a following
      // quit request passes without the same question.
      History::MarkSaved(History::kKindMap);
      SendNotify(2, nullptr);
      return;
    case kCommandLoad:
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandLoadConfirmed)) LoadAsk();
      return;
    case kCommandLoadConfirmed:
      LoadAsk();
      return;
    case kCommandLoadChosen:
      LoadChosen(info.source);
      return;
    case kCommandNew:
      DestroyMenu();
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandNewConfirmed)) NewMap();
      return;
    case kCommandNewConfirmed:
      NewMap();
      return;
    case kCommandCameraClip:
      if (Core::eConsoleVariable* clip = CameraClipVariable()) {
        clip->SetInt(cameraClip_ && cameraClip_->state == eCheckbox::kChecked ? 1 : 0);
      }
      return;
    default:
      eRscBar::OnNotify(info);
      return;
  }
}

void eMapEditor::ShowModeBar(bool active) {
  // The editing layer is switched only if the page can really be seen; a hidden page must not take
  // it from another.
  if (active && IsVisibleInChain()) Scene::SetEditingLayer(1);
  // kModeCount is one past the last mode, so it matches no bar and none is shown.
  ShowModeBarAt(active ? currentMode_ : kModeCount);
}

void eMapEditor::GetTitle(std::string& out) {
  out = Core::GetText("mapeditor/map");
  // Without a level the title ends here, with neither the modified mark nor a name.
  if (LevelMissing()) {
    out += Core::GetText("mapeditor/no_map");
    return;
  }
  if (IsModified()) out += kModifiedMark;
  const std::string& name = Scene::GetLevelLocation().mapName;
  out += name.empty() ? std::string(Core::GetText("mapeditor/untitled")) : name;
}

void eMapEditor::SelectMode(int32_t index) {
  // The refusal is silent and the current mode stays. Mode 0 is never refused, so UpdateLandState
  // can fall back on it.
  if (index == kModeLand && !Scene::IsEditorActive()) return;
  eRscBar::SelectMode(index);
}

std::vector<std::string> eMapEditor::GetFilesToCheck(const std::string& name) {
  const std::string map =
      name.empty() ? Scene::GetLevelLocation().GetMapFile() : Scene::eLevelLocation::GetMapFile(name);
  // An empty name stands for the current map. The first three files are listed whether they exist
  // or not, the ".grs" only if it does.
  std::vector<std::string> files{map, map + ".ply", map + ".net"};
  if (IO::Repository::Exists(eResourceName(map + ".grs"))) files.push_back(map + ".grs");
  return files;
}

bool eMapEditor::IsModified() { return !History::IsClean(History::kKindMap); }

void eMapEditor::UpdateLandState() {
  const bool allowed = Scene::IsEditorActive() && !LevelMissing();
  // The mode is left before its button is disabled, otherwise the land bar would stay open behind
  // a button that can't be used.
  if (!allowed && currentMode_ == kModeLand) SelectMode(0);
  if (eRadiobutton* land = modeButtons_[kModeLand]) land->SetEnabled(allowed);
}

void eMapEditor::OpenMenu() {
  static const eMenuEntry entries[] = {
      {"missioneditor/save", kCommandSave},     {"missioneditor/saveas", kCommandSaveAsAsk},
      {"missioneditor/reload", kCommandReload}, {"missioneditor/load", kCommandLoad},
      {"mapeditor/new", kCommandNew},           {"missioneditor/exit", kCommandExit},
  };
  // The reload entry is tied to the map having a name, as an untitled map has nothing to be read
  // again from.
  OpenMenuBox("Map editor menu", entries, static_cast<int32_t>(std::size(entries)), kCommandReload,
              !Scene::GetLevelLocation().mapName.empty(), 35);
  DisableSavesWithoutLevel();
}

// Saves under the current name; an untitled map is sent on to Save as instead. Every failure
// returns before the end, so the quit is sent only after SaveMap has succeeded.
void eMapEditor::Save(bool thenQuit) {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  if (LevelMissing()) {
    RefuseSaveWithoutLevel("map");
    return;
  }
  const std::string name = Scene::GetLevelLocation().mapName;
  if (name.empty()) {
    SendNotify(kCommandSaveAsAsk, nullptr);
    return;
  }
  if (!AreFilesWritable(GetFilesToCheck(""))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't save map \"%s\"\n") << name).GetText();
    return;
  }
  Scene::eManager* manager = Manager();
  if (!manager) return;
  try {
    const Error::eQuietScope quiet;
    // SaveMap reports failure by throwing. An eCustom error ends here as a log entry; other
    // exceptions pass through.
    manager->SaveMap("");
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Can't save map \"%s\"\n") << name).GetText() << error.message << "\n";
    Error::Clear();
    return;
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << (eFormat("Map \"%s\" is saved\n") << name).GetText();
  if (thenQuit) SendNotify(2, nullptr);
}

void eMapEditor::SaveAsAsk() {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  if (LevelMissing()) {
    RefuseSaveWithoutLevel("map");
    return;
  }
  // Save as ends in loading the map alone, which drops the mission. The question is left out only
  // if the mission is both unchanged and unnamed: a saved mission with a name still asks.
  if (History::IsClean(History::kKindMission) && Scene::GetLevelLocation().missionName.empty()) {
    SendNotify(kCommandSaveAsBrowse, nullptr);
    return;
  }
  Ask(Core::GetText("mapeditor/mission_lost"), kCommandSaveAsBrowse);
}

void eMapEditor::SaveAsChosen(eDialog* browser) {
  // The name is kept in the member because the writing happens in a later notification, after a
  // possible question.
  if (!TakeBrowserName(browser, targetName)) return;
  std::vector<std::string> maps;
  ListMaps(maps);
  for (const std::string& map : maps) {
    // The comparison is exact, upper and lower case included.
    if (map != targetName) continue;
    Ask((eFormat(Core::GetText("mapeditor/save_map_exist")) << targetName).GetText(), kCommandSaveAs);
    return;
  }
  SendNotify(kCommandSaveAs, nullptr);
}

void eMapEditor::SaveAsWrite() {
  // Without a name chosen before there is nothing to write, and an empty name would mean the
  // current map.
  if (targetName.empty()) return;
  DestroyMenu();
  Scene::eManager* manager = Manager();
  if (!manager) return;
  // A map under another name replaces that map's files: they must be
  // writable as well.
  if (!AreFilesWritable(GetFilesToCheck(targetName))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't save map \"%s\"\n") << targetName).GetText();
    return;
  }
  try {
    const Error::eQuietScope quiet;
    manager->SaveMap(targetName);
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Can't save map \"%s\"\n") << targetName).GetText() << error.message << "\n";
    Error::Clear();
    return;
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << "Map saved as '" << targetName << "'\n";
  // The whole location of the new name, its folder with it: the land's
  // files are read from that folder.
  Scene::eLevelLocation location;
  location.Parse(targetName);
  // The location changes only after a successful save, so a failure leaves the editor on the old
  // map. It must be set before Reload, which takes the level to load from the manager.
  Scene::SetLevelLocation(location);
  value = CurrentMapFolder();
  // The map was asked about and saved, the mission's loss too: the reload
  // asks nothing.
  Reload();
}

void eMapEditor::Reload() {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  Scene::eManager* manager = Manager();
  if (!manager) return;
  // A copy, so the level to load stays fixed while the load replaces the manager's own.
  const Scene::eLevelLocation location = manager->Level();
  // The same level again (or under its new name after Save as): the
  // designer goes on looking where they looked, not from where a load
  // starts the camera.
  eCameraState view;
  view.Capture();
  // The camera is put back only if the load succeeded; AfterLoad runs either way, since a failed
  // load can change what the title and land button must show.
  if (LoadLevel(location)) view.Apply(false);
  AfterLoad();
}

void eMapEditor::LoadAsk() {
  if (!IsFileOperationAllowed()) return;
  // Set afresh, so the browser opens at the current map even if value was changed since.
  value = CurrentMapFolder();
  if (eDialog* browser = OpenFileBrowser(false)) browser->MapNotify(this, 3, kCommandLoadChosen);
}

void eMapEditor::LoadChosen(eDialog* browser) {
  DestroyMenu();
  std::string name;
  if (!TakeBrowserName(browser, name)) return;
  if (!Manager()) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Loading map '" << name << "'...";
  Scene::eLevelLocation location;
  location.Parse(name);
  const bool loaded = LoadLevel(location);
  // Another level is looked at as a level opened at the start is: not from
  // where the last one's camera stood.
  if (loaded) Scene::AimAtLevel();
  AfterLoad();
  // Completes the log line begun before the load; after a failure the "ok" is missing.
  if (loaded) Core::eLogMessage(Core::eLogMessage::Debug) << "ok\n";
}

void eMapEditor::NewMap() {
  DestroyMenu();
  if (!Manager()) return;
  bool made = false;
  {
    const GUI::eBusyScope busy;
    // A default location, without map or mission name, is what makes the load produce a new map.
    // The inner block ends the busy state before the controls are updated.
    made = LoadLevel(Scene::eLevelLocation());
  }
  AfterLoad();
  if (!made) return;
  eEvent event;
  event.id = kEventNewMap;
  // Posted last and only on success, when this page already shows the new map.
  eEvent::Post(event);
}

void eMapEditor::AfterLoad() {
  value = CurrentMapFolder();
  UpdateLandState();
  UpdateTitle();
}

// event.data carries the address of a counter shared by those who receive the request. The first
// page with unsaved changes raises it from 0 to 1 and asks; one that finds it above 0 stays
// silent, so only one question appears.
void eMapEditor::OnQuitRequest(eEvent& event) {
  auto* counter = reinterpret_cast<int32_t*>(event.data);
  if (!counter || *counter != 0 || !IsModified()) return;
  const bool simulating = Scene::IsPlayRunning();
  const char* text = simulating ? "Map \"%s\" was changed!\nYou have to finish the simulate mode to save it.\nDo you "
                                  "want to finish the simulate mode?"
                                : "Map \"%s\" was changed!\nDo you want to save it?";
  eConfirmBox* box = GUI::ShowConfirm((eFormat(text) << Scene::GetLevelLocation().mapName).GetText());
  // While the simulation runs, Yes leads to the simulate command and not to a save, as the text of
  // that question says.
  box->MapNotify(this, eDialogBox::kYes, simulating ? kCommandSimulate : kCommandSaveAndQuit);
  box->MapNotify(this, eDialogBox::kNo, kCommandQuitWithoutSaving);
  ++*counter;
}

void eMapEditor::ReadCameraClip() {
  if (!cameraClip_) return;
  const Core::eConsoleVariable* clip = CameraClipVariable();
  // A missing variable counts as unchecked.
  const int32_t state = clip && clip->GetInt() != 0 ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  if (cameraClip_->state == state) return;
  // Following the variable is no click.
  const uint32_t quiet = cameraClip_->flags & kNotifyOff;
  cameraClip_->flags |= kNotifyOff;
  cameraClip_->state = state;
  cameraClip_->OnStateChanged();
  cameraClip_->flags = (cameraClip_->flags & ~kNotifyOff) | quiet;
}

void eMapEditor::Ask(const std::string& question, int32_t yes) {
  eConfirmBox* box = GUI::ShowConfirm(question);
  // Only Yes is mapped; after any other answer the operation simply goes no further.
  box->MapNotify(this, eDialogBox::kYes, yes);
}

}  // namespace SceneEditor
