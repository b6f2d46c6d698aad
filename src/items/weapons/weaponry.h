// An actor's weaponry: the extender kind "weaponry". It owns the actor's
// weapon places, keeps the list of its weapons (the places' weapons in
// place order, then the hand weapon made for a throwable in the right
// hand), knows the current place, runs every weapon each quant (target,
// prepare state, aimer, trigger) and keeps the fire queue in which aiming
// weapons take slots.
//
//   {Extender "weaponry" {Place "gun" {LinkBone "mount"}} {Place "mg" {...}} {Current "mg"}}
//
// The scene's block writes `Current` when the current place is not the
// description's (the block is read into a copy of it; "" for none), then
// one `State` block per place (named when there are several):
//
//   {Current "mg"} {State "gun" {Weapon "cannon"}} {State "mg"}
//
// `Number n`, an older form of `Current`, is read with a warning.
//
// A rebuild of the weapon list requested while the weapons run (a weapon
// mounted or removed from inside an update) waits until the update ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "entity/extenders/extender.h"
#include "items/weapons/weapon_place.h"

class eSDLKeyword;
class eStuff;

namespace IO {
class eStream;
}

namespace Actor {

class eWeapon;

class eWeaponry : public Entity::eExtender {
 public:
  static constexpr uint32_t FlagManualFire = 0x1;
  static constexpr uint32_t FlagManualAiming = 0x2;
  static constexpr int32_t kFireSlots = 32;

  // Weapon statuses of an update (the aimer's states 3 to 7 lie between).
  enum eStatus : int32_t { StatusNotReady = 1, StatusNoTarget = 2, StatusNotPrepared = 8, StatusAim = 9 };

  enum : int32_t { kPlace = 48, kState = 49, kNumber = 50, kCurrent = 51 };
  static const eSDLKeyword* GetKeywords();

  // Hearing the quant, the refresh and the shutdown.
  eWeaponry();
  // The hand weapon goes first, then the places.
  ~eWeaponry() override;

  // The entity's weaponry, or null.
  static eWeaponry* Of(const eGameEntity* entity);

  // --- The extender -----------------------------------------------------------------
  void OnAttach() override;
  void HandleEvent(const Entity::eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Places -----------------------------------------------------------------------
  void SetActor(eGameEntity* actor);
  const std::vector<tRef<Weapon::ePlace>>& GetPlaces() const { return places_; }
  Weapon::ePlace* FindPlace(const eTag& name) const;
  int32_t IndexOfPlace(const Weapon::ePlace* place) const;
  Weapon::ePlace* GetCurrentPlace() const;
  int32_t GetCurrentIndex() const { return current_; }
  // On a change: the index, events 25 and 24 to the actor.
  void SetCurrentPlace(int32_t index);
  void SetCurrentPlaceOf(const Weapon::ePlace* place);
  // Back to the place current before the last SetCurrentPlace.
  void RestoreCurrent();
  // The place whose crew lists name the placer's place, or null.
  Weapon::ePlace* FindPlaceOfCrew(const eTag& crewPlace) const;

  // --- Weapons ----------------------------------------------------------------------
  const std::vector<eWeapon*>& GetWeapons() const { return weapons_; }
  // The current place's weapon, else the first weapon, else null.
  eWeapon* GetCurrentWeapon() const;
  // The first weapon whose stuff fires the projectile stuff, or null.
  eWeapon* FindWeaponFor(const eStuff* projectile) const;
  eWeapon* GetHandWeapon() const { return hand_.get(); }
  // Whether the current weapon is ready and has a target.
  bool IsAiming() const;
  void RebuildWeapons();
  void CheckPlaces();
  void StopAll();
  void StopAllAndNotify();
  void StopBySource(int32_t source);
  void Update();
  void SetManualFire(bool on);
  void AddCapabilities(uint32_t& flags) const { flags |= 0x10; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  int32_t GetChangeCounter() const { return changes_; }

  // --- The fire queue ---------------------------------------------------------------
  // The lowest free slot, taken; -1 when all 32 are taken.
  int32_t TakeFireSlot();
  int32_t FirstFreeFireSlot() const;
  void ReleaseFireSlot(int32_t slot);
  // The slot a game saved in play had, when it is free; else the lowest
  // free slot, as TakeFireSlot.
  int32_t TakeFireSlotAt(int32_t slot);
  uint32_t GetFireQueue() const { return queue_; }

  // --- Prepare requests -------------------------------------------------------------
  bool IsPrepared(const eWeapon* weapon) const;
  void RequestPrepare(const eWeapon* weapon, bool on);
  void CancelPrepare();
  eWeapon* GetPreparedWeapon() const { return prepared_; }
  // A game saved in play puts back its prepared weapon as it was: the
  // actor's state machine keeps its own state, nothing is asked of it.
  void RestorePrepared(eWeapon* weapon) { prepared_ = weapon; }

  // By mp_syncLevel: 1 nothing, 2 the header, else the header and every
  // weapon.
  void SaveBinary(IO::eStream& stream) const;

 private:
  void ReadPlace(eSDLReader& reader);
  void ReadState(eSDLReader& reader);
  int32_t StatusOf(eWeapon& weapon) const;
  void SetPrepared(eWeapon* weapon);
  void RebuildHandWeapon();

  uint32_t queue_ = 0;
  std::vector<tRef<Weapon::ePlace>> places_;
  std::vector<eWeapon*> weapons_;
  // Where the last update found the objects of each of its first weapons:
  // the weapon, its aimer, the two ends of its aim chain and the aimer's
  // next history samples. The next update asks for all their lines at once,
  // before it reads any of them, instead of one object after another as
  // each leads to the next. Only ever asked for, never read: an address gone
  // stale costs a line nobody uses, and the update walks the weapons'
  // objects as before whenever the weapons are not those kept.
  struct eReadAhead {
    const void* weapon;
    const void* aimer;
    const void* aimBone;
    const void* chainRoot;
    const void* history;
  };
  static constexpr size_t kReadAhead = 2;
  std::array<eReadAhead, kReadAhead> readAhead_{};
  size_t readAheadCount_ = 0;
  int32_t updating_ = 0;
  int32_t current_ = -1;
  int32_t previous_ = -1;
  eGameEntity* actor_ = nullptr;
  eWeapon* prepared_ = nullptr;
  uint32_t flags_ = 0;
  std::unique_ptr<eWeapon> hand_;
  int32_t changes_ = 0;
};

}  // namespace Actor
