/*
 * Binds the event, trigger and variable collections to a property tree and hosts that tree in a
 * window. The server answers three groups in turn; the last two hold a scope object that switches
 * their collection's mode and restores it on leaving. Refresh re-attaches the server to the editor
 * between a save and a restore of the editor's view state.
 */
#include "editor/mission/mission_state.h"

#include "dda/handlers.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/child_layout.h"
#include "mission/objects/events.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"

namespace SceneEditor {

namespace {

// The triggers' run-time presentation for as long as it lives.
class eTriggerModeScope {
 public:
  // Mode 1 holds until the destructor sets 0, so an early exit from the group cannot leave it on.
  // Scopes must not nest: the inner one's end would set 0 for both.
  eTriggerModeScope() { Helper::Triggers().SetPropertyMode(1); }
  ~eTriggerModeScope() { Helper::Triggers().SetPropertyMode(0); }
  eTriggerModeScope(const eTriggerModeScope&) = delete;
  eTriggerModeScope& operator=(const eTriggerModeScope&) = delete;
};

}  // namespace

eMissionState& eMissionState::Instance() {
  static eMissionState state;
  return state;
}

void eMissionState::DDA_Handle() {
  if (DDA::BeginGroup("events")) {
    for (const auto& [name, state] : Helper::Events().GetEvents()) {
      bool raised = state != 0;
      if (DDA::Parameter<bool>(name.GetText().c_str(), &raised)) {
        // The state is looked up again by name because the loop sees it as const. Any nonzero
        // state shows as raised, but an edit stores exactly 0 or 1.
        if (Helper::Event::eState* held = Helper::Events().Find(name)) *held = raised ? 1 : 0;
      }
    }
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("triggers")) {
    const eTriggerModeScope mode;
    Helper::Triggers().DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("vars")) {
    const Helper::eVarModeScope mode(Helper::eVars::ModeEditor);
    Helper::Vars().DDA::eGenericVector::DDA_Handle();
    DDA::EndGroup();
  }
}

}  // namespace SceneEditor

namespace GUI {

namespace {

const eDialogRegistrar g_missionState(eMissionStateWindow::kName, []() -> eDialog* { return new eMissionStateWindow(); });

}  // namespace

eMissionStateWindow::eMissionStateWindow()
    : eNamedServerWindow(kName, "Mission state", &SceneEditor::eMissionState::Instance()) {
  desc.abilities |= eDDAEditor::eDesc::kItemCommands;
}

void eMissionStateWindow::SetupLayout() {
  eNamedServerWindow::SetupLayout();
  eDialog* ok = FindByPath("ok");
  // Without an OK button there is nothing to align with, so the window gets no refresh button.
  if (!ok) return;
  eDialog* refresh = CreateTextButton(this, "Refresh", ok->GetLocation());
  refresh->SetName("refresh");
  // With OK at x 200 and a button 60 wide, the new x is 200 - 10 - 60 = 130.
  refresh->SetLocation({ok->GetLocation().x - 10 - refresh->GetSize().x, ok->GetLocation().y});
  refresh->MapNotify(this, 3, kCommandRefresh);
  if (layout) layout->AddAnchored(refresh, 1);
}

void eMissionStateWindow::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandRefresh) {
    Refresh();
    return;
  }
  eNamedServerWindow::OnNotify(info);
  // The place and size are kept at once; the window stays recorded open.
  if (info.command == kCommandResized && windowState) windowState->SaveFrom(*this);
}

void eMissionStateWindow::Refresh() {
  if (!editor) return;
  // The states must be saved before the server is detached; RefreshEditors follows once the tree
  // has its server back.
  SaveEditorStates();
  DDA::eServer* server = editor->GetServer();
  editor->SetServer(nullptr);
  editor->SetServer(server);
  RefreshEditors();
}

}  // namespace GUI
