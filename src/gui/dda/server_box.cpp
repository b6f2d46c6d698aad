/*
 * Shows a server's properties in a box around an editor, and remembers the window's place, size
 * and editor state from one opening to the next. Create builds the editor, lets SetupLayout name
 * and arrange the children, and then restores the stored state; Detach writes it back. The server
 * windows share one state object, which finds its editors by child name, so the names given in the
 * state and in the layout must agree. OK writes the editor's values before the base box handles
 * the command.
 */
#include "gui/dda/server_box.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/request.h"
#include "gui/coordinates.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"

namespace GUI {

namespace {

constexpr int32_t kKeepOnDesktop = 15;

// The window's shared state, with the one editor it names.
eWindowState* MakeServerWindowState() {
  auto* state = new eWindowState("server_box");
  // SetupLayout gives the editor this same name. If the two differ, FindByPath finds nothing and
  // the editor's state is neither saved nor restored.
  state->AddEditorState(0, "editor");
  return state;
}

const eDialogRegistrar g_serverWindowClass("server_box", &CreateServerWindow);
const eDialogRegistrar g_serverWindowWithApplyClass("server_box_with_apply", &CreateServerWindowWithApply);

}  // namespace

// --- Window state ----------------------------------------------------------------------

void eWindowState::DDA_Handle() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  // Reading marks the state as filled, and from then on ApplySize acts on it.
  if (request && request->Mode() == DDA::eRequest::Unpack) hasValues_ = true;
  DDA::Parameter<bool>("opened", &opened);
  DDA::Parameter<tPoint2<int>>("location", &location);
  DDA::Parameter<tPoint2<int>>("size", &size);
  // A settings file may hold any int: it enters the coordinates' range here.
  if (request && request->Mode() == DDA::eRequest::Unpack) {
    location = ClampCoordinates(location);
    size = ClampCoordinates(size);
  }
  for (const std::unique_ptr<eEditorState>& editor : editors) {
    // Each editor's values sit in a group named after its child, which keeps the values of several
    // editors apart.
    if (DDA::BeginGroup(editor->child.c_str())) {
      editor->state.DDA_Handle();
      DDA::EndGroup();
    }
  }
}

void eWindowState::AddEditorState(int32_t index, const std::string& child) {
  auto editor = std::make_unique<eEditorState>();
  editor->index = index;
  editor->child = child;
  editors.push_back(std::move(editor));
}

void eWindowState::SaveFrom(eDialog& window) {
  location = window.GetLocation();
  size = window.GetSize();
  for (const std::unique_ptr<eEditorState>& editor : editors) {
    // A child that is missing or is no editor is passed over, and its stored state stays as it
    // was.
    if (auto* dialog = dynamic_cast<eDDAEditor*>(window.FindByPath(editor->child))) dialog->SaveState(&editor->state);
  }
  hasValues_ = true;
}

void eWindowState::ForgetForTests() {
  opened = false;
  location = {eDialog::kCentre, eDialog::kCentre};
  size = {0, 0};
  // Only the contents are reset; the list of editors and their child names remains, so the state
  // can be used again.
  for (const std::unique_ptr<eEditorState>& editor : editors) editor->state = eDDAEditor::eState();
  hasValues_ = false;
}

void eWindowState::ApplyTo(eDialog& window) {
  ApplyLocation(window);
  ApplySize(window);
}

void eWindowState::ApplyLocation(eDialog& window) {
  tPoint2<int> at = location;
  // The centre value counts only when both coordinates hold it, and it skips the clamp, which
  // could turn it into an ordinary place.
  if (!(at.x == eDialog::kCentre && at.y == eDialog::kCentre)) {
    if (const eDialog* desktop = GetDesktop()) {
      // On a desktop 800 wide, x is held between 0 and 785, so a stored 900 becomes 785. The inner
      // max keeps the upper bound from falling below 0, which std::clamp requires.
      at.x = std::clamp(at.x, 0, std::max(desktop->GetSize().x - kKeepOnDesktop, 0));
      at.y = std::clamp(at.y, 0, std::max(desktop->GetSize().y - kKeepOnDesktop, 0));
    }
  }
  window.SetLocation(at);
}

void eWindowState::ApplySize(eDialog& window) {
  // Until values have been read or saved, the window keeps the size it was built with and its
  // editors are not refreshed.
  if (!hasValues_) return;
  if (size.x != 0 || size.y != 0) window.Resize(size.x, size.y);
  for (const std::unique_ptr<eEditorState>& editor : editors) {
    if (auto* dialog = dynamic_cast<eDDAEditor*>(window.FindByPath(editor->child))) dialog->Refresh(&editor->state);
  }
}

eWindowState& ServerWindowState() {
  // Made on the first call. Only the pointer is static, so the object is not destroyed at exit and
  // windows can keep its address.
  static eWindowState* const state = MakeServerWindowState();
  return *state;
}

// --- Server box ------------------------------------------------------------------------------

eDDAServerBox::eDDAServerBox() : eDialogBox(true) {
  desc.abilities = static_cast<uint8_t>(desc.abilities | 0x0D);
  desc.options &= static_cast<uint8_t>(~eDDAEditor::eDesc::kEnterEdits);
}

void eDDAServerBox::Create() {
  eDialogBox::Create();
  Resize(desc.width, desc.height);
  if (!desc.title.empty()) SetTitle(desc.title);
  // Held until it has a parent: a picture its controls cannot load raises
  // an error out of Create, and the half-made editor must not be lost.
  auto made = std::unique_ptr<eDDAEditor>(new eDDAEditor(&desc));
  made->Create();
  editor = made.release();
  editor->SetParent(this);
  const Rect client = GetClientRect();
  editor->SetLocation({client.left, client.top});
  editor->Resize(desc.width, desc.height);
  // The box is fitted to the size the editor reports, not to the one it was asked for. An editor
  // of 300 by 200 with client.top at 20 gives a box of 310 by 260.
  Resize(editor->GetSize().x + 10, editor->GetSize().y + client.top + 40);
  AddButtons(static_cast<uint32_t>(desc.boxStyle));
}

void eDDAServerBox::OnNotify(eNotifyInfo& info) {
  // The values are written first, while the editor is still there, because the base class may
  // close the box on OK.
  if (info.command == kOk && editor) editor->WriteAll();
  eDialogBox::OnNotify(info);
}

void eDDAServerBox::DDA_Handle() {
  DDA::eServer* shown = editor ? editor->GetServer() : nullptr;
  // The present server is offered to the request first; only a Set request that carries a value
  // goes on to replace it.
  if (!DDA::Parameter<DDA::eServer*>::Handle("value", shown, DDA::eParamHints())) return;
  const DDA::eRequest* request = DDA::CurrentRequest();
  if (!request || request->Mode() != DDA::eRequest::Set || !request->Value()) return;
  // Only an object is shown; a value of another type changes nothing.
  if (request->Value()->GetType() != &typeid(DDA::eServer*)) return;
  DDA::eServer* taken = nullptr;
  if (request->Value()->Get(taken)) SetServer(taken);
}

void eDDAServerBox::SetServer(DDA::eServer* server) {
  // The editor exists only after Create, so a server given earlier is ignored.
  if (!editor) return;
  editor->SetServer(server);
  if (desc.title.empty() && editor->GetServer()) {
    SetTitle((eFormat("Properties for \"%1%\"") << editor->GetServer()->GetServerName()).GetText());
  }
  // Only the first server set while the flag is on activates the box; later ones leave the
  // activation alone.
  if (activateOnce) {
    activateOnce = false;
    Activate();
  }
}

// --- Server windows --------------------------------------------------------------------------

eWindow<eDDAServerBox>::eWindow() = default;
eWindow<eDDAServerBox>::~eWindow() = default;

void eWindow<eDDAServerBox>::Create() {
  SetCascading(false);
  eDDAServerBox::Create();
  flags &= ~kModal;
  OnModalChanged();
  if (resizer) {
    resizer->SetVisible(true);
    resizer->SetEnabled(true);
  }
  Activate();
  // The layout must exist before the state is restored, because restoring applies the stored size
  // to it. The resizer is mapped last, so size changes made during this setup do not arrive as
  // kCommandResized.
  SetupLayout();
  RestoreWindowState();
  if (resizer) resizer->MapNotify(this, 5, kCommandResized);
}

void eWindow<eDDAServerBox>::SaveEditorStates() {
  if (!windowState) return;
  for (const std::unique_ptr<eWindowState::eEditorState>& state : windowState->editors) {
    if (auto* dialog = dynamic_cast<eDDAEditor*>(FindByPath(state->child))) dialog->SaveState(&state->state);
  }
}

void eWindow<eDDAServerBox>::RefreshEditors() {
  if (!windowState) return;
  for (const std::unique_ptr<eWindowState::eEditorState>& state : windowState->editors) {
    if (auto* dialog = dynamic_cast<eDDAEditor*>(FindByPath(state->child))) dialog->Refresh(&state->state);
  }
}

void eWindow<eDDAServerBox>::OnNotify(eNotifyInfo& info) {
  // The source is compared as well, so the same command number from another sender still reaches
  // the base class.
  if (info.command == kCommandResized && resizer && info.source == resizer) {
    // Open folders and the selection survive the relayout.
    SaveEditorStates();
    if (layout) layout->Apply(GetSize());
    RefreshEditors();
    return;
  }
  eDDAServerBox::OnNotify(info);
}

void eWindow<eDDAServerBox>::Detach() {
  // Saving comes before the base class detaches, while the window's place and children can still
  // be read.
  SaveWindowState();
  eDDAServerBox::Detach();
}

void eWindow<eDDAServerBox>::RestoreWindowState() {
  if (!windowState) return;
  if (windowState->HasValues() && layout) {
    // A stored size of 0 by 0 means that none is known, so the layout is applied at the present
    // size.
    const tPoint2<int> size = (windowState->size.x == 0 && windowState->size.y == 0) ? GetSize() : windowState->size;
    layout->Apply(size);
  }
  windowState->ApplyTo(*this);
}

void eWindow<eDDAServerBox>::SaveWindowState() {
  if (windowState) windowState->SaveFrom(*this);
}

eDDAServerWindow<eServerWindowDesc>::eDDAServerWindow(DDA::eServer* server) : initialServer(server) {
  windowState = &ServerWindowState();
}

void eDDAServerWindow<eServerWindowDesc>::SetupLayout() {
  if (!editor) return;
  editor->SetName("editor");
  layout = std::make_unique<eChildLayout>();
  // The size before any restoring is the layout's starting point, so SetupLayout has to run before
  // a stored size is applied.
  layout->SetInitialSize(GetSize());
  layout->AddStretching(editor, 3);
  for (const char* name : {"ok", "cancel"}) {
    if (eDialog* button = FindByPath(name)) layout->AddAnchored(button, 1);
  }
  if (resizer) {
    // The limits follow the width at this moment: a window 400 wide can shrink to 350 and grow to
    // 600. The greatest height is left as the resizer had it.
    resizer->SetMinSize(GetSize().x - 50, 150);
    resizer->SetMaxSize(GetSize().x + 200, resizer->GetMaxSize().y);
  }
}

void eDDAServerWindow<eServerWindowDesc>::RestoreWindowState() {
  // The server is set first, so the stored editor state is applied to an editor that already shows
  // it.
  if (initialServer) SetServer(initialServer);
  eWindow<eDDAServerBox>::RestoreWindowState();
}

void eServerWindow::SetupLayout() {
  // Modal again; its place comes from the shared window state, not the
  // cascade.
  flags |= kModal;
  OnModalChanged();
  eDDAServerWindow<eServerWindowDesc>::SetupLayout();
}

void eServerWindow::SaveWindowState() {
  eDDAServerWindow<eServerWindowDesc>::SaveWindowState();
  // Cleared after the base class has saved, so the stored state does not list this window as open.
  if (windowState) windowState->opened = false;
}

eDDAServerWindowWithApply::eDDAServerWindowWithApply(DDA::eServer* server) : eServerWindow(server) {
  // Set in the constructor because Create hands desc to the editor it makes.
  desc.options |= eDDAEditor::eDesc::kAcceptApply;
}

eDialog* CreateServerWindow() {
  auto* window = new eServerWindow();
  window->SetName("server_box");
  return window;
}

eDialog* CreateServerWindowWithApply() {
  auto* window = new eDDAServerWindowWithApply();
  window->SetName("server_box_with_apply");
  return window;
}

}  // namespace GUI
