// The aimer kinds: how each solves the direction its weapon's chain must
// point in, where its projectile speed and gravity come from and how it
// leads a moving target.
//
//   bullet    ballistic by the weapon's aim type: "direct" straight (or on
//             the flat arc under gravity), "curved" from 85 degrees near
//             down to 50 at full range, "adaptive" from level up to 45;
//             leads a moving target by the intercept time
//   throwing  the throw angle of the item in the hand, at the speed that
//             reaches the point (at most the speed that reaches the throw
//             range), or along the arc of a constant throw speed
//   bomb      straight at the point
//
// Where no solution exists the chain points 45 degrees up towards the
// target and the solve reports false; the aimer keeps aiming and its error
// decides the state.
#pragma once

#include "items/weapons/aimer.h"

class eStuffWeapon;
class eStuffWeaponBullet;

namespace Actor::Weapon {

// What the bullet solve reads of the weapon, its projectile and the aimer.
struct eBulletAim {
  int32_t aimType = 0;          // eStuffWeaponBullet::eAimType
  float gravity = 1.0f;         // the weapon's Gravity factor
  float range = 0.0f;           // the weapon's aim range
  float minimumRange = 0.0f;    // the loaded projectile's
  float speed = -1.0f;          // the aimer's projectile speed
  float gravityFactor = -1.0f;  // the aimer's
  float itemSpeed = 0.0f;       // the weapon item's muzzle speed
};

// The bullet solve: the direction from the start (the aim bone A when the
// point lies beyond the minimum range from the chain base B, else B) and
// whether it is a solution. `speed` and `gravityFactor` receive the speed
// the curved and adaptive aims fire at and the gravity factor the shot
// must fly under to arrive (curved fire lowers it with the distance);
// direct fire leaves both.
bool SolveBulletDirection(Vec3& out, float& speed, float& gravityFactor, const eBulletAim& aim, const Vec3& point,
                          const Vec3& chainBase, const Vec3& aimBone);
// The intercept lead of a target at the offset d from the muzzle moving at
// the velocity, for a projectile of the speed: zero when no intercept
// exists.
Vec3 InterceptLead(const Vec3& offset, const Vec3& velocity, float speed);
// The point moved out along the horizontal direction from the start to the
// minimum throw distance when it lies nearer.
Vec3 KeepThrowDistance(const Vec3& point, const Vec3& start, float minimum);
// The 45-degree fallback towards the point, from the chain base.
Vec3 FallbackDirection(const Vec3& point, const Vec3& chainBase);

class eBulletAimer : public eAimer {
 public:
  float Speed() const override { return speed_; }
  float GravityFactor() const override { return gravityFactor_; }
  Vec3 Lead(const Vec3& aimPoint, const Vec3& velocity) const override;
  void OnItemSet() override;
  bool SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                      const Vec3& start) override;

 private:
  // The weapon's stuff as bullet weapon data, looked up again only when the
  // weapon's stuff is another.
  const eStuffWeaponBullet* BulletStuff();
  // The solve of any other aim (the stuff's, or none).
  [[gnu::noinline]] bool SolveFlight(Vec3& out, const Vec3& aimPoint, const eStuffWeaponBullet* stuff,
                                     const Vec3& chainBase, const Vec3& start);

  float speed_ = -1.0f;
  float gravityFactor_ = -1.0f;
  const eStuffWeapon* castFrom_ = nullptr;
  const eStuffWeaponBullet* bulletStuff_ = nullptr;
};

class eThrowingAimer : public eAimer {
 public:
  float Speed() const override { return speed_; }
  void OnItemSet() override;
  bool SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                      const Vec3& start) override;

 private:
  // Probes the throw from the start and from both sides of it, the thrown
  // entity's radius away; lobs it higher over an obstacle that allows it.
  // False, with the speed and direction as before, when a path stays
  // blocked.
  bool CheckTrajectory(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& start);

  float speed_ = -1.0f;
  float maximumSpeed_ = -1.0f;
};

class eBombAimer : public eAimer {
 public:
  bool SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                      const Vec3& start) override;
};

}  // namespace Actor::Weapon
