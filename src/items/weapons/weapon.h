// A weapon mounted on one weapon place of an actor. It holds the weapon
// item as an inventory holder does, owns the aimer and the shooter made for
// that item, keeps the current target, the fire mode and the shot count at
// which the current burst ends, takes a slot of the weaponry's fire queue
// while it has a target, and turns orders (the AI, mission commands, the
// player) into aiming and bursts.
//
// Fire modes: 0 default (one round), 1 single shot, 2 short burst, 3 long
// burst, 4 by distance (beyond the range one round, beyond a third of it a
// short burst, nearer a long one), 5 until stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "items/box.h"
#include "items/targets/target.h"
#include "math/vec3.h"

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eStuffWeapon;

namespace IO {
class eStream;
}

namespace Actor {

namespace Weapon {
class eAimer;
class eAmmo;
class ePlace;
class eShooter;
}  // namespace Weapon

// The fields every quant's update reads come first, within 128 bytes: the
// update of one weapon touches two or three cache lines of it. (Aligning
// the weapon to a line would make that two, but the aligned allocations
// spread the actors' other objects in memory, and every walk over them
// got slower.)
class eWeapon : public Inventory::eHolderGeneric {
 public:
  enum eFlag : uint16_t {
    Firing = 0x2,
    BurstDone = 0x4,
    ForcedFire = 0x8,
    AimedShot = 0x10,
    OwnsItem = 0x20,
  };
  enum eSource : int32_t { SourceNone = 0, SourcePlayer = 1, SourceBrain = 2, SourceOrder = 3 };
  enum eMode : int32_t {
    ModeDefault = 0,
    ModeSingle = 1,
    ModeShortBurst = 2,
    ModeLongBurst = 3,
    ModeByDistance = 4,
    ModeContinuous = 5,
  };

  explicit eWeapon(Weapon::ePlace* place);
  // Stops, then deletes the aimer and the shooter, and an owned item.
  ~eWeapon() override;
  eWeapon(const eWeapon&) = delete;
  eWeapon& operator=(const eWeapon&) = delete;

  // --- The holder -------------------------------------------------------------------
  // The item leaves: the place is told.
  void RemoveItem(Inventory::eItem* item) override;
  void SetItem(Inventory::eItem* item, bool on) override;
  Inventory::eItem* GetItem() const { return item_; }

  // --- Mounting ---------------------------------------------------------------------
  // Takes the item (owned or not) and makes its aimer and shooter.
  void Mount(Inventory::eItem* item, bool owns);
  // Mounts an owned copy of the other weapon's item.
  void MountCopy(const eWeapon& other);
  void SetActor(eGameEntity* actor);
  void SetupBones();

  // --- Orders -----------------------------------------------------------------------
  // Aims at the target: a fire-queue slot and the chain lock. Without a free
  // slot the weapon stays un-aimed and asks again on its next update.
  void Aim(const eTarget& target);
  // The player's manual aim.
  void SetTarget(const eTarget& target);
  void Fire(const eTarget& target, int32_t mode, int32_t source);
  // As `Fire` with mode 0, but asking for no round: the orders that only aim
  // (a timed aim, a sweep, a turn by the chain) hold the target from their
  // source without shooting.
  void AimWithoutFire(const eTarget& target, int32_t source);
  void Stop(bool withShooter);
  void Update();

  // --- Ammunition -------------------------------------------------------------------
  // Made on first use: the shared empty ammunition for a stuff that names
  // none and is not thrown (unless forced), else the weapon's own.
  Weapon::eAmmo& GetAmmo(bool force = false);
  // Not recovering, loading or unloading, and nothing pending.
  bool IsAmmoIdle() const;

  // --- Queries ----------------------------------------------------------------------
  bool IsReadyToAim() const;
  bool IsAiming() const { return target_.GetKind() != eTarget::kNone; }
  bool IsThrowing() const;
  // The aim range (a thrown weapon's: its projectile's throw range).
  float GetRange() const;
  float GetReach(const eGameEntity* entity) const;
  // The aim range, or the maximum range when the target lies beyond the aim
  // range.
  float GetRangeFor(const Vec3& target) const;
  // The weapon's own accuracy factor (difficulty modifiers).
  float GetAccuracyFactor() const { return accuracy_; }
  void SetAccuracyFactor(float factor) { accuracy_ = factor; }
  // The aim ranges: the stuff's, or the weapon's own once scaled.
  float GetAimRange() const;
  float GetMaxRange() const;
  // Gives the weapon its own aim ranges, scaled.
  void ScaleAimRange(float scale);
  // Back to the ranges of the prototype's weapon (or the stuff's).
  void ResetAimRange(const eWeapon* prototype);
  bool HasOwnRanges() const { return ownRanges_; }

  // Flags (2 bytes), then the target.
  void SaveBinary(IO::eStream& stream) const;

  // --- A game saved in play ---------------------------------------------------------
  // The fire as it stands, in the place's state block (keywords of the
  // place's list):
  //
  //   {Fire mode source stop flags slot waiting prepared <target>}
  //   {Burst shots firing hold pending rounds index burst burstIn cx cy sx sy walk}
  //   {Aim state settleIn waiting locked <velocity> <last position> <last velocity> n <age area>...}
  //
  // (times as ms after, ages as ms before the save). The order and the
  // target are put back as they are read; the slot, the prepared weapon,
  // the shooter and the aimer at the weapon's first update, once the bones
  // are set up. A weapon loaded and saved again before then writes what it
  // read.
  void WriteLive(eSDLWriter& writer) const;
  void ReadFire(eSDLReader& reader);
  void ReadBurst(eSDLReader& reader);
  void ReadAim(eSDLReader& reader);

  const eTag& GetName() const { return name_; }
  Weapon::ePlace* GetPlace() const { return place_; }
  eGameEntity* GetActor() const { return actor_; }
  const eStuffWeapon* GetStuff() const { return stuff_; }
  Weapon::eAimer* GetAimer() const { return aimer_.get(); }
  Weapon::eShooter* GetShooter() const { return shooter_.get(); }
  const eTarget& GetTarget() const { return target_; }
  int32_t GetSource() const { return source_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetStopCount() const { return stopCount_; }
  int16_t GetSlot() const { return slot_; }
  uint16_t GetFlags() const { return flags_; }
  bool Has(uint16_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint16_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  // The predicted path of a shot, kept for drawing (v_aimTraces).
  std::vector<Vec3>& GetAimPath() { return aimPath_; }
  const std::vector<Vec3>& GetAimPath() const { return aimPath_; }

 private:
  float BurstRounds(bool longBurst) const;
  void TakeSlot();
  void ReleaseSlot();
  void PutBackLive();

  // What every quant's update reads.
  std::unique_ptr<Weapon::eAimer> aimer_;
  Weapon::ePlace* place_ = nullptr;
  const eStuffWeapon* stuff_ = nullptr;
  eGameEntity* actor_ = nullptr;
  std::unique_ptr<Weapon::eShooter> shooter_;
  // Null until first asked for, and while the shared empty one stands in.
  std::unique_ptr<Weapon::eAmmo> ammo_;
  eTarget target_;
  int32_t mode_ = ModeDefault;
  int32_t stopCount_ = 0;
  int16_t slot_ = -1;
  uint16_t flags_ = 0;
  // An Aim that found no free slot: retried by Update.
  bool waitingForSlot_ = false;
  bool ownRanges_ = false;
  float aimRange_ = 0.0f;
  // The rest.
  float maxRange_ = 0.0f;
  float accuracy_ = 1.0f;
  int32_t source_ = SourceNone;
  Inventory::eItem* item_ = nullptr;
  eTag name_;
  std::vector<Vec3> aimPath_;
  // A game saved in play, read and not yet put back (see WriteLive).
  struct eSavedLive;
  std::unique_ptr<eSavedLive> savedLive_;
};

}  // namespace Actor
