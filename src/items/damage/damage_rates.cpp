/*
 * Fills one snapshot of unit energies; the assert keeps both arrays the same size.
 */
#include "items/damage/damage_rates.h"

#include "items/damage/damage_value.h"

namespace Damage {

Entity::eDamageRates CurrentRates() {
  Entity::eDamageRates rates;
  static_assert(Entity::eDamageRates::kKinds == eValue::kKinds);
  eValue::ReadEnergies(rates.energyPerUnit);
  return rates;
}

}  // namespace Damage
