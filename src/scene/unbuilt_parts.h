// What the scene's life cycle calls of parts not built yet: the skeletons'
// texture modifiers, the railways, and the placer and boarder of a game
// entity as the place-entering rule sees them. Each shell journals its call
// under its owner's name (so the life cycle's order shows in the journal),
// says once that it stands in (Core::NoteStandIn) and does the least its
// caller needs: no entity has a railway or places; texture modifiers change
// nothing. The owners replace these shells when they land.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/play_flag.h"

class eGameEntity;

namespace Scene {

namespace Unbuilt {

// --- Extenders and places ----------------------------------------------------------------
// Applies the texture modifiers of the entity's skeleton with their stamp
// flag set, after it spawned; skeletons keep no texture modifiers yet.
void ApplyTexMods(eGameEntity* entity);
// Whether the entity carries a railway extender.
bool HasRailway(const eGameEntity* entity);
// One place of an entity's placer as the scene reads it.
struct ePlace {
  eGameEntity* holder = nullptr;  // the entity that holds the place (occupant, else by identifier, else prototype)
};
// The places of the entity's placer when it has a description; none here.
std::vector<ePlace> GetPlaces(const eGameEntity* entity);
// Whether the boarder can reach the place for entering.
bool CanEnterPlace(const eGameEntity* entity, int32_t place);
// Clears the enterable flag of the placer description's entry that lists the
// place.
void ClearEnterable(eGameEntity* entity, int32_t place);

}  // namespace Unbuilt

}  // namespace Scene
