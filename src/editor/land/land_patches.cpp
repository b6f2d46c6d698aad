// The land patches of other entities (foundations, craters and the like)
// are stamped into the territory over the map's own land. The terrain mode
// shapes the map's land alone, so while it is current outside play the
// patches are off; play and the other modes see them. The map's land entity
// is no patch: its "land" extender stamps the map's own heightmap, the ground
// everything stands on, and stays applied (only what is linked to it is
// switched).
#include <vector>

#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_extender.h"
#include "scene/scene_object.h"

namespace SceneEditor {

void eLandEditor::ApplyLandPatches(int32_t mode) {
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  // A copy: applying a patch re-places what stands on it, which must not
  // change the list under the walk.
  const std::vector<tRef<eGameEntity>> entities(scene->GetEntities().begin(), scene->GetEntities().end());
  for (const tRef<eGameEntity>& entity : entities) {
    if (!entity) continue;
    if (entity.Get() == scene->GetLand()) {
      const std::vector<eGameEntity*> children = entity->GetLinker().GetChildren();
      for (eGameEntity* child : children) Entity::SetLandPatchesApplied(child, mode);
    } else {
      Entity::SetLandPatchesApplied(entity.Get(), mode);
    }
  }
}

}  // namespace SceneEditor
