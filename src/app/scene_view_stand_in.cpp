// What the scene view does until game control builds it. The view is the
// dialog of the game page that shows the level; the GUI asks for its frame
// before it paints the desktop's dialogs. Here the scene the start page
// loaded is drawn over the whole back buffer, in the scene's own layers, so
// that the console and every other window open over the level, and the
// editor's scene view (the editor page's, when it shows one) draws its
// current mode over the scene. Only the executable links both the GUI and
// the scene, so the stand-in lives here.
#include "core/service.h"
#include "editor/control/scene_view.h"
#include "gui/services.h"
#include "render/context.h"
#include "scene/scene_object.h"

namespace {

void DrawSceneView(Render::eContext& context) {
  Core::NoteStandIn("Game control: the scene view is not built yet: the loaded level is drawn beneath the desktop");
  eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  scene->Draw(context);
  if (eSceneView* view = eSceneView::Instance()) view->DrawOverlay(context);
}

const Core::tBinding g_drawSceneView(GUI::Services::GameControl().drawSceneView, &DrawSceneView);

}  // namespace
