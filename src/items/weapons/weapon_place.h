// A weapon place: one mount point of an actor, declared in its description's
// weaponry block. It names the bones that aim and shoot, the bone the weapon
// item hangs on, the number of barrels, the crew places that must be manned
// (gunners, chargers) and, optionally, a built-in weapon:
//
//   {Place "gun" {LinkBone "gun_mount"} {Foresight "gun_sight"} {Barrels 2}
//     {Gunner "gunner"} {Charger "charger"} {Rotate} {Weapon "cannon"}}
//
// Its crews are registered with the actor's placer when the place is
// attached to its actor (gunners with priority 3, chargers with 2) and their
// requests are withdrawn when the place goes. Bit 10 of the flag word is the
// mount bit the placer hands to the occupant of a crew place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "entity/placement/placer.h"
#include "platform/counted_ref.h"
#include "io/resource.h"

class eBone;
class eGameEntity;
class eSDLKeyword;

namespace Inventory {
class eItem;
}

namespace Actor {

class eWeapon;
class eWeaponry;

namespace Weapon {

class ePlace : public eResource {
 public:
  // Flag word.
  static constexpr uint32_t FlagEnabled = 0x1;
  static constexpr uint32_t FlagBasic = 0x2;
  static constexpr uint32_t FlagRotate = 0x4;
  static constexpr uint32_t FlagRestoreIkAfterAim = 0x8;
  static constexpr uint32_t FlagSequentialAim = 0x10;
  static constexpr uint32_t FlagMountBit = 0x400;
  // State bits.
  static constexpr uint8_t StateLinked = 0x1;
  static constexpr uint8_t StateGunnersReserved = 0x2;

  enum : int32_t {
    kRotate = 70,
    kForesight = 71,
    kShooter = 72,
    kRestoreIkAfterAim = 73,
    kSequentialAim = 74,
    kWeapon = 75,
    kAmmo = 76,
    kLinkBone = 77,
    kLinkAnimation = 78,
    kBarrels = 79,
    kGunner = 80,
    kCharger = 81,
    kBasic = 82,
    kType = 83,
    // A game saved in play: the weapon's fire (eWeapon::WriteLive).
    kFire = 84,
    kBurst = 85,
    kAim = 86,
  };
  static const eSDLKeyword* GetKeywords();

  explicit ePlace(const eTag& name = eTag());
  // Deletes the weapon; withdraws the crew requests while the placer still
  // has its owner.
  ~ePlace() override;

  // --- The resource -----------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  using eResource::Write;
  // The weapon against the prototype's place at the same index (or null).
  void Write(eSDLWriter& writer, const ePlace* prototype) const;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // After the actor is set: a mounted weapon is announced, the crews are
  // registered with the actor's placer.
  void Attach(eGameEntity* actor, eWeaponry* weaponry);
  // The weaponry goes: the crews are released, the actor forgotten; nobody
  // is told.
  void Detach();
  // Registers the crews with the actor's placer unless done: an entity
  // copied from its description gets its placer after its extenders.
  void RegisterCrews();
  void StopWeapon();

  // --- Crews ------------------------------------------------------------------------
  // Marks the gunners reserved for this update and asks the placer for them;
  // whether they are in place.
  bool ReserveGunners();
  // Unless reserved during this update, withdraws the gunners' request; the
  // mark is cleared.
  void ReleaseGunners();
  // Asks the placer for the chargers (loaders); whether they are in place.
  bool ReserveChargers();
  void ReleaseChargers();
  bool HasGunner() const;
  bool AreGunnersReady() const;
  // Every gunner seat of the place is free (no occupant, no reservation).
  bool AreGunnerSeatsClear() const;
  // Whether the place hides its gunner's view: a gunner sits inside.
  bool HideGunner() const;
  // Whether one of the crew lists names the placer's place.
  bool ListsCrewPlace(const eTag& place) const;
  bool IsTurning() const;

  // --- The weapon -------------------------------------------------------------------
  // The inventory mounted a weapon item on the place (not owned).
  void OnItemMounted(Inventory::eItem* item);
  void OnWeaponMounted();
  void OnWeaponRemoved(Inventory::eItem* item);
  // Links the item's world entity to the link bone (or the bone named) and
  // puts copies of the item's sight, "fxshell" and "fxshot" bones under it;
  // unlinking gives them up again. Nothing changes when the item already is
  // in the state asked, and nothing is linked when the actor lacks the bone.
  void SetLinked(Inventory::eItem* item, bool on, const eTag& bone = eTag());
  bool IsLinked() const { return (state_ & StateLinked) != 0; }
  // In a running game a live actor whose skeleton lacks the link bone loses
  // the weapon (event 22, true); otherwise the weapon finds its bones again.
  bool CheckLink();
  // Creates the weapon when there is none.
  eWeapon& GetOrCreateWeapon();
  void DeleteWeapon();

  eWeapon* GetWeapon() const { return weapon_.get(); }
  eGameEntity* GetActor() const { return actor_; }
  eWeaponry* GetWeaponry() const { return weaponry_; }
  const eTag& GetName() const { return name_; }
  const eTag& GetType() const { return type_; }
  const eTag& GetForesight() const { return foresight_; }
  const eTag& GetShooter() const { return shooter_; }
  const eTag& GetLinkBone() const { return linkBone_; }
  const eTag& GetLinkAnimation() const { return linkAnimation_; }
  int32_t GetBarrels() const { return barrels_; }
  const std::vector<eTag>& GetGunners() const { return gunners_.places; }
  const std::vector<eTag>& GetChargers() const { return chargers_.places; }
  uint32_t GetFlags() const { return flags_; }
  bool Has(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  uint8_t GetState() const { return state_; }

 private:
  void ReadWeapon(eSDLReader& reader);
  // The mounted weapon with its item, or null.
  eWeapon* LiveWeapon() const;
  Entity::ePlacer* Placer() const;
  void ReleaseCrews();
  void Link(Inventory::eItem* item, const eTag& boneName);
  void Unlink(Inventory::eItem* item);

  eGameEntity* actor_ = nullptr;
  eWeaponry* weaponry_ = nullptr;
  eTag name_;
  eTag type_;
  eTag foresight_;
  eTag shooter_;
  eTag linkBone_;
  eTag linkAnimation_;
  std::unique_ptr<eWeapon> weapon_;
  int32_t barrels_ = 1;
  Entity::ePlacer::eCrewRequest gunners_;
  Entity::ePlacer::eCrewRequest chargers_;
  uint32_t flags_ = FlagEnabled | FlagSequentialAim;
  uint8_t state_ = 0;
  // The placer the crews were registered with: it outlives its owner's
  // extenders only through this reference.
  tRef<Entity::ePlacer> placer_;
  // While linked: the bone the item hangs on, the bone copies put under it
  // and whether the item's entity lost its storeable bit here.
  eTag linkedBone_;
  std::vector<tRef<eBone>> linkedBones_;
  bool clearedStoreable_ = false;
};

}  // namespace Weapon
}  // namespace Actor
