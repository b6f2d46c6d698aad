// The entity API: free operations through which the rest of the program acts
// on entities without knowing their insides. Interaction actions, mission
// commands, extenders, weapons and the editors call them to find a free
// place for an entity and to clone it there.
#pragma once

#include "math/vec3.h"
#include "platform/counted_ref.h"

class eGameEntity;

namespace Entity {

// The number of square rings FindFreePlace tries around the point.
inline constexpr int kFreePlaceRings = 50;

// Moves the point to a place where the entity fits: the point itself when it
// is free, else the first free position on square rings of growing size
// around it (one grid step the size of the entity's shape; the height is set
// to 0 then). A position is free when the entity's shape there stays out of
// the keep-out circle of the radius around the given point (a radius of
// 0.00001 or less keeps nothing out) and nothing occupies it. False after
// the last ring, with the point at the last tested position.
bool FindFreePlace(eGameEntity& entity, Vec3& point, float radius);

// A copy of the entity at the position, turned as it is; an actor's copy is
// marked as a clone. Null when nothing could be spawned.
tRef<eGameEntity> Clone(eGameEntity& entity, const Vec3& position);

}  // namespace Entity
