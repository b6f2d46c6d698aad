// The modifier files' calls into the units' vitality and weaponry, whose
// subsystems lie above the mission logic; the owners bind the entries
// (core/service.h). Unbound, no unit has a vitality part or a weapon, so the
// health, accuracy and aim-range modifiers change nothing.
//
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/service.h"

class eGameEntity;

namespace Actor {
class eWeapon;
}

namespace Helper {

struct eVitalityLimitCalls : Core::eServiceGroup {
  eVitalityLimitCalls();

  // The actor's current and maximum health; false (both untouched) without
  // a vitality part.
  Core::tService<bool(const eGameEntity* actor, float& health, float& maximum)> getHealth{
      *this, "Actor::eVitality::GetHealth", "no unit has a vitality part"};
  Core::tService<void(eGameEntity* actor, float health, float maximum)> setHealth{*this, "Actor::eVitality::SetHealth"};
  // The maximum health the actor's description gives.
  Core::tService<float(const eGameEntity* actor)> getDescribedMaximum{*this, "Actor::eVitality::GetDescribedMaximum"};
};
eVitalityLimitCalls& VitalityLimitCalls();

struct eWeaponryCalls : Core::eServiceGroup {
  eWeaponryCalls();

  // The weapons of the actor's weaponry, in its order.
  Core::tService<std::vector<Actor::eWeapon*>(const eGameEntity* actor)> getWeapons{
      *this, "Actor::eWeaponry::GetWeapons", "no unit has weapons"};
  // The name of the place the weapon is mounted on.
  Core::tService<std::string(const Actor::eWeapon* weapon)> getPlaceName{*this, "Actor::eWeapon::GetPlaceName"};
  Core::tService<void(Actor::eWeapon* weapon, float factor)> setAccuracyFactor{*this,
                                                                               "Actor::eWeapon::SetAccuracyFactor"};
  // Gives the weapon its own copy of its parameters (while it still shares
  // its item's) and multiplies both aim ranges of the copy.
  Core::tService<void(Actor::eWeapon* weapon, float scale)> scaleAimRange{*this, "Actor::eWeapon::ScaleAimRange"};
  // A weapon with its own parameters takes the aim ranges back from the
  // weapon on the same place of the prototype of the actor's description.
  Core::tService<void(const eGameEntity* actor, Actor::eWeapon* weapon)> resetAimRange{*this,
                                                                                       "Actor::eWeapon::ResetAimRange"};
};
eWeaponryCalls& WeaponryCalls();

}  // namespace Helper
