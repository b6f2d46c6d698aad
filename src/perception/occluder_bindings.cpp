// The entities' occluder entries, bound to the occluders: an entity with an
// occluding hit volume gets its occluder, builds it again when its volumes
// moved, keeps it in the visibility grid while it rests and takes it out
// before it is freed.
#include "core/service.h"
#include "entity/services.h"
#include "perception/occluder.h"

namespace {

Visibility::eOccluder* CreateOccluder(eGameEntity* entity) { return new Visibility::eOccluder(entity); }

void DeleteOccluder(Visibility::eOccluder* occluder) {
  if (!occluder) return;
  occluder->Remove();
  delete occluder;
}

// The entity places its occluder only when its rest changes, so an occluder
// that was in the grid goes back in after its build took it out.
void RebuildOccluder(Visibility::eOccluder* occluder) {
  if (occluder) occluder->Rebuild();
}

void PlaceOccluder(Visibility::eOccluder* occluder, bool inMap) {
  if (!occluder) return;
  if (inMap) {
    occluder->Apply();
  } else {
    occluder->Remove();
  }
}

const Core::tBinding g_createOccluder(Entity::VisibilityCalls().createOccluder, &CreateOccluder);
const Core::tBinding g_deleteOccluder(Entity::VisibilityCalls().deleteOccluder, &DeleteOccluder);
const Core::tBinding g_rebuildOccluder(Entity::VisibilityCalls().rebuildOccluder, &RebuildOccluder);
const Core::tBinding g_placeOccluder(Entity::VisibilityCalls().placeOccluder, &PlaceOccluder);
const Core::tBinding g_occludersSuspended(Entity::VisibilityCalls().areOccludersSuspended,
                                          &Visibility::AreOccludersSuspended);

}  // namespace
