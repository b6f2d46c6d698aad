/*
 * Hands out six flag names as function-local statics, each built on its first call, and enters
 * them in the actors' flag registry during static initialisation.
 */
#include "actor/vehicle_flags.h"

#include "script/ables.h"

namespace Actor {

const eTag& EmitOnAttackFlag() {
  static const eTag kName("emit_on_attack");
  return kName;
}
const eTag& EmitPassengersOnEnemyFlag() {
  static const eTag kName("emit_passangers_on_enemy");
  return kName;
}
const eTag& EmitCrewOnInjureFlag() {
  static const eTag kName("emit_crew_on_injure");
  return kName;
}
const eTag& EmitOnManDieFlag() {
  static const eTag kName("emit_on_mandie");
  return kName;
}
const eTag& BurningFlag() {
  static const eTag kName("burning");
  return kName;
}
const eTag& SinkingFlag() {
  static const eTag kName("sinking");
  return kName;
}

namespace {

// Entered at start-up, after the ten names the registry starts with.
struct eVehicleFlagsRegistration {
  eVehicleFlagsRegistration() {
    // Asking through the functions, not through file-level constants, means each tag is built
    // before its address is taken, whatever the initialisation order.
    for (const eTag* name : {&EmitOnAttackFlag(), &EmitPassengersOnEnemyFlag(), &EmitCrewOnInjureFlag(),
                             &EmitOnManDieFlag(), &BurningFlag(), &SinkingFlag()}) {
      (void)eAbles::Register(*name);
    }
  }
};
const eVehicleFlagsRegistration g_vehicleFlags;

}  // namespace

}  // namespace Actor
