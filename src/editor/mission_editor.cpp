/*
 * Runs the mission editor's shell: it builds the panel with its mode bars and turns menu entries,
 * keys and events into saving, loading, reloading and unloading the mission. OnNotify is the hub,
 * and longer operations are chains of commands, where a question or file browser is opened with
 * the number of the command that continues the work. Save As passes its name along such a chain in
 * targetName. Whether the mission has unsaved changes comes from the History, and the names of map
 * and mission come from the scene's level location.
 */
#include "editor/mission_editor.h"

#include <iterator>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/named_entry.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "dda/request.h"
#include "editor/dialogs_by_name.h"
#include "editor/history.h"
#include "editor/mission/mission_props.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/standard_boxes.h"
#include "io/file_system.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "scene/editing_layer.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/play_flag.h"

namespace SceneEditor {

namespace {

// Loading may browse all maps from here; Save As is rooted in the current map's folder instead.
constexpr const char* kMapsRoot = "/map/";

// The position in this table is the mode number used by SelectMode, by the saved state and by
// kEventSelectShell, so reordering rows changes what a stored number means: 4 is the zone mode.
// The last column is the name under which a mode's bar is registered.
const eComplexEditorBar::eModeDesc kMissionModes[eMissionEditor::kModeCount] = {
    {"view", "missioneditor/view", "se_view_manager"},
    {"entity_mission", "missioneditor/actor", "se_mission_entity_manager"},
    {"squad", "missioneditor/squad", "se_squad_manager"},
    {"waypoint", "missioneditor/waypoint", "se_waypoint_manager"},
    {"zone", "missioneditor/zone", "se_zone_manager"},
    {"trigger", "missioneditor/trigger", "se_trigger_manager"},
    {"camera", "missioneditor/camera", "se_camera_manager"},
    {"cover", "missioneditor/cover", "se_cover_manager"},
};

const GUI::eDialogRegistrar g_missionEditor("mission_editor", []() -> eDialog* {
  auto* editor = new eMissionEditor();
  editor->SetName("mission_editor");
  return editor;
});

// Ignores case, so a window's name may be spelt with other capitals than in its registration.
bool IsRegisteredDialog(const std::string& name) {
  for (const GUI::eDialogClass& entry : GUI::DialogClasses()) {
    if (Core::NamesEqualNoCase(entry.name.c_str(), name.c_str())) return true;
  }
  return false;
}

// The window of that name opened or closed; one nobody registered (the
// mission windows are not built yet) is said once in the log.
void ToggleWindow(const std::string& name) {
  if (!IsRegisteredDialog(name)) {
    Core::NoteStandIn(("Map and mission editors: the window \"" + name + "\" is not built yet: nothing opens").c_str());
    return;
  }
  (void)GUI::ToggleDialog(name);
}

// The folder of the current map's file, with its trailing '/'.
std::string MapFolder() {
  const Scene::eLevelLocation& level = Scene::GetLevelLocation();
  if (level.mapName.empty()) return {};
  return eResourceName::GetPartOf(level.GetMapFile(), eResourceName::PartFolder);
}

// The file name without folder and without its last extension.
std::string BaseName(const std::string& path) {
  // The folder goes first, so a dot in it does not count: "/map/v1.2/raid.mi" gives "raid". A file
  // called just ".mi" gives an empty name, which SaveAsChosen refuses.
  const std::string file = eResourceName::GetPartOf(path, eResourceName::PartFileName);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

void eMissionEditor::eModeState::DDA_Handle() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  // The same function writes and reads. Only the low 16 bits of Pack are compared with the
  // request's mode.
  const bool packing = request && request->Mode() == (DDA::eRequest::Pack & 0xFFFF);
  if (packing) {
    mode_ = editor_.GetCurrentMode();
    // Mode 0 is the start mode: it is not written.
    if (mode_ == 0) return;
  }
  // The range check keeps a stored number that has no row in the mode table away from SelectMode.
  if (DDA::Parameter<int32_t>("mode", &mode_) && mode_ >= 0 && mode_ < kModeCount) editor_.SelectMode(mode_);
}

// Phase 0 sets the start mode, which is what a state without a written mode stands for; phase 1
// then selects whatever mode_ holds.
void eMissionEditor::eModeState::Notify(int phase) {
  if (phase == 0) {
    mode_ = 0;
  } else if (phase == 1 && mode_ >= 0 && mode_ < kModeCount) {
    editor_.SelectMode(mode_);
  }
}

namespace {
// The shell whose helpers draw; the latest made.
eMissionEditor* g_shell = nullptr;
}  // namespace

eMissionEditor::eMissionEditor() : state_(*this) { g_shell = this; }

eMissionEditor::~eMissionEditor() {
  // An older editor destroyed after a newer one was made must not clear the newer one's pointer,
  // or its helpers would no longer be drawn.
  if (g_shell == this) g_shell = nullptr;
}

void eMissionEditor::DrawHelpers(Render::eContext& context) {
  // Goes through g_shell, so nothing is drawn without an editor or while it or one of its parents
  // is hidden.
  if (g_shell && g_shell->IsVisibleInChain()) eMissionProps::Instance().DrawHelpers(context);
}

void eMissionEditor::Create() {
  State::eSerializer::Register(&state_, "mission_bar");
  eComplexEditorBar::Create();
  // Has to come before the panel and mode bars, whose height is taken from this size.
  if (GetParent()) Resize(GetParent()->GetSize().x, GetParent()->GetSize().y);
  browserName = "file_browser";
  extensions = ".mi";
  eDialog* panel = CreatePanel();
  panel->SetName("panel");
  CreateModeGroup(panel, kMissionModes, kModeCount);
  CreateTitleButton(panel);
  // The title button must exist by now, since its height places the bars. With an editor 768 high
  // and a title of 20, the bars start at 25 and are 728 high, which leaves 15 below them.
  const int32_t titleHeight = titleButton_->GetSize().y;
  CreateModeBars(panel, kMissionModes, kModeCount, tPoint2<int>(panel->GetSize().x - 6, GetSize().y - titleHeight - 20),
                 tPoint2<int>(3, titleHeight + 5));
  BindKey(kKeyO | Device::Input::kCtrl, kCommandLoad, this);
  BindKey(kKeyS | Device::Input::kCtrl, kCommandSave, this);
  BindKey(kKeyF8, kCommandMissionState, this);
  // Comes after the mode bars are made, so there is a bar to show for the start mode.
  SelectMode(0);
  for (int id : {kEventSelectShell, kEventSimulateEnds, kEventQuitRequest}) Subscribe(id);
}

void eMissionEditor::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventQuitRequest:
      OnQuitRequest(event);
      break;
    case kEventSimulateEnds:
      (void)GUI::ShowDialog("mission_state", false);
      break;
    case kEventSelectShell:
      // Events with another value in data are not for this shell; extra1 carries the mode number
      // and is checked against the table's size.
      if (event.data == 2 && event.extra1 >= 0 && event.extra1 < kModeCount) SelectMode(event.extra1);
      break;
    default:
      break;
  }
  // The base sees the event in every case, also when it was handled above.
  eRscBar::HandleEvent(event);
}

void eMissionEditor::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandMenu:
      if (IsFileOperationAllowed() && !GetMenu()) OpenMenu();
      return;
    case kCommandF9:
      ToggleWindow("mission_properties");
      return;
    case kCommandSaveNow:
    // The two commands differ only in whether a successful save is followed by quitting.
    case kCommandSaveAndQuitNow:
      Save(info.command == kCommandSaveAndQuitNow);
      return;
    case kCommandSaveAsBrowse:
      SaveAsBrowse();
      return;
    case kCommandSaveAsChosen:
      SaveAsChosen(info.source);
      return;
    case kCommandSaveAsNow:
      SaveAsWrite();
      return;
    case kCommandReload:
      DestroyMenu();
      // When AskBeforeReload returns true, nothing is done now: the command passed to it starts
      // the work after the answer. Load and unload follow the same pattern.
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandReloadConfirmed)) Reload();
      return;
    case kCommandReloadConfirmed:
      Reload();
      return;
    case kCommandQuitWithoutSaving:
      // Marking the mission saved makes IsModified false, so a further quit request does not ask
      // again. Nothing is written to disk.
      History::MarkSaved(History::kKindMission);
      SendNotify(2, nullptr);
      return;
    case kCommandLoad:
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandLoadConfirmed)) LoadBrowse();
      return;
    case kCommandLoadConfirmed:
      LoadBrowse();
      return;
    case kCommandLoadChosen:
      LoadChosen(info.source);
      return;
    case kCommandUnload:
      DestroyMenu();
      if (IsFileOperationAllowed() && !AskBeforeReload(kCommandUnloadConfirmed)) Unload();
      return;
    case kCommandUnloadConfirmed:
      Unload();
      return;
    case kCommandMissionState:
      // The key does nothing unless the simulation is running.
      if (Scene::IsPlayRunning()) ToggleWindow("mission_state");
      return;
    default:
      eRscBar::OnNotify(info);
      return;
  }
}

void eMissionEditor::ShowModeBar(bool active) {
  // Entities placed in the actors mode belong to the mission; in the other
  // modes to no layer.
  if (active && IsVisibleInChain()) Scene::SetEditingLayer(currentMode_ == kModeActors ? 2 : 0);
  // kModeCount lies past the last mode's index, so it stands for no bar.
  ShowModeBarAt(active ? currentMode_ : kModeCount);
}

void eMissionEditor::GetTitle(std::string& out) {
  out = Core::GetText("missioneditor/mission");
  // Without a level the title ends here, with neither the mark for changes nor a mission name.
  if (LevelMissing()) {
    out += Core::GetText("mapeditor/no_map");
    return;
  }
  if (IsModified()) out += "<c(ff8080ff)>*</c>";
  const std::string& name = Scene::GetLevelLocation().missionName;
  out += name.empty() ? std::string(Core::GetText("missioneditor/untitled")) : name;
}

std::vector<std::string> eMissionEditor::GetFilesToCheck(const std::string& name) {
  // A copy, so trying another mission name does not touch the current level. With a map file in
  // "/map/isle/" and the mission "raid" the result is "/map/isle/raid.mi". An empty result means
  // that the map or the mission has no name yet.
  Scene::eLevelLocation location = Scene::GetLevelLocation();
  if (!name.empty()) location.missionName = name;
  if (location.missionName.empty() || location.mapName.empty()) return {};
  const std::string folder = eResourceName::GetPartOf(location.GetMapFile(), eResourceName::PartFolder);
  return {folder + location.missionName + ".mi"};
}

bool eMissionEditor::IsModified() { return !History::IsClean(History::kKindMission); }

void eMissionEditor::OpenMenu() {
  static const eMenuEntry entries[] = {
      {"missioneditor/save", kCommandSave},     {"missioneditor/saveas", kCommandSaveAsBrowse},
      {"missioneditor/reload", kCommandReload}, {"missioneditor/load", kCommandLoad},
      {"missioneditor/unload", kCommandUnload}, {"missioneditor/exit", kCommandExit},
  };
  OpenMenuBox("Mission editor menu", entries, static_cast<int32_t>(std::size(entries)), kCommandReload,
              !Scene::GetLevelLocation().missionName.empty(), 25);
  // Follows OpenMenuBox because the entries must exist before they can be disabled.
  DisableSavesWithoutLevel();
}

void eMissionEditor::Save(bool thenQuit) {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  if (LevelMissing()) {
    RefuseSaveWithoutLevel("mission");
    return;
  }
  // A copy, so the error texts below do not depend on what saving does to the level location.
  const std::string name = Scene::GetLevelLocation().missionName;
  if (name.empty()) {
    // A mission without a name has no file to write to, so the user is asked for one through Save
    // As.
    SendNotify(kCommandSaveAsBrowse, nullptr);
    return;
  }
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return;
  // Tested before SaveMission starts, so a write-protected file ends in a log line and not in a
  // half-done save.
  if (!AreFilesWritable(GetFilesToCheck(""))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't write to %1%\n") << name).GetText();
    return;
  }
  try {
    const Error::eQuietScope quiet;
    manager->SaveMission("");
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Can't write to %1%\n") << name).GetText() << error.message << "\n";
    // The failure has been logged here, so the stored error is dropped before returning.
    Error::Clear();
    return;
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << "Current mission saved\n";
  // Reached only after a successful write; a failed save leaves the editor open with its changes.
  if (thenQuit) SendNotify(2, nullptr);
}

void eMissionEditor::SaveAsBrowse() {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  if (LevelMissing()) {
    RefuseSaveWithoutLevel("mission");
    return;
  }
  const Scene::eLevelLocation& level = Scene::GetLevelLocation();
  if (level.mapName.empty()) {
    (void)GUI::ShowMessage("You have to save the Map before.");
    return;
  }
  const std::vector<std::string> files = GetFilesToCheck("");
  // The browser starts at the mission's own file, or at the map's folder while the mission has no
  // name.
  value = files.empty() ? MapFolder() : files.front();
  rootFolder = eResourceName::GetPartOf(value, eResourceName::PartFolder);
  if (eDialog* browser = OpenFileBrowser(true)) browser->MapNotify(this, 3, kCommandSaveAsChosen);
}

void eMissionEditor::SaveAsChosen(eDialog* browser) {
  std::string name;
  // Cleared first, so that a cancelled or refused choice leaves no earlier name behind;
  // SaveAsWrite does nothing when it is empty.
  targetName.clear();
  if (!TakeBrowserName(browser, name)) return;
  // Only the bare name counts. The folder and extension are supplied again by GetFilesToCheck, so
  // the mission stays beside its map.
  const std::string target = BaseName(name);
  if (target.empty() || !Scene::eLevelLocation::IsValidName(target)) {
    (void)GUI::ShowMessage((eFormat("\"%1%\" is no mission name.") << name).GetText());
    return;
  }
  targetName = target;
  const std::vector<std::string> files = GetFilesToCheck(targetName);
  if (!files.empty() && IO::Repository::Exists(eResourceName(files.front()))) {
    // An existing file needs a yes before it is replaced. That answer sends the same command as
    // the direct way below, so both continue alike.
    Ask((eFormat(Core::GetText("missioneditor/save_mission_exist")) << targetName).GetText(), kCommandSaveAs);
    return;
  }
  SendNotify(kCommandSaveAs, nullptr);
}

void eMissionEditor::SaveAsWrite() {
  // The name was left by SaveAsChosen, several notifications earlier.
  if (targetName.empty()) return;
  DestroyMenu();
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return;
  if (!AreFilesWritable(GetFilesToCheck(targetName))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't write to %1%\n") << targetName).GetText();
    return;
  }
  try {
    const Error::eQuietScope quiet;
    manager->SaveMission(targetName);
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Can't write to %1%\n") << targetName).GetText() << error.message << "\n";
    Error::Clear();
    return;
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << "Mission saved as '" << targetName << "'\n";
  UpdateTitle();
}

void eMissionEditor::Reload() {
  DestroyMenu();
  if (!IsFileOperationAllowed()) return;
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Reloading mission ...";
  // Taken as a copy, so that loading cannot change the location it is working from.
  const Scene::eLevelLocation location = manager->Level();
  const bool loaded = LoadLevel(location);
  UpdateTitle();
  // Completes the log line begun above, which has no line break of its own.
  if (loaded) Core::eLogMessage(Core::eLogMessage::Debug) << "OK\n";
}

void eMissionEditor::LoadBrowse() {
  if (!IsFileOperationAllowed()) return;
  const std::vector<std::string> files = GetFilesToCheck("");
  // Opens at the current mission if there is one, although the root set below allows any map.
  value = files.empty() ? MapFolder() : files.front();
  rootFolder = kMapsRoot;
  if (eDialog* browser = OpenFileBrowser(false)) browser->MapNotify(this, 3, kCommandLoadChosen);
}

void eMissionEditor::LoadChosen(eDialog* browser) {
  DestroyMenu();
  std::string path;
  if (!TakeBrowserName(browser, path)) return;
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Loading mission '" << path << "'...";
  // The map is the mission file's folder; the whole location, its folder
  // with it, from which the land's files are read.
  Scene::eLevelLocation location;
  location.Parse(path);
  if (!LoadLevel(location)) {
    UpdateTitle();
    return;
  }
  // Shows the current mode's bar again and sets the editing layer that goes with it. After a
  // failed load only the title is updated.
  ShowModeBar(true);
  Core::eLogMessage(Core::eLogMessage::Debug) << "ok\n";
}

void eMissionEditor::Unload() {
  DestroyMenu();
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Unloading mission ...";
  Scene::eLevelLocation location;
  // Parsed from the map's name alone, so the mission's name is not carried over: the map is loaded
  // again without its mission.
  location.Parse(manager->Level().mapName);
  if (!LoadLevel(location)) {
    UpdateTitle();
    return;
  }
  ShowModeBar(true);
  Core::eLogMessage(Core::eLogMessage::Debug) << "OK\n";
}

void eMissionEditor::OnQuitRequest(eEvent& event) {
  // The event's data holds the address of a counter shared by those who receive the request. A
  // value other than 0 means that somebody has already objected, and no second question is opened.
  auto* counter = reinterpret_cast<int32_t*>(event.data);
  if (!counter || *counter != 0 || !IsModified()) return;
  const bool simulating = Scene::IsPlayRunning();
  const char* text = simulating ? "Mission \"%s\" was changed!\nYou have to finish the simulate mode to save it.\n"
                                  "Do you want to finish the simulate mode?"
                                : "Mission \"%s\" was changed!\nDo you want to save it?";
  eConfirmBox* box = GUI::ShowConfirm((eFormat(text) << Scene::GetLevelLocation().missionName).GetText());
  // A running simulation has to end before the mission can be saved, so yes then leads to the
  // simulate command and not to saving.
  box->MapNotify(this, eDialogBox::kYes, simulating ? kCommandSimulate : kCommandSaveAndQuit);
  box->MapNotify(this, eDialogBox::kNo, kCommandQuitWithoutSaving);
  // Tells the sender that a question is open, so quitting has to wait for the answer.
  ++*counter;
}

// Only yes is mapped to a command; any other answer sends this editor nothing, and the operation
// ends there.
void eMissionEditor::Ask(const std::string& question, int32_t yes) {
  eConfirmBox* box = GUI::ShowConfirm(question);
  box->MapNotify(this, eDialogBox::kYes, yes);
}

}  // namespace SceneEditor
