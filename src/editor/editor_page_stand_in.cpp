#include "editor/editor_page_stand_in.h"

#include <string>

#include "core/error.h"
#include "core/log_message.h"
#include "core/service.h"
#include "device/key_code.h"
#include "editor/complex_editor_bar.h"
#include "editor/control/scene_view.h"
#include "editor/desktop_state.h"
#include "editor/history.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/pages/pages.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/standard_boxes.h"
#include "io/localised_text.h"
#include "platform/message_box.h"
#include "render/camera_state.h"
#include "scene/files/scene_manager.h"
#include "scene/play/game_progress.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "startup/core_init.h"
#include "startup/services.h"

namespace SceneEditor {

namespace {

eComplexEditorBar* CreateBar(const char* name, eDialog* parent) {
  return dynamic_cast<eComplexEditorBar*>(GUI::CreateDialog(name, parent));
}

}  // namespace

void eEditorPageStandIn::Create() {
  // The scene view beneath the page, where the level is drawn.
  if (GUI::eDesktop* desktop = GUI::GetDesktop(); desktop && !view_.Get()) {
    auto* view = new eSceneView();
    view->Create();
    view->SetName("scene_view");
    view->SetParent(desktop);
    view->Resize(desktop->GetSize().x, desktop->GetSize().y);
    // Beneath the page, whatever was made before it.
    if (GetParent() == desktop) desktop->BringChildToFront(this);
    view_.Set(view);
  }
  eDialogPage::Create();
  // The page covers the desktop: only its bars and button take the mouse,
  // the scene view beneath takes the rest.
  flags2 = static_cast<uint16_t>(flags2 & ~kHitTestable);
  Core::NoteStandIn(
      "Menu pages: the editor page is not built yet: the map and mission editors (F2, F3) and the simulate switch "
      "show over the loaded level");
  // A level loaded before the bars exist counts as unchanged.
  History::Clear(6);
  mapBar_.Set(CreateBar("map_editor", this));
  missionBar_.Set(CreateBar("mission_editor", this));
  // Made after the bars, so that it is drawn over them.
  eDialog* simulate = GUI::CreateTextButton(this, " FINISH ", tPoint2<int>(kFarEdge, kFarEdge));
  simulate->SetName("simulate");
  simulate->MapNotify(this, 3, kCommandSimulate);
  simulate_.Set(simulate);
  BindKey(kKeyF2, kCommandMapEditor, this);
  BindKey(kKeyF3, kCommandMissionEditor, this);
  BindKey(kKeyScrollLock | Device::Input::kCtrl, kCommandSimulate, this);
  for (int id : {kEventRefused, kEventHistoryChanged, kEventSimulationStarting, kEventSimulationFinishing}) {
    Subscribe(id);
  }
  SetEditorState(1, -1);
  UpdateSimulateButton();
  // How the designer left the editor comes back once the page's own windows
  // exist: only over the editor's scene manager, not over a played game.
  if (const Scene::eManager* manager = Scene::GetManager(); manager && manager->GetModeName() == "editor") {
    State::LoadDesktop();
  }
}

void eEditorPageStandIn::OnActivated() {
  eDialogPage::OnActivated();
  // The shown shell takes its editing layer only once it is visible.
  SetEditorState(state_, -1);
}

void eEditorPageStandIn::HandleEvent(eEvent& event) {
  if (event.id == kEventHistoryChanged) {
    for (eComplexEditorBar* bar : {GetMapBar(), GetMissionBar()}) {
      if (bar) bar->UpdateTitle();
    }
  } else if (event.id == kEventRefused) {
    SetEditorState(static_cast<int32_t>(event.param), static_cast<int32_t>(event.data));
  } else if (event.id == kEventSimulationStarting || event.id == kEventSimulationFinishing) {
    // Each phase is bracketed by the event with 0 before and 1 after.
    Core::eLogMessage message(Core::eLogMessage::Debug);
    if (event.param == 0) {
      message << "Simulation " << (event.id == kEventSimulationStarting ? "starting" : "finishing") << "...";
    } else {
      message << "ok\n";
    }
  }
  eDialogPage::HandleEvent(event);
}

void eEditorPageStandIn::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandMapEditor:
      SetEditorState(1, -1);
      return;
    case kCommandMissionEditor:
      SetEditorState(2, -1);
      return;
    case kCommandSimulate:
      Simulate();
      return;
    default:
      eDialogPage::OnNotify(info);
      return;
  }
}

void eEditorPageStandIn::SetEditorState(int32_t state, int32_t value) {
  if (state != 1 && state != 2) return;
  eComplexEditorBar* shown = state == 1 ? GetMapBar() : GetMissionBar();
  eComplexEditorBar* hidden = state == 1 ? GetMissionBar() : GetMapBar();
  // The map is edited as player 0 owns it.
  if (state == 1) Scene::SetCurrentPlayer(Scene::ePlayerId(0));
  if (hidden) hidden->Show(false);
  if (shown) {
    shown->Show(true);
    shown->UpdateTitle();
  }
  state_ = state;
  eEvent event;
  event.id = kEventSelectShell;
  event.data = state;
  event.extra1 = value;
  eEvent::Send(event);
}

void eEditorPageStandIn::Simulate() {
  if (Scene::GetLevelLocation().mapName.empty()) {
    (void)GUI::ShowMessage("You have to store the map before!");
    return;
  }
  auto* manager = dynamic_cast<Scene::eEditorManager*>(Scene::GetManager());
  if (!manager || !Scene::GetCurrent()) return;
  Scene::GameProgress::SetGameOver(0);
  // The reload either way clears the history: the marks of what was
  // changed and not saved survive it.
  const uint8_t clean = History::GetCleanFlags();
  const bool finishing = Scene::IsPlayRunning();
  try {
    const Error::eQuietScope quiet;
    if (finishing) {
      // The edited level comes back where the designer looks now, not where
      // a level load starts the camera.
      eCameraState view;
      view.Capture();
      manager->EndSimulation();
      view.Apply(false);
    } else {
      manager->BeginSimulation();
      manager->StartPlay();
    }
  } catch (const Error::eCustom& error) {
    Core::eLogMessage message(Core::eLogMessage::Error);
    message << "Simulation " << (finishing ? "not finished: " : "not started: ") << error.message;
    if (!error.location.empty()) message << " (" << error.location << ")";
    message << "\n";
    Error::Clear();
  }
  History::Clear(clean);
  UpdateSimulateButton();
  for (eComplexEditorBar* bar : {GetMapBar(), GetMissionBar()}) {
    if (bar) bar->UpdateTitle();
  }
}

void eEditorPageStandIn::RequestQuit(bool canAsk) {
  if (!canAsk) {
    std::string changed;
    const Scene::eLevelLocation& level = Scene::GetLevelLocation();
    if (!History::IsClean(History::kKindMap)) changed += "Map \"" + level.mapName + "\"";
    if (!History::IsClean(History::kKindMission)) {
      changed += (changed.empty() ? "Mission \"" : " and mission \"") + level.missionName + "\"";
    }
    if (!changed.empty()) {
      Core::eLogMessage(Core::eLogMessage::Warning)
          << changed << " changed: not quitting, as nothing can be asked without a display (Ctrl+C ends the "
          << "program without saving)\n";
      return;
    }
  }
  // The dialog base's quit request, as Alt+X sends it on the desktop: the
  // shells ask, and when nobody does it ends in the exit request.
  if (eDialog* root = GetParent()) {
    root->SendNotify(2, nullptr);
    return;
  }
  eEvent event;
  event.id = Core::kEventExitRequest;
  eEvent::Send(event);
}

void eEditorPageStandIn::UpdateSimulateButton() {
  eDialog* simulate = simulate_.Get();
  if (!simulate) return;
  const bool editing = dynamic_cast<Scene::eEditorManager*>(Scene::GetManager()) != nullptr;
  simulate->SetVisible(editing);
  simulate->SetEnabled(editing);
  const std::string text =
      Core::GetText(Scene::IsPlayRunning() ? "missioneditor/simulate_off" : "missioneditor/simulate_on");
  if (text == simulate->GetCaption()) return;
  simulate->SetText(text);
  // In the corner whatever its text's width.
  simulate->SetLocation(tPoint2<int>(kFarEdge, kFarEdge));
}

void eEditorPageStandIn::Detach() {
  // Before anything of the page goes: the open windows are noted as open.
  State::SaveDesktop();
  for (eComplexEditorBar* bar : {GetMapBar(), GetMissionBar()}) {
    if (bar) bar->Show(false);
  }
  if (eDialog* view = view_.Get()) view->Destroy();
  eDialogPage::Detach();
  History::Clear(6);
}

eComplexEditorBar* eEditorPageStandIn::GetMapBar() const {
  return dynamic_cast<eComplexEditorBar*>(mapBar_.Get());
}

eComplexEditorBar* eEditorPageStandIn::GetMissionBar() const {
  return dynamic_cast<eComplexEditorBar*>(missionBar_.Get());
}

namespace {

const GUI::eDialogRegistrar g_editorPage(eEditorPageStandIn::kName, [] {
  return static_cast<eDialog*>(new eEditorPageStandIn());
});

void RequestQuitStandIn() {
  if (auto* page = dynamic_cast<eEditorPageStandIn*>(GUI::GetPage(eEditorPageStandIn::kName, {}, true))) {
    page->RequestQuit(!Platform::IsHeadless());
    return;
  }
  eEvent event;
  event.id = Core::kEventExitRequest;
  eEvent::Send(event);
}

const Core::tBinding g_requestQuit(Startup::Menus().requestQuit, &RequestQuitStandIn);

}  // namespace

}  // namespace SceneEditor
