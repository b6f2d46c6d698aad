/*
 * Builds the scene view as a child of the page, gives it the desktop's size, hangs the shutter
 * dialog in it switched off, and returns the view.
 */
#include "gamecontrol/scene_view_creation.h"

#include "dda/parameter_accessor.h"
#include "editor/control/scene_view.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"

namespace GameControl {

namespace {

constexpr const char* kShutterClass = "shutter_dialog";
constexpr const char* kShutterName = "shutter";

}  // namespace

eSceneView* CreateSceneView(eDialog* page) {
  auto* view = new eSceneView();
  view->SetParent(page);
  view->Create();
  if (const GUI::eDesktop* desktop = GUI::GetDesktop()) {
    const tPoint2<int>& size = desktop->GetSize();
    // Without a desktop the view keeps the size it already has.
    if (view->GetSize() != size) view->Resize(size.x, size.y);
  }
  if (eDialog* shutter = GUI::CreateDialog(kShutterClass, view)) {
    // Named before the property is set, because the path "shutter/on" begins with this name.
    shutter->SetName(kShutterName);
    // A shutter without "on" is a fault of its class: the fatal "Property".
    DDA::eParameter<bool>(view, "shutter/on").Set(false);
  }
  return view;
}

}  // namespace GameControl
