// The entries the lower libraries declare for the collision tracks: the
// entity's removal takes its track away, the move order asks whether its
// unit yields (1) or may go (0) and refreshes a waiting unit's track first,
// the danger scanners walk every track, and scene destruction empties the
// registry. The tracks never answer 2 (blocked for good): a move gives up
// only on its look-ahead cost.
#include "actor/actor.h"
#include "actor/services.h"
#include "core/service.h"
#include "entity/services.h"
#include "pather/collision_tracks.h"
#include "scene/services.h"

namespace {

using Pather::eCollisionTracks;

int32_t CheckOccupancy(const eActor& actor) { return eCollisionTracks::MustYield(actor) ? 1 : 0; }

int32_t TouchOccupancy(const eActor& actor) {
  eCollisionTracks::Refresh(actor);
  return CheckOccupancy(actor);
}

// The scene's release of its pathfinding state at destruction; the path
// networks are not built, so today the tracks are all it holds.
void ReleaseSceneTracks() { eCollisionTracks::Clear(); }

const Core::tBinding g_tracksRemove(Entity::PathfindingCalls().removeCollisionTracks,
                                    [](eGameEntity* entity) { eCollisionTracks::Remove(entity); });
const Core::tBinding g_tracksCheck(Actor::PathfindingCalls().checkOccupancy, &CheckOccupancy);
const Core::tBinding g_tracksTouch(Actor::PathfindingCalls().touchOccupancy, &TouchOccupancy);
const Core::tBinding g_tracksList(Actor::PathfindingCalls().collisionTracks, &eCollisionTracks::GetList);
const Core::tBinding g_tracksRelease(Scene::PathfindingCalls().releaseNetwork, &ReleaseSceneTracks);

}  // namespace
