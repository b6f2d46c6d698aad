// The sighting stores' entries in the scene and the actors: the scene's
// set-up and tear-down make and drop the stores, and an actor that takes a
// player makes that player's store.
#include <cstdint>

#include "actor/services.h"
#include "core/service.h"
#include "perception/sighting_store.h"
#include "scene/services.h"

namespace {

void EnsureStore(uint8_t player) { (void)Actor::SightingStores::Ensure(player); }

const Core::tBinding g_initStore(Scene::PerceptionCalls().initStore, &Actor::SightingStores::Setup);
const Core::tBinding g_releaseStore(Scene::PerceptionCalls().releaseStore, &Actor::SightingStores::Clear);
const Core::tBinding g_ensureStore(Actor::SensorCalls().ensurePlayerRecord, &EnsureStore);

}  // namespace
