// Where exactly to aim at a chosen target: a random hit volume of an actor
// (skipping broken components and volumes tagged "no_target"), a point
// scattered round a remembered position, or, for a sensed unit, whichever
// of those its visibility and the ammunition entry call for. Each leaves
// the eTarget at the aim chosen, or cleared when nothing fits; with
// no_check the first choice is kept without range or aim checks (a shot
// that is forced). The random draws come from the game's generator.
//
// Quant step (the brains and the weapon orders).
#pragma once

#include "actor/services.h"
#include "core/tag.h"
#include "math/vec3.h"

class eActor;
class eGameEntity;
class eTarget;

namespace Actor {
class eWeapon;
}

namespace Target {

struct eAmmoEntry;

// False for an actor tagged "airborne" on its airborne chassis; true
// otherwise (also for a unit that is no actor).
bool IsGroundTarget(const Actor::Sensor::eEntry& subject);
// The point lies strictly within the weapon's reach (its range plus the
// entity's radius) of the weapon's owner.
bool InWeaponRange(const Actor::eWeapon& weapon, const Vec3& point, const eGameEntity* entity);
// Up to five random volumes of the entity (those tagged with the tag when
// it is not empty) until the aimer can hit one; cleared when the aim point
// is out of reach or the tries run out.
void AimAtVolume(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, eActor* entity, const eTag& volume);
// The point scattered within the radius and raised by up to the height
// (three draws in order); kept when in reach and the aimer can hit it or
// its trace meets the entity.
void AimAtPoint(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, const eGameEntity* entity,
                const Vec3& point, float height, float radius);
// A visible (or designated) actor by its volumes or as a whole; otherwise
// its remembered position, through cover spots near it for a hidden human
// whose position is vague.
void AimAtSubject(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, const Actor::Sensor::eEntry& subject,
                  const eAmmoEntry* entry);

}  // namespace Target
