#include "scene/draw/decal_polygons.h"

#include "bone/skeleton.h"
#include "core/service.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_volume.h"
#include "scene/id_registries.h"
#include "view/services.h"

namespace Scene {

void CollectDecalPolygons(const eBoundingVolume& volume, std::vector<ePolyView::eDecalTarget>& out) {
  for (eEntity* entity : GetBoneFlagList()) {
    if (eSkeleton* root = entity ? entity->GetSkeleton() : nullptr) root->CollectPolyViews(volume, out);
  }
}

namespace {

// The views' form: a box, and whether the asking decal is dynamic, which
// the dynamic-decal switch says while the walk runs (targets for dynamic
// decals count only then).
void CollectForDecal(const Box3& box, bool dynamic, std::vector<ePolyView::eDecalTarget>& out) {
  const bool was = Entity::GetDynamicDecals();
  Entity::SetDynamicDecals(dynamic);
  CollectDecalPolygons(eBoundingBox3(box), out);
  Entity::SetDynamicDecals(was);
}

const Core::tBinding g_decalPolygonsForViews(View::SceneCalls().collectDecalPolygons, &CollectForDecal);

}  // namespace

}  // namespace Scene
