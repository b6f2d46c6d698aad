// The vehicle brain's fire control: the weapon records with the ammunition
// carried for each weapon, the half-second danger check that hides exposed
// gunners, the targets collected and ordered, each target given to the best
// free weapon and ammunition, and the crew members' attackers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/target_aim.h"
#include "actor/target_ammo.h"
#include "actor/target_select.h"
#include "actor/vehicle_brain.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/targets/target.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "scene/play_flag.h"

namespace Actor {

namespace {

// The first shot of a new record waits this long.
constexpr int32_t kFirstFireDelayMs = 100;
constexpr int32_t kDangerPeriodMs = 500;
// The threat where the vehicle stands over this capacity is danger beyond
// this ratio.
constexpr float kThreatCapacity = 1.0f;
constexpr float kDangerRatio = 4.0f;
// A due weapon fires when its pending step is nearer than this.
constexpr int32_t kFireLeadMs = 500;
// The memory record's bit of a unit that injured its owner.
constexpr uint32_t kRelationInjured = 0x200;
// The sensor's stage of the units it perceives (the one that raises the
// attacked bit).
constexpr int32_t kPerceivedStage = 1;
constexpr int32_t kSensorStages = 4;

float DistanceSquared(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The stuff goes into the first slot that holds it already or is empty
// (remembering where the item lies when it fills a slot); a fifth kind is
// passed over.
void AddAmmo(eVehicleBrain::WeaponRecord& record, const eStuff* stuff, const Inventory::eLocation* where) {
  if (!stuff) return;
  for (eVehicleBrain::eAmmoSlot& slot : record.slots) {
    if (slot.stuff == stuff) return;
    if (slot.stuff) continue;
    slot.stuff = stuff;
    if (where) slot.location.Assign(*where);
    return;
  }
}

// The weapon only points at the point, without a round.
void PointAt(eWeapon& weapon, const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  weapon.AimWithoutFire(target, eWeapon::SourceBrain);
}

size_t OccupiedPlaces(const Entity::ePlacer& placer) {
  size_t count = 0;
  for (const Entity::ePlacer::ePlace& place : placer.GetPlaces()) count += place.occupant ? 1 : 0;
  return count;
}

}  // namespace

void eVehicleBrain::RefreshWeaponRecords() {
  scratch_.swap(records_);
  records_.clear();
  eActor* actor = GetActor();
  const eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr;
  if (weaponry) {
    const int32_t now = Core::GetTime();
    for (eWeapon* weapon : weaponry->GetWeapons()) {
      if (!weapon->IsReadyToAim()) continue;
      WeaponRecord& record = records_.emplace_back();
      record.weapon = weapon;
      Weapon::eAmmo& ammo = weapon->GetAmmo();
      bool searchBox = true;
      if (ammo.GetLoadedCount() > 0) {
        AddAmmo(record, ammo.GetLoadedStuff(), nullptr);
        // Rounds that stay loaded are all it fires.
        searchBox = ammo.CanReload();
      }
      const eStuffWeapon* stuff = weapon->GetStuff();
      if (searchBox && stuff && !stuff->GetFillingTags().IsEmpty()) {
        Inventory::eLocation box;
        box.InitBox(Inventory::GetBox(actor));
        while (box.GetBox() && box.FindInBox(stuff->GetFillingTags())) {
          const Inventory::eItem* item = box.GetItem();
          if (item) AddAmmo(record, item->GetStuff(), &box);
        }
      }
      record.nextFire = now + kFirstFireDelayMs;
      for (const WeaponRecord& old : scratch_) {
        if (old.weapon != weapon) continue;
        record.nextFire = old.nextFire;
        break;
      }
    }
  }
  scratch_.clear();
  CheckDanger();
}

void eVehicleBrain::CheckDanger() {
  if (!Core::CheckPeriod(&dangerCheckTime_, kDangerPeriodMs)) return;
  eActor* actor = GetActor();
  if (!actor) return;
  const eResource* sensor = actor->GetSensor();
  const Vec2 threat = sensor ? SensorCalls().threatAt(sensor, actor->GetChassisPosition()) : Vec2(0.0f, 0.0f);
  inDanger_ = threat.x / kThreatCapacity > kDangerRatio || Core::GetTime() < alarmUntil_ ||
              OccupiedPlaces(actor->GetPlacer()) == 1;
  if (!inDanger_) return;
  for (const WeaponRecord& record : records_) {
    eWeapon& weapon = *record.weapon;
    const Weapon::ePlace* place = weapon.GetPlace();
    if (weapon.GetSource() != eWeapon::SourceBrain || !place) continue;
    if (!place->HasGunner() || place->AreGunnerSeatsClear()) continue;
    // A gunner who ducks inside cannot serve the weapon.
    if (place->HideGunner()) weapon.Stop(true);
  }
}

void eVehicleBrain::CollectTargets() {
  targets_.clear();
  eActor* actor = GetActor();
  if (!actor || !Scene::IsPlayRunning() || HasStatus(StatusAttackingBySelector)) return;
  const eResource* sensor = actor->GetSensor();
  const Sensor::eEntry* external = sensor ? SensorCalls().externalSubject(sensor) : nullptr;
  if (sensor) {
    for (int32_t stage = 0; stage < kSensorStages; ++stage) {
      for (const Sensor::eEntry& record : SensorCalls().memory(sensor, stage)) {
        // The selection ranks the sensor's own records.
        if (&record != external && IsOtherTargetCandidate(record)) targets_.push_back(const_cast<Sensor::eEntry*>(&record));
      }
    }
  }
  if (actor->HasWeaponPlaces()) Target::Select(targets_, *actor);
  const Sensor::eEntry* primary = external ? external : FindEnemyNearSquadTarget();
  if (!primary) return;
  // The primary target once, in front.
  targets_.erase(std::remove(targets_.begin(), targets_.end(), primary), targets_.end());
  targets_.insert(targets_.begin(), const_cast<Sensor::eEntry*>(primary));
}

bool eVehicleBrain::IsTargetTaken(const Sensor::eEntry& subject) const {
  if (!subject.entity || records_.empty()) return false;
  return std::any_of(records_.begin(), records_.end(), [&subject](const WeaponRecord& record) {
    const eActor* aimed = record.weapon->GetTarget().GetActor();
    return aimed && static_cast<const eGameEntity*>(aimed) == subject.entity;
  });
}

bool eVehicleBrain::ChooseWeapon(const Sensor::eEntry& subject, int32_t slotBound, eWeaponChoice& out) const {
  out = eWeaponChoice();
  const eActor* actor = GetActor();
  if (!actor) return false;
  // The aim test is the dear part of the choice. The weapon chosen is the
  // first free one, in record order, of the highest preference among those
  // that reach the subject; so each weapon's best ammunition is found
  // first and the aim is tested from the most preferred weapon down, until
  // one reaches. The target point is made for the first test.
  eTarget point;
  bool pointSet = false;
  const auto reaches = [&](eWeapon& weapon) {
    if (!pointSet) {
      point.SetPoint(subject.point);
      pointSet = true;
    }
    // Only a weapon without an aim bone or out of reach is passed over:
    // how the shot would fare is not asked, so it is not traced.
    Weapon::eAimer* aimer = weapon.GetAimer();
    return aimer && aimer->CanReach(point);
  };
  std::vector<eWeaponChoice>& offers = offers_;
  offers.clear();
  for (const WeaponRecord& record : records_) {
    if (record.assigned) continue;
    eWeapon& weapon = *record.weapon;
    const int32_t source = weapon.GetSource();
    if (weapon.IsAiming() && (weapon.GetSlot() < slotBound || source == eWeapon::SourcePlayer ||
                              source == eWeapon::SourceOrder)) {
      continue;
    }
    const Weapon::ePlace* place = weapon.GetPlace();
    if (inDanger_ && place && place->HasGunner() && place->AreGunnerSeatsClear()) continue;
    // A weapon without an item of its own needs no ammunition: the first
    // such that reaches is taken whatever came before it.
    if (!weapon.GetItem()) {
      if (!reaches(weapon)) continue;
      out.record = &record;
      return true;
    }
    // The record's first slot of its highest preference.
    eWeaponChoice offer;
    const size_t slots = record.SlotCount();
    for (size_t i = 0; i < slots; ++i) {
      const eAmmoSlot& slot = record.slots[i];
      const Target::eAmmoEntry* entry = Target::SelectAmmo(*slot.stuff, *actor, subject);
      if (!entry || (offer.entry && entry->preference <= offer.entry->preference)) continue;
      offer.record = &record;
      offer.entry = entry;
      offer.slot = &slot;
    }
    if (offer.record) offers.push_back(offer);
  }
  // Highest preference first, record order among equals (an insertion
  // sort: a vehicle has a few weapons).
  for (size_t i = 1; i < offers.size(); ++i) {
    const eWeaponChoice moving = offers[i];
    size_t j = i;
    for (; j > 0 && offers[j - 1].entry->preference < moving.entry->preference; --j) offers[j] = offers[j - 1];
    offers[j] = moving;
  }
  for (const eWeaponChoice& offer : offers) {
    if (!reaches(*offer.record->weapon)) continue;
    out = offer;
    return true;
  }
  return false;
}

void eVehicleBrain::ControlFire() {
  engageDistance_ = -1.0f;
  eActor* actor = GetActor();
  if (!actor) return;
  const int32_t now = Core::GetTime();
  for (WeaponRecord& record : records_) {
    eWeapon& weapon = *record.weapon;
    const eStuffWeapon* stuff = weapon.GetStuff();
    if (weapon.Has(eWeapon::BurstDone) && stuff && (stuff->GetFlags() & eStuffWeapon::kFlagAutomatic)) {
      weapon.SetFlag(eWeapon::BurstDone, false);
      record.nextFire = now + Core::SecondsToMs(0.2f + 0.5f * Core::RandomUnit());
    }
    // The aimers keep no lock time: every lock counts as run out, so that
    // a weapon of the brain between shots is free to be given a target.
    if (weapon.GetSource() == eWeapon::SourceBrain && weapon.IsAmmoIdle()) weapon.Stop(true);
  }
  const bool severalWeapons = records_.size() > 1;
  bool primary = true;
  const eWeaponry* weaponry = actor->GetWeaponry();
  int32_t bound = weaponry ? weaponry->FirstFreeFireSlot() : 0;
  if (bound < 0) bound = eWeaponry::kFireSlots;
  const Vec3 position = actor->GetChassisPosition();
  size_t free = records_.size();
  for (Sensor::eEntry* subject : targets_) {
    // Once every weapon has its target the rest of the list changes nothing.
    if (free == 0) break;
    if (IsTargetTaken(*subject)) continue;
    eWeaponChoice choice;
    if (!ChooseWeapon(*subject, bound, choice) ||
        (severalWeapons && choice.entry && choice.entry->preference < 0)) {
      primary = false;
      continue;
    }
    WeaponRecord& record = records_[static_cast<size_t>(choice.record - records_.data())];
    record.assigned = 1;
    --free;
    eWeapon& weapon = *record.weapon;
    Weapon::eAmmo& ammo = weapon.GetAmmo();
    if (choice.slot && ammo.GetLoadedStuff() != choice.slot->stuff && choice.slot->location.GetItem()) {
      (void)ammo.Reload(&choice.slot->location);
    }
    const int32_t burst = weapon.GetItem() ? eWeapon::ModeLongBurst : eWeapon::ModeDefault;
    const float distance = std::sqrt(DistanceSquared(position, subject->point));
    const float range = weapon.GetRange();
    if (primary) {
      primary = false;
      if (distance >= range) {
        engageDistance_ = range;
        detourTime_ = 0;
        continue;
      }
      if (!weapon.IsAmmoIdle()) {
        PointAt(weapon, subject->point);
        detourTime_ = 0;
        continue;
      }
      (void)FireAt(record, *subject, choice, burst, true);
      continue;
    }
    (void)FireAt(record, *subject, choice, burst, false);
  }
}

bool eVehicleBrain::FireAt(WeaponRecord& record, const Sensor::eEntry& subject, const eWeaponChoice& choice,
                           int32_t burst, bool primary) {
  eWeapon& weapon = *record.weapon;
  const int32_t now = Core::GetTime();
  if (record.nextFire == 0 || record.nextFire > now) {
    PointAt(weapon, subject.point);
    return false;
  }
  const Weapon::eAmmo& ammo = weapon.GetAmmo();
  const int32_t deadline = ammo.GetDeadline();
  const bool ready = weapon.IsAmmoIdle() || deadline == 0 || deadline - now < kFireLeadMs;
  if (!ready) return false;
  eTarget target;
  if (weapon.GetItem()) {
    Target::AimAtSubject(target, false, weapon, subject, choice.entry);
  } else {
    target.SetPoint(subject.point);
  }
  if (target.GetKind() != eTarget::kNone) {
    lastFireTime_ = now;
    weapon.Fire(target, burst, eWeapon::SourceBrain);
    detourTime_ = 0;
    return true;
  }
  if (primary) {
    PointAt(weapon, subject.point);
    if (detourTime_ == 0) detourTime_ = now + Core::SecondsToMs(2.0f + 2.0f * Core::RandomUnit());
  }
  return false;
}

void eVehicleBrain::RefreshCrewThreats(bool collect) {
  crewThreats_.clear();
  crewAlarm_ = false;
  eActor* actor = GetActor();
  if (!actor) return;
  const Entity::ePlacer& placer = actor->GetPlacer();
  const std::vector<Entity::ePlacer::ePlace>& places = placer.GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    eActor* member = FromEntity(places[i].GetOccupant());
    const eBrain* brain = member ? member->GetBrain() : nullptr;
    if (!brain || !brain->HasStatus(StatusAttacked)) continue;
    if (placer.FindVisor(static_cast<int32_t>(i))) {
      alarmUntil_ = Core::GetTime() + Core::SecondsToMs(10.0f + 10.0f * Core::RandomUnit());
      crewAlarm_ = true;
    }
    const eResource* sensor = member->GetSensor();
    if (!collect || !sensor) continue;
    for (const Sensor::eEntry& record : SensorCalls().memory(sensor, kPerceivedStage)) {
      if (!(record.relation & kRelationInjured)) continue;
      eCrewThreat& threat = crewThreats_.emplace_back();
      threat.entity.Set(record.entity);
      threat.point = record.point;
    }
  }
  const Vec3 position = actor->GetChassisPosition();
  std::stable_sort(crewThreats_.begin(), crewThreats_.end(), [&position](const eCrewThreat& a, const eCrewThreat& b) {
    return DistanceSquared(a.point, position) < DistanceSquared(b.point, position);
  });
}

}  // namespace Actor
