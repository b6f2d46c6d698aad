// The land patches of other entities (foundations, craters and the like)
// are stamped into the territory over the map's own land. The terrain mode
// shapes the map's land alone, so while it is current outside play the
// patches are off; play and the other modes see them. The map's own ground
// (the land entity's heightmap) stays: without it the territory holds no
// ground at all, and what stands on it or is drawn over it (grass, the
// heightmap overlay) would sink to the territory's empty height.
#include <vector>

#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_heightmap_extender.h"
#include "scene/scene_object.h"

namespace SceneEditor {

namespace {

bool IsMapGround(eGameEntity& entity) {
  return dynamic_cast<Entity::eLandHeightmapExtender*>(Entity::eLandExtender::Find(&entity)) != nullptr;
}

}  // namespace

void eLandEditor::ApplyLandPatches(int32_t mode) {
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  // A copy: applying a patch re-places what stands on it, which must not
  // change the list under the walk.
  const std::vector<tRef<eGameEntity>> entities(scene->GetEntities().begin(), scene->GetEntities().end());
  for (const tRef<eGameEntity>& entity : entities) {
    if (!entity) continue;
    if (!IsMapGround(*entity)) {
      Entity::SetLandPatchesApplied(entity.Get(), mode);
      continue;
    }
    // The patches linked to the ground are switched, the ground is not.
    const std::vector<eGameEntity*> children = entity->GetLinker().GetChildren();
    for (eGameEntity* child : children) Entity::SetLandPatchesApplied(child, mode);
  }
}

}  // namespace SceneEditor
