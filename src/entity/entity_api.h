// The entity API: free operations through which the rest of the program acts
// on entities without knowing their insides. Interaction actions, mission
// commands, extenders, weapons and the editors call them to show, hide and
// restart views, push entities with impulses, tell wrecks, find a free place
// for an entity and clone it there.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "math/box3.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eEntity;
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
// marked as a clone. Every occupant of its places is cloned where it stands
// and put into the same place of the copy. Null when nothing could be
// spawned.
tRef<eGameEntity> Clone(eGameEntity& entity, const Vec3& position);

// Gives the entity a private copy of another description's model, keeping
// where it stands; with `transfer` the new bones take the pose of their
// namesakes in the old model. A game entity takes the description's volumes
// and areas too. An unknown description is warned about ("SetSkeleton()
// failed: entity '<name>'") and changes nothing: false.
bool SetSkeleton(eEntity& entity, const std::string& description, bool transfer);

// Copies the sprite, particle, light and poly views of the description's
// model (its bones walked depth first) onto the entity's bone, each a
// private copy named `view`. The name, or the empty tag when the bone or the
// description is missing.
eTag AttachViewToBone(eEntity& entity, const std::string& description, const eTag& view, const eTag& bone);

// Shows or hides the bone and its subtree (the enabled flag of each, then
// the bone's own visible flag); the bone's flags, or 0 when the model has no
// such bone.
uint16_t SetBoneVisible(eEntity& entity, const eTag& bone, bool visible);

// Acts on the views named so (every view for the empty name) of the bone's
// subtree (the whole model for the empty name): 0 restarts and activates, 1
// restarts and deactivates, 2 deactivates, 3 shows, 4 hides. A bone the
// model lacks is warned about, as is another action; nothing changes then.
void ProcessView(eEntity& entity, int32_t action, const eTag& view, const eTag& bone);

// Pushes the entity with the impulse (metres per second times mass) at the
// world point, starting its simulation first; false, with nothing applied,
// when it cannot be simulated. The turn the push gives is held to a quarter
// turn a quant: the rest of a large off-centre impulse goes through the
// centre of mass. A body whose smallest moment of inertia is 1e-6 or less
// cannot be turned safely and takes the whole impulse at its centre.
bool ApplyImpulse(eGameEntity& entity, const Vec3& point, const Vec3& impulse);

// Makes the entity fall: nothing when it is simulated already, linked to a
// parent, or an actor whose chassis refuses; a human either stays where it
// stands or raises the interaction event "falldown"; any other entity
// starts its simulation with a random spin of up to 30 degrees a second
// about a horizontal axis.
void Falldown(eGameEntity& entity);

// Whether one of the two is a link ancestor of the other (its parent, its
// parent's parent, ...); false when either is null.
bool IsLinkedTo(const eEntity* a, const eEntity* b);

// An actor that has no side (the actor flag 0x100 clear) and bears the
// "destroyed" tag or a broken "body" or "turret" component; false for null.
bool IsWrecked(const eGameEntity* actor);

// Stamps the decal views of the entities in the box (in the plane; any
// height) again on the ground as it is now; only while the scene runs. The
// terrain's editors and poly views call it after the ground under them
// changed.
void RestampDecalsInBox(const Box3& box);

}  // namespace Entity
