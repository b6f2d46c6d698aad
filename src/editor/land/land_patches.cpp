// The land patches of other entities (foundations, craters and the like)
// are stamped into the territory over the map's own land. The terrain mode
// shapes the map's land alone, so while it is current outside play the
// patches are off; play and the other modes see them.
#include <vector>

#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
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
    if (entity) Entity::SetLandPatchesApplied(entity.Get(), mode);
  }
}

}  // namespace SceneEditor
