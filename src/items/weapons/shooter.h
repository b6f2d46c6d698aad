// The shooter a weapon fires through: it turns a pulled trigger into shots.
// It holds the trigger, counts the shots fired (which end a weapon's burst
// and pick the barrel), paces bursts, picks the launch bone, spreads the
// shot and launches it: a bullet, a bomb entity, a flame shot or a thrown
// item. Every weapon owns one, made for its item's kind word:
//
//   "weapon_bombing"   eBombShooter      "weapon_bullet"   eBulletShooter
//   "weapon_flame"     eFlameShooter     "weapon_throwing" eThrowingShooter
//
// Every draw of a shot comes from the game's shared generator, in a fixed
// order (saved games and replays repeat them): see ShotVelocity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/weapons/curve.h"
#include "math/vec3.h"

class eBone;
class eStuff;

namespace Scene {
struct eTraceHit;
}

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class eModifier;

// What a game saved in play keeps of a shooter, so that the loaded weapon
// fires on as it did: the shot count, the trigger, the rounds left in the
// pull and the burst's index, recovery time (ms after the save, when
// `burst`) and walk; the plain shooter keeps the first four.
struct eShooterLive {
  int32_t shots = 0;
  bool firing = false;
  bool holdFire = false;
  bool firePending = false;
  int32_t roundsLeft = 0;
  int32_t burstIndex = 0;
  bool burst = false;
  int32_t burstIn = 0;
  float centre[2] = {0.0f, 0.0f};
  float step[2] = {0.0f, 0.0f};
  int32_t walkLimit = 0;
};

class eShooter {
 public:
  eShooter() = default;
  virtual ~eShooter() = default;
  eShooter(const eShooter&) = delete;
  eShooter& operator=(const eShooter&) = delete;

  // Pulls (on) or releases (off) the trigger.
  virtual void SetFiring(bool on);
  // Appends the points of the path a shot fired now would take; whether it
  // hits anything. The plain shooter predicts nothing.
  virtual bool PredictPath(std::vector<Vec3>& path, uint32_t flags);
  // What a shot fired now would meet first: the predicted path (appended
  // to `path`) with its legs traced as the ballistic probe traces its
  // chords, the flags added to the probe's. `records` ends empty, or with
  // one record: kind 1 (terrain or water) or 4 (an entity's hit volume),
  // its point and the path length up to it. Whether anything is met.
  bool PredictHits(std::vector<Vec3>& path, std::vector<Scene::eTraceHit>& records, uint32_t flags);
  // Scales the spread by a soldier's accuracy factor (the bullet family).
  virtual void ApplyAccuracy(float factor) { (void)factor; }
  // Stores the weapon and zeroes the count and the flags.
  virtual void Init(eWeapon* weapon);
  // An aim bone, idle ammunition and a round loaded.
  virtual bool IsReady() const;

  // The live state as it stands, and put back.
  virtual void GetLive(eShooterLive& live) const;
  virtual void SetLive(const eShooterLive& live);

  bool IsFiring() const { return firing_; }
  int32_t GetShotCount() const { return shots_; }
  bool IsHoldFire() const { return holdFire_; }
  void SetHoldFire(bool on) { holdFire_ = on; }
  bool IsFireRequestPending() const { return firePending_; }
  eWeapon* GetWeapon() const { return weapon_; }

 protected:
  // The trigger rule every kind shares (see SetFiring).
  void BaseSetFiring(bool on);
  // The launch bone of this shot: a barrel bone ("shooter00", ...) on a
  // place with several barrels, else the aim bone; raises the place's shot
  // event there.
  eBone* SelectLaunchBone();
  // The place's shot event at the bone, whose axis the shot leaves along.
  void RaiseShotEvent(eBone* bone);
  void PlayFireSound() const;
  // Appends the path of a projectile launched from the start at the
  // velocity under the gravity (units per ms squared), as the ballistic
  // probe walks it with the flags added to its own: the launch point, the
  // end of every chord, and where it hits or leaves the scene area.
  // Whether it hits. A launch without horizontal speed is not walked: its
  // path is the straight leg of one weapon range along the velocity.
  bool ProbePath(std::vector<Vec3>& path, const Vec3& start, const Vec3& velocity, float gravity, uint32_t flags) const;

  eWeapon* weapon_ = nullptr;
  int32_t shots_ = 0;
  bool firing_ = false;
  bool holdFire_ = false;
  bool firePending_ = false;
};

// A copy of the weapon item's spread settings, scaled by accuracy.
struct eSpread {
  eCurve radiusFunction;
  float spreadRadius = 0.0f;  // world units
  float spreadXYRatio = 1.0f;
  float spreadYAdjust = 0.0f;  // radians
  float spreadPower = 1.0f;
  std::vector<float> burstAccuracy;  // fractions
  float burstRecoveryTime = 0.0f;    // seconds
  float burstSpreadDelta = 0.0f;     // world units
  int32_t burstSpreadCount = 0;
  float burstSpreadWidth = 0.0f;  // world units

  void CopyFrom(const eModifier& modifier);
  // a <= 0 (or not finite) leaves the copy as it is: no divisor reaches 0.
  void Scale(float a);
};

class eBulletShooter : public eShooter {
 public:
  void SetFiring(bool on) override;
  bool PredictPath(std::vector<Vec3>& path, uint32_t flags) override;
  void ApplyAccuracy(float factor) override;
  void Init(eWeapon* weapon) override;
  void GetLive(eShooterLive& live) const override;
  void SetLive(const eShooterLive& live) override;
  // One shot.
  virtual void Shoot();

  // The velocity of one shot (world units per ms): the aim bone's axis
  // spread by the cone and the burst walk, times the projectile speed.
  Vec3 ShotVelocity();
  // The accuracy factor of the current burst index (1 - BurstAccuracy).
  float AccuracyFactor() const;

  const eSpread& GetSpread() const { return spread_; }
  int32_t GetRoundsLeft() const { return roundsLeft_; }
  int32_t GetBurstIndex() const { return burstIndex_; }
  int32_t GetBurstDeadline() const { return burstDeadline_; }
  int32_t GetWalkLimit() const { return walkLimit_; }
  const float* GetWalkCentre() const { return centre_; }
  const float* GetWalkStep() const { return step_; }

 protected:
  void FireStep();
  // SetFiring but for a release that changes nothing.
  [[gnu::noinline]] void ChangeFiring(bool on);

  int32_t roundsLeft_ = 0;
  int32_t burstIndex_ = 0;
  int32_t burstDeadline_ = 0;
  eSpread spread_;
  float centre_[2] = {0.0f, 0.0f};
  float step_[2] = {0.0f, 0.0f};
  int32_t walkLimit_ = 0;
};

class eBombShooter : public eBulletShooter {
 public:
  bool PredictPath(std::vector<Vec3>& path, uint32_t flags) override;
  void Shoot() override;
};

class eFlameShooter : public eBulletShooter {
 public:
  bool IsReady() const override;
  void Shoot() override;
  int32_t GetFuelCounter() const { return fuel_; }

 private:
  int32_t nextShot_ = 0;
  int32_t fuel_ = 0;
};

class eThrowingShooter : public eShooter {
 public:
  void SetFiring(bool on) override;
  bool PredictPath(std::vector<Vec3>& path, uint32_t flags) override;
  void Init(eWeapon* weapon) override;
  // One throw of the item in the right hand.
  void LaunchBullet();

 private:
  eSpread spread_;
  bool handsBusy_ = false;
};

// The fall time of a bomb released h above the ground with vertical speed
// vz under gravity g; 0 when the root has no real value, and none (false)
// when g <= 0.
bool BombFallTime(float h, float vz, float g, float& t);

// The shooter of the weapon item's kind, initialised; a kind no shooter has
// is the fatal error "Unknown shooter %s".
std::unique_ptr<eShooter> CreateShooter(eWeapon* weapon);

// The registry: {kind word, creator}, filled at static initialisation.
using tShooterCreator = eShooter* (*)();
struct eShooterKind {
  const char* name;
  tShooterCreator create;
};
// Tests put their own shooter under every kind while this lives.
class eShooterOverride {
 public:
  explicit eShooterOverride(tShooterCreator create);
  ~eShooterOverride();
  eShooterOverride(const eShooterOverride&) = delete;
  eShooterOverride& operator=(const eShooterOverride&) = delete;
};

}  // namespace Actor::Weapon
