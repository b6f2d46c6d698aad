// The weapon places answer the inventory holders (Inventory::WeaponryCalls):
// bound at start-up, and bound again by a test whose double stood in.
#pragma once

namespace Actor::Weapon {

void BindInventoryCalls();
// The shooters' ammunition entries (AmmoCalls): bound at start-up, and
// bound again by a test whose double stood in.
void BindAmmoCalls();

}  // namespace Actor::Weapon
