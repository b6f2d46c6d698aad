/*
 * Puts one game entity into a place of another's placer. A negative index is first resolved to an
 * open place; then a spawned target takes the entity through its placer, while an unspawned one
 * just has the entity's identifier written into the place.
 */
#include "scene/link_to_place.h"

#include <stdexcept>

#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"

namespace Entity {

namespace {

// An occupant identifier marks a place as taken even while its occupant pointer is null, because
// LinkToPlace writes nothing else for an unspawned target. Several entities linked before spawning
// thus spread over different places.
int32_t FirstOpenPlace(const ePlacer& placer) {
  const std::vector<ePlacer::ePlace>& places = placer.GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    const ePlacer::ePlace& place = places[i];
    if (place.Has(ePlacer::FlagDisabled) || place.Has(ePlacer::FlagBroken)) continue;
    if (place.occupant.Get() || place.reservation || place.occupantId != eEntity::kNoId) continue;
    return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

bool LinkToPlace(eGameEntity* entity, eGameEntity* target, int32_t index) {
  bool linked = false;
  if (entity && target) {
    ePlacer& placer = target->GetPlacer();
    if (index < 0) index = FirstOpenPlace(placer);
    if (index >= 0) {
      // Indices come from files and commands: one past the places is a
      // fault of the caller, never a write beside them.
      if (static_cast<size_t>(index) >= placer.Size()) throw std::out_of_range("invalid vector<T> subscript");
      if (target->HasState(eEntity::StateSpawned)) {
        linked = placer.TakePlace(entity, index);
      } else {
        placer.GetPlace(index)->occupantId = entity->GetId();
        linked = true;
      }
    }
  }
  if (!linked) ERROR_WARNING_FMT(eFormat("Link failed: %s to %s") << GetDebugName(entity) << GetDebugName(target));
  return linked;
}

}  // namespace Entity
