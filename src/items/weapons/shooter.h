// The shooter a weapon fires through: it holds the trigger and counts the
// shots fired, which end a weapon's burst. The plain shooter made here
// fires nothing; the shooter kinds (barrels, bullets, thrown items) come
// through ShooterCalls().create (items/services.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/vec3.h"

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class eShooter {
 public:
  virtual ~eShooter() = default;

  // Pulls (on) or releases (off) the trigger.
  virtual void SetFiring(bool on) { firing_ = on; }
  // The points of the path a shot fired now would take, and whether it
  // hits anything; the plain shooter predicts nothing.
  virtual bool PredictPath(std::vector<Vec3>& path, uint32_t flags) {
    (void)flags;
    path.clear();
    return false;
  }
  bool IsFiring() const { return firing_; }
  int32_t GetShotCount() const { return shots_; }
  bool IsHoldFire() const { return holdFire_; }
  void SetHoldFire(bool on) { holdFire_ = on; }

 protected:
  bool firing_ = false;
  bool holdFire_ = false;
  int32_t shots_ = 0;
};

// The weapon's shooter: the bound kind, or the plain one.
std::unique_ptr<eShooter> CreateShooter(eWeapon* weapon);

}  // namespace Actor::Weapon
