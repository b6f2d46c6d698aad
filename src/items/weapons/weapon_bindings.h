// The weapon places answer the inventory holders (Inventory::WeaponryCalls):
// bound at start-up, and bound again by a test whose double stood in.
#pragma once

namespace Actor::Weapon {

void BindInventoryCalls();

}  // namespace Actor::Weapon
