/*
 * Presents the mission-wide settings as one property tree and supplies the windows that edit it
 * and the mission's tasks, variables and functions. For each request the property handler reads
 * the live values from the scene and mission services into locals, offers them as parameters and
 * writes back what came in. Rows that open another window carry a presenter object, whose Open
 * makes or shows that dialog. The windows share one base, which turns the editor's notifications
 * into a "mission changed" mark and keeps one state per window name. The display switches also
 * decide which helpers are drawn over the scene.
 */
#include "editor/mission/mission_props.h"

#include <string>
#include <vector>

#include "core/service.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/object_id_type.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "dda/value.h"
#include "editor/control/scene_control.h"
#include "editor/dialogs_by_name.h"
#include "editor/history.h"
#include "editor/mission/cover_record.h"
#include "editor/mission_parameters.h"
#include "editor/services.h"
#include "gui/dialog_factory.h"
#include "gui/dialog_states.h"
#include "mission/objects/modifier_files.h"
#include "mission/objects/tasks.h"
#include "mission/objects/vars.h"
#include "mission/threads/functions.h"
#include "mission/waypoints/waypoints.h"
#include "scene/environment/environment_presets.h"
#include "scene/play/fog_of_war.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace SceneEditor {

namespace {

// Parameter hints hold only the address of a presenter, so these live for the whole program and
// not inside the handler.
const GUI::eItemPresentationTaskBrowser g_tasks;
const GUI::eItemPresentationEventBrowser g_events;
const GUI::eItemPresentationVarBrowser g_vars;
const GUI::eItemPresentationFunctionBrowser g_functions;
const GUI::eItemPresentationEnvironmentBrowser g_environment;
const GUI::eItemPresentationModifierBrowser g_modifiers;
const GUI::eItemPresentationAzimuthBrowser g_azimuth;

// The mission holds the fog switch, the environment's name and the azimuth;
// no operation records them.
void MissionPropsChanged() { SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission); }

// Answers the modified question of the current request.
void MarkModifiedIf(bool changed) {
  // Only ever raises the result and never clears it, so several calls within one request add up:
  // one changed value is enough. Without a current request nothing happens.
  DDA::eRequest* request = DDA::CurrentRequest();
  if (changed && request && request->Mode() == DDA::eRequest::IsModified) request->result = 1;
}

// A switch of the show node: the current value, the saved one untouched.
void ShowSwitch(const char* name, eMissionProps::eShow::eSwitch& value) {
  (void)DDA::Parameter<bool>(name, &value.current);
  MarkModifiedIf(value.IsChanged());
}

// The modifiers' first row: a read-only text whose button opens the
// modifiers window.
void LaunchRow() {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, nullptr);
  // Bits 3 to 5 (mask 0x38) hold the source kind. They are cleared before the new kind is put in,
  // since a plain OR would mix it with the old one; the other bits stay. A packed value of 0xFF
  // would become 0xC7 before the OR.
  hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourcePresenter << 3));
  hints.sourceData = &g_modifiers;
  hints.SetFlag(DDA::eParamHints::FlagBrowserKeepsValue, true);
  hints.SetFlag(DDA::eParamHints::FlagWrite, false);
  // A local that is dropped on return: the row carries no mission data, only the button.
  std::string text = "launch *.mod editor";
  (void)DDA::Parameter<std::string>("dummy", &text, &hints);
}

}  // namespace

void eMissionProps::eShow::DDA_Handle() {
  ShowSwitch("waypoints", waypoints);
  ShowSwitch("zones", zones);
  ShowSwitch("covers", covers);
}

// Phase 0 makes the current switches the saved ones, the baseline for the modified question; other
// phases change nothing.
void eMissionProps::eShow::Notify(int phase) {
  if (phase != 0) return;
  for (eSwitch* entry : {&waypoints, &zones, &covers}) entry->saved = entry->current;
}

// The serializer is given the address of the member, so this object must stay where it is while
// registered; Instance keeps it in a static.
eMissionProps::eMissionProps() { State::eSerializer::Register(&show, "show"); }

eMissionProps& eMissionProps::Instance() {
  static eMissionProps props;
  return props;
}

// Runs for every kind of request, reads as well as writes, so each setter stays behind the answer
// of its Parameter call. EndGroup is called only where BeginGroup answered true.
void eMissionProps::DDA_Handle() {
  if (DDA::BeginGroup("show")) {
    show.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("player")) {
    Scene::ePlayerId player = Scene::GetCurrentPlayer();
    DDA::eParamHints hints;
    hints.SetEditor(4);
    hints.SetListFunction("gih_player", 0);
    hints.SetListMode(2);
    hints.SetFlag(DDA::eParamHints::FlagBound, true);
    hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
    if (DDA::Parameter<Scene::ePlayerId>::Handle("", player, hints)) Scene::SetCurrentPlayer(player);
    // A chosen player is a change the designer made; none is the default.
    MarkModifiedIf(!Scene::GetCurrentPlayer().IsNone());
    BrowserParameter("diplomacy", "player_diplomacy");
    BrowserParameter("aliaces", "player_aliases");
    DDA::EndGroup();
  }
  bool fog = Scene::FogOfWar::IsOn();
  if (DDA::Parameter<bool>("fog", &fog)) {
    // Compared before SetBase stores the new value; afterwards the two could already agree and the
    // change would go unmarked. Writing the same value again still reaches SetBase but does not
    // mark the mission.
    if (fog != Scene::FogOfWar::IsOn()) MissionPropsChanged();
    Scene::FogOfWar::SetBase(fog ? 1 : 0);
  }
  if (DDA::BeginGroup("helpers")) {
    PresentationParameter("tasks", &g_tasks);
    PresentationParameter("events", &g_events);
    PresentationParameter("vars", &g_vars);
    PresentationParameter("functions", &g_functions);
    DDA::EndGroup();
  }
  BrowserParameter("texts", "text_browser");
  BrowserParameter("breeds", "breed_manager");
  {
    Scene::Environment::ePresets& presets = Scene::Environment::Presets();
    // A copy, so the incoming name can be compared with the stored one before it replaces it.
    eTag name = presets.GetCurrentName();
    DDA::eParamHints hints;
    DDA::MakeBrowserHints(hints, nullptr);
    hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourcePresenter << 3));
    hints.sourceData = &g_environment;
    hints.SetFlag(DDA::eParamHints::FlagBrowserKeepsValue, true);
    hints.SetFlag(DDA::eParamHints::FlagFreeText, true);
    // The name only: the designer applies the preset in its own window.
    if (DDA::Parameter<eTag>("environment", &name, &hints) && !(name == presets.GetCurrentName())) {
      presets.SetCurrentName(name);
      MissionPropsChanged();
    }
  }
  if (DDA::BeginGroup("modifiers")) {
    LaunchRow();
    // The qualified call runs the generic vector's handler directly, past any override, so the
    // file rows follow the launch row in the same group.
    Helper::ModifierFiles().DDA::eGenericVector::DDA_Handle();
    DDA::EndGroup();
  }
  {
    // Stored in radians, edited in degrees: 1.5708 shows as about 90, and entering 45 stores about
    // 0.7854.
    float degrees = Scene::GetAzimuth() * kDegreesPerRadian;
    const float shown = degrees;
    DDA::eParamHints hints;
    DDA::MakeBrowserHints(hints, nullptr);
    hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourcePresenter << 3));
    hints.sourceData = &g_azimuth;
    hints.SetFlag(DDA::eParamHints::FlagBrowserKeepsValue, true);
    hints.SetFlag(DDA::eParamHints::FlagFreeText, true);
    // The value shown written back unchanged keeps the stored radians.
    if (DDA::Parameter<float>("azimuth", &degrees, &hints) && degrees != shown) {
      Scene::SetAzimuth(degrees * (1.0f / kDegreesPerRadian));
      MissionPropsChanged();
    }
  }
}

void eMissionProps::DrawWaypoints(Render::eContext& context) {
  if (show.waypoints.current) Helper::eWaypoints::Instance().Draw(context);
}

void eMissionProps::DrawZones(Render::eContext& context) {
  if (!show.zones.current || !eSceneControl::IsRegistered(eTag("zone_manager"))) return;
  // The zone mode draws the zones as it edits them; while it is the current
  // mode it has drawn them this frame already.
  eSceneControl* mode = eSceneControl::Get("zone_manager");
  if (mode && mode != eSceneControl::Current()) mode->OnFrame(context);
}

void eMissionProps::DrawCovers(Render::eContext& context) {
  if (!show.covers.current) return;
  // Only the covers the designer named: the generated spots would bury them.
  for (const Cover::eRecord& record : CoverList()) {
    if (!record.name.IsEmpty()) Services::Covers().drawRecord(context, record);
  }
}

// Each of the three tests its own switch, so a caller need not check any. Waypoints are drawn
// first and covers last.
void eMissionProps::DrawHelpers(Render::eContext& context) {
  DrawWaypoints(context);
  DrawZones(context);
  DrawCovers(context);
}

}  // namespace SceneEditor

namespace GUI {

namespace {

void SetProperty(eDialog& dialog, const char* name, const DDA::eValue& value) {
  (void)DDA::Set(dialog, DDA::ePath(name), value, nullptr);
}

// Gives the registrars a plain function for each window type; whoever calls it receives a newly
// allocated window.
template <class T>
eDialog* MakeWindow() {
  return new T();
}

// These names repeat the ones the window constructors pass on as dialog and state names, so a
// change to one must be made in both places.
const eDialogRegistrar g_missionProps(SceneEditor::eMissionProps::kName, &MakeWindow<eMissionPropsWindow>);
const eDialogRegistrar g_missionTasks("mission_tasks", &MakeWindow<eMissionTasksWindow>);
const eDialogRegistrar g_missionVars("mission_variables", &MakeWindow<eMissionVarsWindow>);
const eDialogRegistrar g_missionFunctions("mission_functions", &MakeWindow<eMissionFunctionsWindow>);

}  // namespace

eDialog* eItemPresentationWindow::Open(const DDA::eParamHints&, intptr_t) const { return ShowDialog(window_, true); }

eDialog* eItemPresentationEventBrowser::Open(const DDA::eParamHints&, intptr_t) const {
  eDialog* dialog = CreateDialogOnDesktop("helper_event_browser");
  if (!dialog) return nullptr;
  DDA::eValue on;
  on.Set(true);
  // Set as a property, so it passes through the browser's own handler, which also asks for a fresh
  // fill of its list.
  SetProperty(*dialog, "select", on);
  return dialog;
}

eDialog* eItemPresentationAzimuthBrowser::Open(const DDA::eParamHints&, intptr_t) const {
  eDialog* dialog = CreateDialogOnDesktop("direction_browser_with_update");
  if (!dialog) return nullptr;
  std::vector<DDA::eArgument> arguments(1);
  // The type is given twice, once for packing the text and once on the argument itself; keep the
  // two the same. The call's result is ignored, so the dialog is returned either way.
  arguments[0].value.PackStr("angle", &typeid(std::string));
  arguments[0].type = &typeid(std::string);
  (void)DDA::Call(*dialog, DDA::ePath("Mode"), nullptr, &arguments, nullptr);
  return dialog;
}

// Finds the state by name or makes and registers it on the first request, so a window opened again
// under the same name gets the same state back. The states are held by pointer because the windows
// and the registry keep their addresses, which must survive the vector's growth.
eWindowState& eNamedServerWindow::StateOf(const std::string& name) {
  static std::vector<std::unique_ptr<eWindowState>> states;
  for (const std::unique_ptr<eWindowState>& state : states) {
    if (name == state->GetServerName()) return *state;
  }
  states.push_back(std::make_unique<eWindowState>(name));
  eWindowState& state = *states.back();
  state.AddEditorState(0, "editor");
  RegisterStateNode(&state, name);
  return state;
}

eNamedServerWindow::eNamedServerWindow(const char* name, const char* title, DDA::eServer* server)
    : eDDAServerWindow(server) {
  SetName(name);
  windowState = &StateOf(name);
  desc.title = title;
  // Set for every window built on this base; a derived constructor runs later and can take the bit
  // away again.
  desc.options |= eDDAEditor::eDesc::kEnterEdits;
}

void eNamedServerWindow::Create() {
  eDDAServerWindow<eServerWindowDesc>::Create();
  // A changed value, a function run or an item added, renamed or deleted.
  if (editor) editor->MapNotify(this, 4, kCommandEdited);
}

void eNamedServerWindow::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandEdited) {
    // The notification is not asked what was edited: the selected path stands for it. The command
    // ends here and does not reach the base class.
    if (editor && EditsMission(editor->SelectedPath())) {
      SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission);
    }
    return;
  }
  eDDAServerWindow<eServerWindowDesc>::OnNotify(info);
}

void eNamedServerWindow::SaveWindowState() {
  eDDAServerWindow<eServerWindowDesc>::SaveWindowState();
  // Cleared after the base has saved, so that whatever it recorded, the state does not say the
  // window was open.
  if (windowState) windowState->opened = false;
}

eMissionPropsWindow::eMissionPropsWindow()
    : eNamedServerWindow(SceneEditor::eMissionProps::kName, "Mission properties",
                         &SceneEditor::eMissionProps::Instance()) {}

bool eMissionPropsWindow::EditsMission(const DDA::ePath& edited) const {
  // The display switches and the local player are the editor's own state.
  if (edited.Size() == 0) return true;
  const std::string_view top = edited[0].Name();
  // "player" alone is the choice of the local player and does not count, while "player/diplomacy"
  // has two parts and does. Everything under "show" is left out at any depth. An empty path counts
  // as an edit of the mission, so an unknown place errs towards marking it.
  return top != "show" && !(top == "player" && edited.Size() == 1);
}

eMissionTasksWindow::eMissionTasksWindow() : eNamedServerWindow("mission_tasks", "Mission tasks", &Helper::Tasks()) {}

eMissionVarsWindow::eMissionVarsWindow()
    : eNamedServerWindow("mission_variables", "Mission variables", &Helper::Vars()) {
  // The only one of the four windows whose Enter stays with the tree.
  desc.options &= static_cast<uint8_t>(~eDDAEditor::eDesc::kEnterEdits);
}

eMissionFunctionsWindow::eMissionFunctionsWindow()
    : eNamedServerWindow("mission_functions", "Mission functions", &Helper::Functions()) {}

}  // namespace GUI
