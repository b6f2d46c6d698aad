/*
 * Builds two service groups on first use and never deletes them, so references to them stay valid
 * even in static destructors at exit.
 */
#include "mission/modifier_services.h"

namespace Helper {

eVitalityLimitCalls::eVitalityLimitCalls() : eServiceGroup("Actors: vitality limits (for the modifier files)") {}
eWeaponryCalls::eWeaponryCalls() : eServiceGroup("Weapons: weaponry (for the modifier files)") {}

eVitalityLimitCalls& VitalityLimitCalls() {
  static auto* group = new eVitalityLimitCalls;
  return *group;
}
eWeaponryCalls& WeaponryCalls() {
  static auto* group = new eWeaponryCalls;
  return *group;
}

}  // namespace Helper
