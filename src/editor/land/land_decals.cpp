// Decals lie on the land as it was when they were projected: once the land's
// mesh changed for good (it was saved and bound anew), each decal must be
// projected again. Clearing a decal's placed flag makes its next update
// rebuild it against the mesh as it is now; the root bone of its tree is
// told so that the update runs.
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "scene/scene_object.h"
#include "view/decal/decal_view.h"

namespace SceneEditor {

void eLandEditor::RefreshDecals() {
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  std::vector<eBone*> pending;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    eSkeleton* root = entity ? entity->GetSkeleton() : nullptr;
    if (!root) continue;
    pending.assign(1, root);
    while (!pending.empty()) {
      eBone* bone = pending.back();
      pending.pop_back();
      for (const ViewEntry& entry : bone->GetViews()) {
        auto* decal = dynamic_cast<eDecalView*>(entry.view.Get());
        if (!decal) continue;
        decal->RequestUpdate();
        root->MarkBonesChanged();
      }
      for (const tRef<eBone>& child : bone->GetChildren()) pending.push_back(child.Get());
    }
  }
}

}  // namespace SceneEditor
