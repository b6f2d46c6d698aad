#include "items/weapons/shooter.h"

#include "items/services.h"

namespace Actor::Weapon {

std::unique_ptr<eShooter> CreateShooter(eWeapon* weapon) {
  if (eShooter* made = ShooterCalls().create(weapon)) return std::unique_ptr<eShooter>(made);
  return std::make_unique<eShooter>();
}

}  // namespace Actor::Weapon
