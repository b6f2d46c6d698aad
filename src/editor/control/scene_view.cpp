#include "editor/control/scene_view.h"

#include "core/console.h"
#include "editor/control/scene_control.h"
#include "editor/mission_editor.h"
#include "gui/device_state.h"
#include "gui/input_root.h"
#include "gui/services.h"
#include "render/services.h"

namespace {

eSceneView* g_sceneView = nullptr;

// The camera's clipping to the current player's region: on in play, and in
// the editor while its check box says so.
Core::eConsoleVariable s_camClip("cam_clip", 0);

void BindDesktopCalls() {
  GUI::Services::GameControl().focusTarget.Bind([]() -> eDialog* {
    eSceneView* view = eSceneView::Instance();
    return view && view->IsVisibleInChain() && view->IsEnabledInChain() ? view : nullptr;
  });
  Render::Services::GameControl().getSceneViewBounds.Bind([](int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    eSceneView* view = eSceneView::Instance();
    if (!view) return false;
    const tPoint2<int> origin = view->ToScreen(tPoint2<int>(0, 0));
    x = origin.x;
    y = origin.y;
    width = view->GetSize().x;
    height = view->GetSize().y;
    return true;
  });
}

}  // namespace

eSceneView::eSceneView() {
  // It takes the keyboard: the modes' keys reach it while it holds the
  // focus, and a focus set to none (an edit finished elsewhere) comes to it.
  flags2 |= kFocusable;
  g_sceneView = this;
  BindDesktopCalls();
}

eSceneView::~eSceneView() {
  if (g_sceneView != this) return;
  g_sceneView = nullptr;
  GUI::Services::GameControl().focusTarget.Unbind();
  Render::Services::GameControl().getSceneViewBounds.Unbind();
}

eSceneView* eSceneView::Instance() { return g_sceneView; }

void eSceneView::OnMouseMove(const eInputEvent& message) {
  if (eSceneControl* mode = eSceneControl::Current()) {
    tPoint2<int> mouse{0, 0};
    GUI::GetMousePosition(mouse);
    mode->OnMouseMove(mouse);
  }
  eDialog::OnMouseMove(message);
}

bool eSceneView::OnMouseDown(const eInputEvent& message) {
  // A click in the scene gives it the keyboard, before the mode sees the
  // press: what the designer types next (Delete, the arrows, the mode's
  // letters) is for the scene, not for a field that had the focus.
  if (message.kind == eInputEvent::kMouse) GUI::SetKeyboardFocus(this);
  eSceneControl* mode = eSceneControl::Current();
  if (mode && mode->OnInputDown(message)) return true;
  return eDialog::OnMouseDown(message);
}

bool eSceneView::OnMouseUp(const eInputEvent& message) {
  if (eSceneControl* mode = eSceneControl::Current()) (void)mode->OnInputUp(message);
  return eDialog::OnMouseUp(message);
}

bool eSceneView::OnInput(eInputEvent& message) {
  if (message.kind == eInputEvent::kKeyboard) {
    if (eSceneControl* mode = eSceneControl::Current()) {
      const bool taken =
          (message.flags & eInputEvent::kRelease) ? mode->OnInputUp(message) : mode->OnInputDown(message);
      if (taken) return true;
    }
  }
  return eDialog::OnInput(message);
}

bool eSceneView::UpdateCursor() {
  eSceneControl* mode = eSceneControl::Current();
  return mode && mode->UpdateCursor();
}

void eSceneView::GetHint(std::string& out) {
  if (eSceneControl* mode = eSceneControl::Current()) mode->GetTooltip(out);
}

void eSceneView::DrawOverlay(Render::eContext& context) {
  if (eSceneControl* mode = eSceneControl::Current()) mode->OnFrame(context);
  SceneEditor::eMissionEditor::DrawHelpers(context);
}
