// What the editor page does until the menu pages exist. The start-up opens
// the start page, which loads the level of "-edit -level NAME" into the
// editor (Scene::OpenCommandLineLevel); with a level loaded and a desktop,
// the page's scene view fills the desktop and the map shell is shown over
// it, so Escape opens the map editor's menu. The page refreshes the shell's
// title whenever the undo history changes (event 1066), and, standing in for
// the entity manager, clears the history when a scene was initialised
// (event 1011), so a freshly loaded level counts as unchanged. At shut-down
// the shell and the view go first, then the level.
#include "core/service.h"
#include "editor/complex_editor_bar.h"
#include "editor/control/scene_view.h"
#include "editor/history.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "scene/files/command_line_level.h"
#include "scene/files/scene_manager.h"
#include "startup/services.h"

namespace SceneEditor {

namespace {

SoftLink<eDialog> g_view;
SoftLink<eDialog> g_shell;

constexpr int kEventSceneInitialised = 1011;

class ePageEvents : public eEventable {
 public:
  void HandleEvent(eEvent& event) override {
    if (event.id == kEventSceneInitialised) {
      Core::NoteStandIn(
          "Map and mission editors: the entity manager is not built yet: the editor page clears the undo history "
          "of a new scene");
      History::Clear(6);
    } else if (event.id == History::kEventChanged) {
      if (auto* shell = dynamic_cast<eComplexEditorBar*>(g_shell.Get())) shell->UpdateTitle();
    }
    eEventable::HandleEvent(event);
  }
};

ePageEvents* g_events = nullptr;

void OpenEditorPageStandIn() {
  Scene::OpenCommandLineLevel();
  GUI::eDesktop* desktop = GUI::GetDesktop();
  if (!Scene::GetManager() || !desktop) return;
  Core::NoteStandIn("Menu pages: the editor page is not built yet: the map editor shows over the loaded level");
  // Before the shell, so that a new scene's history is clear when the shell
  // updates its title.
  g_events = new ePageEvents();
  g_events->Subscribe(kEventSceneInitialised);
  g_events->Subscribe(History::kEventChanged);
  History::Clear(6);
  auto* view = new eSceneView();
  view->Create();
  view->SetName("scene_view");
  view->SetParent(desktop);
  view->Resize(desktop->GetSize().x, desktop->GetSize().y);
  g_view.Set(view);
  auto* shell = dynamic_cast<eComplexEditorBar*>(GUI::CreateDialog("map_editor", desktop));
  if (!shell) return;
  g_shell.Set(shell);
  shell->Show(true);
  shell->UpdateTitle();
}

void CloseEditorPageStandIn() {
  if (eDialog* shell = g_shell.Get()) {
    if (auto* bar = dynamic_cast<eComplexEditorBar*>(shell)) bar->Show(false);
    shell->Destroy();
  }
  if (eDialog* view = g_view.Get()) view->Destroy();
  delete g_events;
  g_events = nullptr;
  Scene::CloseCommandLineLevel();
  History::Clear(6);
}

const Core::tBinding g_openStartPage(Startup::Menus().openStartPage, &OpenEditorPageStandIn);
const Core::tBinding g_closeStartPage(Startup::Menus().closeStartPage, &CloseEditorPageStandIn);

}  // namespace

}  // namespace SceneEditor
