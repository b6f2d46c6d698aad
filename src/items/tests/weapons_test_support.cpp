/*
 * Prepares a small world for the weapon tests and moves it forward by hand. SetUp loads the
 * weapons, makes new shooters eShooterDouble objects, sets the clock and unbinds the ammunition
 * calls; TearDown binds the calls again and ends the override before the base fixture goes.
 * Between the two, MakeArmed builds actors on the skeleton of ArmedSkeleton, and RunQuants drives
 * their weapons.
 */
#include "items/tests/weapons_test_support.h"

#include "entity/extenders/extenders.h"
#include "items/services.h"
#include "items/weapons/weapon_bindings.h"

namespace ItemsTests {

// The joint's keys are pasted into the turret bone as they are, so they must be whole brace
// blocks. The positions that follow are relative to that joint.
std::string ArmedSkeleton(const std::string& joint) {
  return R"({Skeleton {Bone "right_hand"} {Bone "left_hand"}
    {Bone revolute "turret" {Terminator} )" +
         joint + R"( {Position 0 0 10}
      {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}} {Bone "shooter01" {Position 6 1 0}}
      {Bone "shooter02" {Position 6 -1 0}}}})";
}

void WeaponsTest::SetUp() {
  InventoryTest::SetUp();
  Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
  // Foresight names a bone of ArmedSkeleton. SetupBones falls back to it when the weapon's place
  // names none, so renaming a bone there leaves these weapons without an aim bone.
  LoadTree({{"carbine", R"({weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700} {Foresight "sight"}
                  {Burst {Short 3 0} {Long 10 0}} {Gravity 0}})"},
            {"mg", R"({weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700} {Foresight "sight"} {Automatic}
                  {Burst {Short 4 0} {Long 10 0}} {Gravity 0}})"},
            {"mortar", R"({weapon_bullet {AimType curved} {Range 50 100} {Speed 100} {Foresight "sight"}})"},
            {"launcher", R"({weapon_bullet {AimType adaptive} {Range 50 100} {Speed 100} {Foresight "sight"}})"},
            {"bombs", R"({weapon_bombing {Range 50 100} {Foresight "sight"}})"},
            {"flag", R"({item {Tag "weapon"}})"},
            {"bazooka", R"({weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700} {Foresight "sight"}
                  {Gravity 0} {States {Prepare "prepare_rpg"} {Aim "aim_rpg"}}})"},
            {"relaxed", R"({weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700} {Foresight "sight"}
                  {RelaxationTime 1.0} {Gravity 0}})"},
            {"sniper_rifle", R"({weapon_bullet {Tag "sniper"} {Range 300 800} {AimingTolerance 5} {Speed 700}
                  {Foresight "sight"} {Gravity 0}})"},
            {"smg", R"({weapon_bullet {Tag "weapon"} {Range 100 300} {Speed 400} {Foresight "sight"} {Gravity 0}})"},
            {"thrower.hand", R"({weapon_throwing {AimRange 5} {Foresight "right_hand"} {Filling "throwable" 1}})"},
            {"grenade", R"({bullet {Tag "throwable"} {Throw {Range 30} {StartAngle 45}} {Inventory {Size 1 1}}})"}});
  // Must be in place before an actor is armed: ShooterOf relies on finding a double in every
  // weapon it is given.
  shooters_ = std::make_unique<Actor::Weapon::eShooterOverride>([]() -> Actor::Weapon::eShooter* {
    return new eShooterDouble();
  });
  Core::GetQuantControl().SetTime(1000);
  Core::GetQuantControl().SetQuantStep(100);
  // Fire modes and aiming are tested with rounds that never run out; the
  // ammunition's tests bind it again.
  UnbindAmmo();
}

void WeaponsTest::UnbindAmmo() {
  // A reference to the shared table; a copy would leave the real entries bound.
  auto& calls = Actor::Weapon::AmmoCalls();
  calls.getLoadedCount.Unbind();
  calls.isBusy.Unbind();
  calls.getLoadedStuff.Unbind();
  calls.reload.Unbind();
  calls.consumeRound.Unbind();
}

void WeaponsTest::TearDown() {
  // The table is shared beyond this fixture, so the entries are bound again whatever the test did
  // with them.
  Actor::Weapon::BindAmmoCalls();
  shooters_.reset();
  InventoryTest::TearDown();
}

tRef<eGameEntity> WeaponsTest::MakeArmed(const std::string& weaponry, const std::string& extra,
                                         const std::string& joint) {
  tRef<eGameEntity> entity =
      MakeEntity("{game_entity " + ArmedSkeleton(joint) + R"( {Extender "weaponry" )" + weaponry + "} " + extra + "}");
  // A failed build is handed back as null, so callers check the result before using it.
  if (entity) WeaponryOf(*entity).SetActor(entity.Get());
  return entity;
}

Actor::eWeaponry& WeaponsTest::WeaponryOf(const eGameEntity& entity) {
  Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&entity);
  // An ASSERT cannot be used in a function that returns a value; the entity must have a weaponry.
  EXPECT_NE(weaponry, nullptr);
  return *weaponry;
}

eShooterDouble& WeaponsTest::ShooterOf(const Actor::eWeapon& weapon) {
  return *dynamic_cast<eShooterDouble*>(weapon.GetShooter());
}

void WeaponsTest::RunQuants(eGameEntity& entity, int count, int32_t step) {
  Actor::eWeaponry& weaponry = WeaponryOf(entity);
  for (int i = 0; i < count; ++i) {
    // The update comes before the ticks, so a trigger pulled in it fires in the same quant, and
    // the time moves last. Three quants from 1000 update at 1000, 1100 and 1200 and leave the
    // clock at 1300.
    weaponry.Update();
    for (Actor::eWeapon* weapon : weaponry.GetWeapons()) {
      // Unlike ShooterOf, this passes over a weapon with no shooter, since the cast then gives
      // null.
      if (auto* shooter = dynamic_cast<eShooterDouble*>(weapon->GetShooter())) shooter->Tick();
    }
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + step);
  }
}

eTarget WeaponsTest::PointAt(const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  return target;
}

}  // namespace ItemsTests
