// The damage tables' unit energies as the armour reads them for one hit.
#pragma once

#include "entity/game_entity/game_entity_armor.h"

namespace Damage {

// Every kind's energy per unit, read now from the console variables: what
// the armour's conversion service would answer, without asking it per
// amount.
Entity::eDamageRates CurrentRates();

}  // namespace Damage
