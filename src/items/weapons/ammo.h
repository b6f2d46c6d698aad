// The ammunition of one mounted weapon: the pause after each shot
// (recovery) and the timed, animated loading and unloading that move rounds
// between the actor's inventory and the weapon. The loaded rounds are not
// kept here: they are the weapon item's filling (stuff and amount). A
// loader crew place (the weapon place's chargers) must be free while rounds
// move, and the rounds show on the weapon model through the item's filling
// bones.
//
// A weapon whose stuff names no ammunition (and is not thrown) shares one
// empty ammunition without a weapon: nothing loaded, nothing to reload.
//
// Saved inside the weapon place's Ammo block:
//
//   {Ammo {Recovering 0.4} {Loading "ammo rifle" 25}}
#pragma once

#include <cstdint>

#include "items/stuff_object.h"

class eSDLReader;
class eSDLWriter;
class eStuff;

namespace Inventory {
class eLocation;
}

namespace Actor {

class eWeapon;

namespace Weapon {

class eAmmo {
 public:
  enum eFlag : uint16_t {
    RefreshView = 0x1,
    PendingLoad = 0x2,
    Unloading = 0x4,
    UnloadReached = 0x8,
    Loading = 0x10,
    ReloadReached = 0x20,
    ChargersReserved = 0x40,
    ItemInUse = 0x80,
  };

  // The actor hears these: the rounds changed, a loading started (with the
  // weapon).
  static constexpr int32_t kEventChanged = 25;
  static constexpr int32_t kEventLoading = 36;

  explicit eAmmo(eWeapon* weapon);
  // Gives the chargers back.
  ~eAmmo();
  eAmmo(const eAmmo&) = delete;
  eAmmo& operator=(const eAmmo&) = delete;

  // The one ammunition of weapons whose stuff names none.
  static eAmmo& SharedEmpty();

  eWeapon* GetWeapon() const { return weapon_; }
  // The weapon item's filling, or null / 0.
  const eStuff* GetLoadedStuff() const;
  int32_t GetLoadedCount() const;
  // A weapon whose item is not AmmoLocked.
  bool CanReload() const;
  bool IsBusy() const { return (flags_ & (Unloading | Loading)) != 0; }
  // Neither recovering nor loading nor unloading, and no loading pending.
  bool IsIdle() const { return deadline_ == 0 && (flags_ & (PendingLoad | Unloading | Loading)) == 0; }

  // Fills the weapon up from the actor's inventory (an AI actor needs
  // none). With a source location the rounds are taken from there only.
  // Whether a reload is under way.
  bool Reload(const Inventory::eLocation* source = nullptr);
  // Empties the weapon; a player's unit gets the rounds back.
  bool Unload();
  // After each shot.
  void ConsumeRound();
  // Every quant, from the weapon's update.
  void Update();
  // The full length of the current wait (ms): the recharge time while
  // busy, else the recovery time; 0 without a deadline.
  int32_t GetWaitDuration() const;

  // The Ammo block's content: the blocks until none follows. An unknown
  // block is the fatal error "unexpected token".
  void Read(eSDLReader& reader);
  // Whether Write writes anything.
  bool HasState() const;
  void Write(eSDLWriter& writer) const;

  uint16_t GetFlags() const { return flags_; }
  bool Has(uint16_t flag) const { return (flags_ & flag) != 0; }
  int32_t GetDeadline() const { return deadline_; }
  const eStuffObject& GetLoading() const { return loading_; }

  // Reserves (release false) or releases the place's charger crew places.
  bool ReserveCharger(bool release);

 private:
  void SetFlag(uint16_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & static_cast<uint16_t>(~flag)); }
  void StartLoading(const eStuff* stuff, int32_t count, bool store);
  void FinishUnloading();
  void FinishLoading();
  void RefreshFilling();
  void Notify() const;
  bool StateReached(bool unload) const;
  // The rounds for a user-controlled actor: from the source or the
  // inventory; the count taken.
  int32_t TakeRounds(const eStuff* stuff, int32_t need, const Inventory::eLocation* source) const;

  eWeapon* weapon_ = nullptr;
  eStuffObject loading_;
  int32_t deadline_ = 0;
  uint16_t flags_ = RefreshView;
};

}  // namespace Weapon
}  // namespace Actor
