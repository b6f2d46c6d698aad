/*
 * Gathers the bitmaps shown by a tree of bones and reloads them. The collector walks the views of
 * each bone and then its children, adding to a set that the caller owns, and the reload starts
 * once every entity of the call has been walked. Duplicates are dropped within one call only,
 * since each call builds its own set.
 */
#include "scene/files/bitmap_reload.h"

#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "scene/scene_object.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/decal/decal_view.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

void AddMaterialBitmaps(Render::eMaterial* material, Scene::eBitmapSet& set) {
  if (!material) return;
  for (int slot = 0; slot < material->GetTextureCount(); ++slot) {
    if (eBitmap* bitmap = material->GetBitmap(slot)) set.insert(bitmap);
  }
}

}  // namespace

namespace Scene {

// The address comes last so that two bitmaps with the same folder and name both stay in the set;
// without it the second would be taken for a duplicate and never reloaded.
bool eBitmapOrder::operator()(const eBitmap* a, const eBitmap* b) const {
  if (a->GetFolder() != b->GetFolder()) return a->GetFolder() < b->GetFolder();
  if (a->GetName() != b->GetName()) return a->GetName() < b->GetName();
  return a < b;
}

void CollectViewBitmaps(const eBone* bone, eBitmapSet& set) {
  if (!bone) return;
  for (const ViewEntry& entry : bone->GetViews()) {
    if (auto* poly = dynamic_cast<ePolyView*>(entry.view.Get())) {
      eMultiMesh* mesh = poly->GetMesh();
      // A big poly view may have no ordinary mesh, in which case its big mesh supplies the
      // sub-meshes.
      if (!mesh) {
        if (auto* big = dynamic_cast<eBigPolyView*>(poly)) mesh = big->GetBigMesh();
      }
      if (mesh) {
        for (const eMultiMesh::eSubMesh& sub : mesh->subMeshes) AddMaterialBitmaps(sub.material.Get(), set);
      }
    } else if (auto* decal = dynamic_cast<eDecalView*>(entry.view.Get())) {
      AddMaterialBitmaps(decal->GetMaterial(), set);
    }
  }
  for (const tRef<eBone>& child : bone->GetChildren()) CollectViewBitmaps(child.Get(), set);
}

void ReloadEntityBitmaps(const std::vector<tRef<eGameEntity>>& entities) {
  eBitmapSet set;
  for (const tRef<eGameEntity>& entity : entities) {
    if (entity) CollectViewBitmaps(entity->GetSkeleton(), set);
  }
  // The set's order brings bitmaps of the same folder up one after another.
  for (eBitmap* bitmap : set) {
    if (bitmap->GetFlags() & eBitmap::CommonTexture) {
      ERROR_WARNING_FMT(eFormat("Skipped reloading of common bitmap '%s'") << bitmap->GetName());
      continue;
    }
    bitmap->Reload();
  }
}

void ReloadBitmaps() {
  eScene* scene = GetCurrent();
  if (!scene) return;
  if (eGameEntity* land = scene->GetLand()) ReloadEntityBitmaps({tRef<eGameEntity>(land)});
  ReloadEntityBitmaps(scene->GetEntities());
}

}  // namespace Scene
