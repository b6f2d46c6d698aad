// The visibility grid's entries in the scene, the views, the entities and
// the editors, bound to the grid: its set-up and tear-down with the scene,
// the height of its cells for the weather and the particles, its diagnostic
// draw, the land patches' re-sampling and the height bar's release and
// rebuild around a clipped heightmap.
#include <vector>

#include "editor/services.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "math/box2.h"
#include "perception/occluder.h"
#include "perception/visibility.h"
#include "perception/visibility_heightmap.h"
#include "platform/counted_ref.h"
#include "scene/draw/draw_services.h"
#include "scene/scene_object.h"
#include "scene/services.h"
#include "view/services.h"

namespace {

float GridHeight(float x, float y) { return Visibility::GetHeightmap().GetHeight(x, y); }

// The scene's game entities that have an occluder.
template <class Visit>
void ForEachOccluding(Visit visit) {
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (entity && (entity->GetKind() & eEntity::KindGameEntity) != 0 && entity->HasOccluder()) visit(*entity);
  }
}

// The entities whose stamps the height bar took out, put back after the
// rebuild.
std::vector<tRef<eGameEntity>>& Released() {
  static std::vector<tRef<eGameEntity>> released;
  return released;
}

void ReleaseVisibility() {
  Released().clear();
  ForEachOccluding([](eGameEntity& entity) {
    Visibility::eOccluder* occluder = entity.GetOccluder();
    if (!occluder->IsApplied()) return;
    occluder->Remove();
    Released().emplace_back(&entity);
  });
  Visibility::GetHeightmap().Free();
}

void RebuildVisibility() {
  Visibility::GetHeightmap().Build();
  ForEachOccluding([](eGameEntity& entity) { (void)entity.UpdateOccluder(true); });
  for (const tRef<eGameEntity>& entity : Released()) {
    if (Visibility::eOccluder* occluder = entity->GetOccluder()) occluder->Apply();
  }
  Released().clear();
}

const Core::tBinding g_initGrid(Scene::PerceptionCalls().initGrid, &Visibility::Init);
const Core::tBinding g_doneGrid(Scene::PerceptionCalls().doneGrid, &Visibility::Done);
const Core::tBinding g_coarseHeight(Scene::PerceptionCalls().getCoarseHeight, &GridHeight);
const Core::tBinding g_objectHeight(View::PerceptionCalls().getObjectHeight, &GridHeight);
const Core::tBinding g_drawGrid(Scene::PerceptionDrawCalls().drawGrid,
                                [](Render::eContext& context) { Visibility::GetHeightmap().DrawDebug(context); });
const Core::tBinding g_updateGridArea(Entity::VisibilityCalls().updateGridArea,
                                      [](eGameEntity* entity, const Box2& area) {
                                        Visibility::GetHeightmap().Patch(entity, area);
                                      });
const Core::tBinding g_releaseVisibility(SceneEditor::Services::Perception().releaseVisibility, &ReleaseVisibility);
const Core::tBinding g_rebuildVisibility(SceneEditor::Services::Perception().rebuildVisibility, &RebuildVisibility);

}  // namespace
