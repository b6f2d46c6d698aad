// Weapon stuffs: what a weapon place can mount and fire. eStuffWeapon holds
// what every weapon needs (the actor states of its actions, sounds,
// cursors, aiming, flags, and a parameter object with the timing and range
// values that property windows edit); eStuffWeaponBullet adds what a
// weapon launching projectiles needs (aim type, bursts, muzzle speed, the
// spread modifier, calibre, the projectile view and a larger parameter
// object with the damage curve and damages).
//
//   {weapon_bullet {Range 300 800} {AimingTolerance 5} {Speed 700}
//     {States {Fire "fire_rifle"}} {Curve "rifle"} {Spreading 0.5 {SpreadPower 2}}
//     {Burst {Short 3 1} {Long 8 2}} {HealthDamage 40}}
//
// Kind words: "weapon_throwing" makes an eStuffWeapon; "weapon_bullet",
// "weapon_flame" and "weapon_bombing" an eStuffWeaponBullet. Lengths are
// read in metres and kept in world units (x 20), speeds in metres per
// second kept in units per millisecond (x 0.02), angles in degrees kept in
// radians.
#pragma once

#include <cstdint>
#include <string>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "dda/server.h"
#include "items/stuff.h"
#include "items/weapons/modifier.h"
#include "items/weapons/projectile_view.h"

class eSprite;

namespace Actor::Weapon {
struct eDamageCurve;
}

class eStuffWeapon : public eStuff {
 public:
  // The timing and range values of a weapon, reflected for the editors.
  class eStuffWeaponParams : public DDA::eServer, public eResource {
   public:
    const char* GetServerName() const override { return "weapon"; }
    // recharge_time, recovery_time, aim_range and max_range (shown in
    // metres); each written only where it differs from a new object's.
    void DDA_Handle() override;
    tRef<eResource> New() const override;
    eResource* CopyFrom(const eResource& source, uint32_t flags) override;
    // Writes the properties that differ from `base`, the values a reader of
    // what is written starts from (a copy of its weapon's), rather than
    // from a new object's: one equal to a new object's but not to the
    // base's would otherwise come back as the base's.
    void PackAgainst(const eStuffWeaponParams& base, eSDLWriter& writer);

    float rechargeTime = 0.0f;  // seconds
    float recoveryTime = 0.0f;  // seconds
    float aimRange = 0.0f;      // world units
    float maxRange = 1e38f;     // world units; 1e38: no limit

   protected:
    // While PackAgainst runs: the values written against.
    const eStuffWeaponParams* writeBase_ = nullptr;
  };

  enum : int32_t { kFlagAmmoLocked = 0x1, kFlagAutomatic = 0x2, kFlagReactive = 0x8 };

  enum : int32_t {
    kAimRange = 111,
    kMaxRange = 112,
    kRange = 113,
    kAimingTolerance = 114,
    kForesight = 115,
    kAutomatic = 116,
    kStates = 117,
    kPrepare = 118,
    kReload = 119,
    kUnload = 120,
    kFire = 121,
    kAim = 122,
    kUnprepare = 123,
    kFireSound = 124,
    kReloadSound = 125,
    kRecoveryTime = 126,
    kRechargeTime = 127,
    kRelaxationTime = 128,
    kGravity = 129,
    kCursor = 130,
    kCursorReloading = 131,
    kAmmoLocked = 132,
    kReactive = 133,
  };

  eStuffWeapon();
  ~eStuffWeapon() override;

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The parameters as a private copy, the cursors shared.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void OnCreate() override;
  tRef<Stuff::eSpecial> CreateSpecial() const override;

  // {1, 0} for both lengths; bullet weapons give their bursts.
  virtual eRandomParameter GetBurst(bool longBurst) const;
  virtual tRef<eStuffWeaponParams> CreateParams() const;

  // The aim range; for a thrown weapon whose projectile has a throw block,
  // that block's range.
  float GetRange(const eStuff* projectile) const;

  eStuffWeaponParams& GetParams() const { return *params_; }
  float GetGravity() const { return gravity_; }
  float GetAimingTolerance() const { return aimingTolerance_; }
  int32_t GetFlags() const { return flags_; }
  const eRandomParameter& GetRelaxationTime() const { return relaxation_; }
  const eTag& GetForesight() const { return foresight_; }
  const std::string& GetFireSound() const { return fireSound_; }
  const std::string& GetReloadSound() const { return reloadSound_; }
  eSprite* GetCursor() const { return cursor_.Get(); }
  eSprite* GetReloadingCursor() const { return reloadingCursor_.Get(); }

  struct eStates {
    eTag prepare;
    eTag unprepare;
    eTag reload;
    eTag unload;
    eTag fire;
    eTag aim;
  };
  const eStates& GetStates() const { return states_; }

  // What a sniper's weapon (tags "sniper") adds: the scope sprite shown at
  // the target while the aim is held, how long the aim must be held
  // (seconds) and the range factor of an aimed shot. No keyword of the
  // weapon files gives them yet: a weapon has no scope and holds no aim.
  struct eSniper {
    tRef<eSprite> scope;
    float aimTime = 0.0f;
    float rangeFactor = 1.0f;
  };
  const eSniper& GetSniper() const { return sniper_; }
  eSniper& EditSniper() { return sniper_; }

 private:
  void ReadStates(eSDLReader& reader);

  eStates states_;
  std::string fireSound_;
  std::string reloadSound_;
  tRef<eSprite> cursor_;
  tRef<eSprite> reloadingCursor_;
  eRandomParameter relaxation_;
  float gravity_ = 1.0f;
  eTag foresight_;
  float aimingTolerance_ = 0.17453292f;
  int32_t flags_ = 0;
  tRef<eStuffWeaponParams> params_;
  eSniper sniper_;
};

class eStuffWeaponBullet : public eStuffWeapon {
 public:
  class eStuffWeaponBulletParams : public eStuffWeaponParams {
   public:
    eStuffWeaponBulletParams();
    const char* GetServerName() const override { return "weapon_bullet"; }
    // The weapon's four, then trace_freq and curve (the curve's name,
    // written only when the weapon names one, or against a base when it is
    // not the base's).
    void DDA_Handle() override;
    tRef<eResource> New() const override;
    eResource* CopyFrom(const eResource& source, uint32_t flags) override;

    const Actor::Weapon::eDamageCurve* curve = nullptr;  // the default curve until "Curve"
    float traceFreq = 1.0f;
    float projectileDamage = 0.0f;
    float projectileDamageClip = 1e38f;
    float healthDamage = 0.0f;
    float healthDamageClip = 1e38f;
  };

  enum eAimType : int32_t { kAimDirect = 0, kAimCurved = 1, kAimAdaptive = 2 };

  enum : int32_t {
    kBurst = 82,
    kBurstMin = 83,
    kBurstShort = 84,
    kBurstLong = 85,
    kTraceFreq = 86,
    kSpreading = 87,
    kSpeed = 88,
    kProjectileDamage = 89,
    kProjectileDamageClip = 90,
    kHealthDamage = 91,
    kHealthDamageClip = 92,
    kCurve = 93,
    kAimType = 94,
    kBulletView = 95,
    kCalibre = 96,
    kDisableRicochet = 97,
  };

  eStuffWeaponBullet();

  // At the end, a calibre still 0 comes from the first filling tag named
  // "bullet<number>".
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  eRandomParameter GetBurst(bool longBurst) const override;
  tRef<eStuffWeaponParams> CreateParams() const override;

  eStuffWeaponBulletParams& GetBulletParams() const { return static_cast<eStuffWeaponBulletParams&>(GetParams()); }
  int32_t GetAimType() const { return aimType_; }
  int32_t GetBurstMin() const { return burstMin_; }
  float GetSpeed() const { return speed_; }
  float GetCalibre() const { return calibre_; }
  bool IsRicochetDisabled() const { return ricochetDisabled_; }
  const Actor::Weapon::eModifier& GetModifier() const { return modifier_; }
  const Stuff::eProjectileView& GetProjectileView() const { return view_; }

 private:
  void ReadBurst(eSDLReader& reader);

  int32_t aimType_ = kAimDirect;
  Stuff::eProjectileView view_;
  int32_t burstMin_ = 0;
  eRandomParameter shortBurst_{1.0f, 0.0f};
  eRandomParameter longBurst_{1.0f, 0.0f};
  float speed_ = 0.0f;  // world units per ms
  Actor::Weapon::eModifier modifier_;
  float calibre_ = 0.0f;
  bool ricochetDisabled_ = false;
};

namespace Stuff {

// The stuff as a weapon or a bullet weapon, or null.
const eStuffWeapon* AsWeapon(const eStuff* stuff);
const eStuffWeaponBullet* AsWeaponBullet(const eStuff* stuff);
// The weapon for throwing by hand: the stuff tagged "thrower hand" as a
// weapon, or null.
const eStuffWeapon* GetThrowerHand();

}  // namespace Stuff
