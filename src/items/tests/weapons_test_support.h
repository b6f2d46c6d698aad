// What the weapon tests share: a stuff tree with a carbine, a sniper rifle,
// a machine gun, a submachine gun tagged "weapon" (a hand's weapon), a
// mortar, an adaptive launcher, a bomb rack, a bazooka with a Prepare
// state, the hand thrower and a grenade; an armed actor whose skeleton has a
// root, "right_hand", "left_hand", a revolute IK chain ending in the sight
// and three barrels "shooter00" .. "shooter02"; and a shooter double that
// fires one shot per quant while its trigger is pulled.
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "items/tests/inventory_test_support.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "testsupport/core/state_guards.h"

namespace ItemsTests {

class eShooterDouble : public Actor::Weapon::eShooter {
 public:
  // One quant of the shooter: a shot while the trigger is pulled.
  void Tick() {
    if (firing_) ++shots_;
  }
  bool PredictPath(std::vector<Vec3>& out, uint32_t flags) override {
    lastFlags = flags;
    if (whilePredicting) whilePredicting();
    out = path;
    return pathHits;
  }

  // Called as the path is predicted, to look at the pose it is predicted from.
  std::function<void()> whilePredicting;
  std::vector<Vec3> path;
  bool pathHits = false;
  uint32_t lastFlags = 0;
};

class WeaponsTest : public InventoryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An armed actor made from its weaponry block's content (and more keys);
  // its weaponry is attached.
  tRef<eGameEntity> MakeArmed(const std::string& weaponry, const std::string& extra = "",
                              const std::string& joint = "{Speed2 100000}");
  static Actor::eWeaponry& WeaponryOf(const eGameEntity& entity);
  static eShooterDouble& ShooterOf(const Actor::eWeapon& weapon);
  // Quants: the weaponry's update, every shooter's tick, then the game time
  // moves by the step.
  void RunQuants(eGameEntity& entity, int count, int32_t step = 100);
  // A point target.
  static eTarget PointAt(const Vec3& point);
  // The shooters' rounds never run out (the ammunition's entries unbound).
  static void UnbindAmmo();

  CoreTests::eQuantControlState quantControl_;
  std::unique_ptr<Actor::Weapon::eShooterOverride> shooters_;
};

// The armed actor's skeleton: the sight stands 5 units ahead of the turret
// joint at (0, 0, 10), which turns about z with the joint's keys given.
std::string ArmedSkeleton(const std::string& joint = "{Speed2 100000}");

}  // namespace ItemsTests
