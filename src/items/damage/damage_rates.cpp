#include "items/damage/damage_rates.h"

#include "items/damage/damage_value.h"

namespace Damage {

Entity::eDamageRates CurrentRates() {
  Entity::eDamageRates rates;
  for (int32_t kind = 0; kind < Entity::eDamageRates::kKinds; ++kind) {
    rates.energyPerUnit[static_cast<size_t>(kind)] = eValue::EnergyOf(kind);
  }
  return rates;
}

}  // namespace Damage
