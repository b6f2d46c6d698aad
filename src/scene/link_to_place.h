// Putting an entity into a place of another (a soldier into a seat, a crate
// onto a truck) by the scene: the scene file reader restores the links of a
// loaded level with it, and placement code puts entities into holders.
#pragma once

#include <cstdint>

class eGameEntity;

namespace Entity {

// Puts the entity into place `index` of the target's placer, or, for a
// negative index, into the first place that is neither disabled nor broken
// and has no occupant, no reservation and no occupant identifier. A spawned
// target takes the entity at once (ePlacer::TakePlace); one not spawned yet
// keeps the entity's identifier as the place's occupant and links it when it
// is refreshed. Without a place (or when the target refuses it) the warning
// "Link failed: %s to %s" names both and the answer is false. An index
// beyond the target's places throws std::out_of_range.
bool LinkToPlace(eGameEntity* entity, eGameEntity* target, int32_t index);

}  // namespace Entity
