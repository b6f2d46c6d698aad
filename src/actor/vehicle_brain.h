// The vehicle brain: the brain of tanks, armoured cars, guns and other
// crewed vehicles ("vehicle" in the brain registry). On top of the base
// brain it runs the vehicle's weapons by itself. Every quant it keeps one
// record per weapon that is ready to aim, with up to four kinds of
// ammunition the vehicle carries for it, collects the sensed units worth
// shooting at (the primary target first) and gives each target to the best
// free weapon and ammunition, so that turrets and machine guns track and
// fire while the root state drives the hull. It also watches the danger
// round the vehicle (the threat where it stands, crew members under attack,
// an ally seen dead), hides exposed gunners while in danger, and keeps a gun
// crew's cannon state in step with the gun standing still.
//
// The records, the scratch list they are rebuilt from and the crew threats
// are each brain's own: a crew threat is a copy of what an attacked crew
// member's sensor remembers (a soft link to the unit's entity and its
// remembered point), so no vehicle holds another actor's sensor records.
//
// The root state reads the engage distance (the primary target lies beyond
// the weapon's range: approach), the detour time (no shot could be made at
// it: try a detour), the danger and crew alarms, the ally-died mark, the
// crew threats, the last fire time, the last-enemy memory and the
// look-around flag, and turns the turret with the shared look-around count.
//
// Quant step (the editor's property changes on the main thread while play
// is paused).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "actor/brain.h"
#include "actor/services.h"
#include "core/soft_link.h"
#include "items/location.h"
#include "math/vec3.h"

class eEntity;
class eSDLKeyword;
class eStuff;

namespace Target {
struct eAmmoEntry;
}

namespace Actor {

class eWeapon;

class eVehicleBrain : public eBrain {
 public:
  // The brain block's own keyword.
  enum : int32_t { kLookAround = 562 };
  static const eSDLKeyword* GetVehicleKeywords();

  // Ammunition kinds a weapon's record keeps.
  static constexpr size_t kAmmoSlots = 4;
  // One kind of ammunition for a weapon: its stuff (null: an empty slot;
  // the slots fill from the first) and where an item of it lies in the
  // vehicle's box (empty for the loaded rounds).
  struct eAmmoSlot {
    const eStuff* stuff = nullptr;
    Inventory::eLocation location;
  };
  struct WeaponRecord {
    // 1 once a target was given to the weapon in this fire-control pass.
    uint32_t assigned = 0;
    eWeapon* weapon = nullptr;
    // Game ms before which the weapon is only aimed, not fired (0: never
    // due).
    int32_t nextFire = 0;
    std::array<eAmmoSlot, kAmmoSlots> slots;

    // The filled slots (up to the first empty one).
    size_t SlotCount() const;
  };
  // What ChooseWeapon picked: the record, the ammunition entry of the
  // ammunition table (null when none was needed) and the slot (null for a
  // weapon chosen without one).
  struct eWeaponChoice {
    const WeaponRecord* record = nullptr;
    const Target::eAmmoEntry* entry = nullptr;
    const eAmmoSlot* slot = nullptr;
  };
  // A unit that attacked a crew member: its entity and where that crew
  // member's sensor remembers it.
  struct eCrewThreat {
    SoftLink<eEntity> entity;
    Vec3 point;
  };

  // Engage distance -1 (none), every timer and flag 0, and the movement
  // value of the mode word 1 (the base brain's is 3).
  eVehicleBrain();
  ~eVehicleBrain() override;

  // --- eResource ---------------------------------------------------------------------------
  tRef<eResource> New() const override;
  // The base brain's copy, then the look-around flag.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // `LookAround` (a bare keyword: true), else the base brain's keywords.
  // The brain block never writes it.
  void Read(int32_t phase, eSDLReader& reader) override;
  // The base properties, then `look_around` (saved where it differs from
  // whether the actor carries the tag "tank").
  void DDA_Handle() override;

  // --- The brain's operations ------------------------------------------------------------
  // The base check; while the scene's world is set up, look around :=
  // the actor carries the tag "tank", an actor without it gets movement
  // value 1, and the shared look-around count starts again at 0.
  void CheckWeapons() override;
  // The largest range of the weapons that are ready to aim, each with the
  // ammunition it would fire (loaded, else the first in the box, else the
  // filter's stuff unless under user control); 0 without weapons.
  float GetAttackRange() const override;
  // Crew threats, the cannon's timer and order, then the base step.
  void UpdateStateOrder() override;
  // An ally seen dead (kind 6): ally died, crew alarm and alarm until 10 to
  // 30 s ahead.
  void OnSignal(const Scene::eSignalInfo& signal) override;
  // The player's repair action (kind 1) is event 10 to the root state.
  void OnInterfaceRequest(int32_t* request) override;
  // Records, targets, the base pass, records again when the current weapon
  // place changed, then the fire control while the mission runs.
  void Update() override;
  // The weapon ChooseWeapon picks for the subject with fire-slot bound 0.
  eWeapon* SelectWeapon(const Sensor::eEntry& subject) const override;

  // --- Fire control (vehicle_brain_fire.cpp) ------------------------------------------------
  // The records rebuilt from the weapons ready to aim (a staying weapon
  // keeps its next fire time), then the half-second danger check.
  void RefreshWeaponRecords();
  // The target list: the sensor's candidates ordered by the target
  // selectors, the primary target (the external subject, else the enemy
  // nearest to the squad's target) in front.
  void CollectTargets();
  // Gives each target of the list to a weapon: aims, fires, and sets the
  // engage distance and detour time for the primary target.
  void ControlFire();
  // Among the free records whose weapon can reach the subject, the first
  // whose best ammunition entry for it has the strictly highest preference
  // (a weapon without its item at once); whether one was chosen.
  bool ChooseWeapon(const Sensor::eEntry& subject, int32_t slotBound, eWeaponChoice& out) const;
  // Whether some record's weapon aims at the subject's entity.
  bool IsTargetTaken(const Sensor::eEntry& subject) const;
  // The crew members under attack: crew alarm and alarm until for those at
  // a visor place; with collect, what their sensors remember of their
  // attackers, nearest first.
  void RefreshCrewThreats(bool collect);

  // --- What the root state reads and sets ----------------------------------------------------
  float GetEngageDistance() const { return engageDistance_; }
  void SetEngageDistance(float distance) { engageDistance_ = distance; }
  int32_t GetDetourTime() const { return detourTime_; }
  void SetDetourTime(int32_t time) { detourTime_ = time; }
  bool IsLookAround() const { return lookAround_; }
  void SetLookAround(bool on) { lookAround_ = on; }
  bool HasCrewAlarm() const { return crewAlarm_; }
  void SetCrewAlarm(bool on) { crewAlarm_ = on; }
  bool HasAllyDied() const { return allyDied_; }
  void SetAllyDied(bool on) { allyDied_ = on; }
  int32_t GetLastFireTime() const { return lastFireTime_; }
  int32_t GetAlarmUntil() const { return alarmUntil_; }
  void SetAlarmUntil(int32_t time) { alarmUntil_ = time; }
  bool IsInDanger() const { return inDanger_; }
  bool IsLastEnemyKnown() const { return lastEnemyKnown_; }
  const Vec3& GetLastEnemyPosition() const { return lastEnemyPosition_; }
  float GetSearchRadius() const { return searchRadius_; }
  void SetLastEnemy(bool known, const Vec3& position, float radius) {
    lastEnemyKnown_ = known;
    lastEnemyPosition_ = position;
    searchRadius_ = radius;
  }
  int32_t GetCannonTimer() const { return cannonTimer_; }
  // The gun moved or was switched: its still period starts again.
  void RestartCannonTimer();
  const std::vector<Sensor::eEntry*>& GetTargets() const { return targets_; }
  const std::vector<WeaponRecord>& GetWeaponRecords() const { return records_; }
  const std::vector<eCrewThreat>& GetCrewThreats() const { return crewThreats_; }

  // The look-around count shared by every vehicle (the root state's turn
  // alternates on its parity): the count after one more, and its restart
  // at 0 when a scene's world is set up. Never saved.
  static uint32_t NextLookAroundCount();
  static void ResetLookAroundCount();

 private:
  // The half-second check: the threat where the vehicle stands, alarm
  // until, a single occupant; exposed gunners hidden in danger.
  void CheckDanger();
  // A due weapon fires at the subject (with the burst), else points at
  // it; for the primary target a shot that cannot be made sets a detour
  // time. Whether it fired.
  bool FireAt(WeaponRecord& record, const Sensor::eEntry& subject, const eWeaponChoice& choice, int32_t burst,
              bool primary);
  // The ammunition the weapon would fire for the attack range.
  const eStuff* RangeAmmo(const eWeapon& weapon) const;

  std::vector<Sensor::eEntry*> targets_;
  std::vector<WeaponRecord> records_;
  // The records before a refresh (whose next fire times carry over).
  std::vector<WeaponRecord> scratch_;
  std::vector<eCrewThreat> crewThreats_;
  // ChooseWeapon's scratch list of the weapons' best ammunition.
  mutable std::vector<eWeaponChoice> offers_;
  int16_t seenPlace_ = -1;
  float engageDistance_ = -1.0f;
  int32_t detourTime_ = 0;
  bool lookAround_ = false;
  bool crewAlarm_ = false;
  bool allyDied_ = false;
  bool lastEnemyKnown_ = false;
  bool inDanger_ = false;
  int32_t lastFireTime_ = 0;
  int32_t alarmUntil_ = 0;
  Vec3 lastEnemyPosition_;
  float searchRadius_ = 0.0f;
  int32_t dangerCheckTime_ = 0;
  int32_t cannonTimer_ = 0;
};

// The actor's vehicle brain, or null.
eVehicleBrain* GetVehicleBrain(const eActor& actor);

}  // namespace Actor
