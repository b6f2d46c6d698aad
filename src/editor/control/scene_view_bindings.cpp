// The scene view answers the entries the lower libraries and the editors
// declare for it. Each asks the scene view of the moment and does nothing
// (or answers none) while there is none.
#include <cstdint>

#include "bone/services.h"
#include "core/core_services.h"
#include "core/rect.h"
#include "core/service.h"
#include "editor/control/scene_view.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "gui/services.h"
#include "math/vec3.h"
#include "render/context.h"
#include "render/services.h"

namespace {

bool SceneViewBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  eSceneView* view = eSceneView::Instance();
  if (!view) return false;
  const tPoint2<int> origin = view->ToScreen(tPoint2<int>(0, 0));
  x = origin.x;
  y = origin.y;
  width = view->GetSize().x;
  height = view->GetSize().y;
  return true;
}

void DrawSceneView(Render::eContext& context) {
  if (eSceneView* view = eSceneView::Instance()) view->Draw(context);
}

void CenterSceneView(const Vec3& point) {
  if (eSceneView* view = eSceneView::Instance()) view->CenterOn(point);
}

void UpdateSceneCamera() {
  if (eSceneView* view = eSceneView::Instance()) view->UpdateCamera(false);
}

bool FollowsEntity(const Bone::eSkeletonOwner* owner) {
  const eSceneView* view = eSceneView::Instance();
  return view && view->IsFollowing(dynamic_cast<const eEntity*>(owner));
}

// The entity followed again in the mode it was followed in (null: none).
void FollowEntity(const Bone::eSkeletonOwner* owner) {
  eSceneView* view = eSceneView::Instance();
  if (!view) return;
  view->SetFollow(const_cast<eEntity*>(dynamic_cast<const eEntity*>(owner)), view->GetFollowMode());
}

const Core::tBinding g_focusTarget(GUI::Services::GameControl().focusTarget, &GUI::GetDefaultFocusDialog);
const Core::tBinding g_drawSceneView(GUI::Services::GameControl().drawSceneView, &DrawSceneView);
const Core::tBinding g_sceneViewBounds(Render::Services::GameControl().getSceneViewBounds, &SceneViewBounds);
const Core::tBinding g_centerOn(SceneEditor::Services::SceneView().centerOn, &CenterSceneView);
const Core::tBinding g_updateFollowCamera(Core::SceneViewCalls().updateFollowCamera, &UpdateSceneCamera);
const Core::tBinding g_isFollowing(Bone::GameControlCalls().isFollowing, &FollowsEntity);
const Core::tBinding g_follow(Bone::GameControlCalls().follow, &FollowEntity);

}  // namespace
