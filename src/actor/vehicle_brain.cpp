// The vehicle brain's life and its overrides of the base brain: the
// registration, the quant's pass with the fire control, the state-order
// step that keeps crew threats and the gun's cannon state, the signal and
// the player's repair request, and the attack range.
#include "actor/vehicle_brain.h"

#include <algorithm>
#include <cstdint>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/cannon_orders.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/stuff.h"
#include "items/weapons/ammo.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "order/order_flags.h"
#include "scene/play/signal.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"

namespace Actor {

namespace {

const eBrainRegistration g_vehicleBrain("vehicle", &CreateBrain<eVehicleBrain>);

// The movement value a vehicle brain hands to its chassis ("normal").
constexpr uint32_t kVehicleMovement = 1;
// The signal a brain sends when it sees a dead unit of its own side.
constexpr int32_t kAllyDiedSignal = 6;
// The player's repair action, and the root state's event for it.
constexpr int32_t kRepairRequest = 1;
constexpr int32_t kRepairEvent = 10;
// A gun that stood still this long is set up to fire again.
constexpr int32_t kCannonStillMs = 4000;
// The actor's state bits that keep a gun's still period from running.
constexpr uint32_t kSelectedBit = eActor::StateSelected;
// The chassis' moving bit of its motion word, and its driven-by-hand bit
// of the flag word.
constexpr uint32_t kMotionMoving = 0x10;
constexpr uint32_t kChassisManual = 0x10;

uint32_t g_lookAroundCount = 0;

void SetMovementValue(eBrain& brain, uint32_t value) {
  brain.SetModes((brain.GetModes() & ~eBrain::ModeMovementModeMask) | (value << eBrain::ModeMovementModeShift));
}

bool HasEntityTag(const eActor& actor, const char* name) {
  const eTag tag(name);
  return actor.GetTags().Contains(tag);
}

// A uniform draw of whole milliseconds between the two times in seconds.
int32_t DrawMs(float from, float to) { return Core::SecondsToMs(from + (to - from) * Core::RandomUnit()); }

}  // namespace

size_t eVehicleBrain::WeaponRecord::SlotCount() const {
  size_t count = 0;
  while (count < kAmmoSlots && slots[count].stuff) ++count;
  return count;
}

eVehicleBrain::eVehicleBrain() { SetMovementValue(*this, kVehicleMovement); }

eVehicleBrain::~eVehicleBrain() = default;

tRef<eResource> eVehicleBrain::New() const { return tRef<eResource>(new eVehicleBrain(), kAdoptRef); }

eResource* eVehicleBrain::CopyFrom(const eResource& source, uint32_t flags) {
  eBrain::CopyFrom(source, flags);
  if (const auto* brain = dynamic_cast<const eVehicleBrain*>(&source)) lookAround_ = brain->lookAround_;
  return this;
}

eVehicleBrain* GetVehicleBrain(const eActor& actor) { return dynamic_cast<eVehicleBrain*>(actor.GetBrain()); }

uint32_t eVehicleBrain::NextLookAroundCount() { return ++g_lookAroundCount; }

void eVehicleBrain::ResetLookAroundCount() { g_lookAroundCount = 0; }

void eVehicleBrain::RestartCannonTimer() { cannonTimer_ = Core::GetTime(); }

// --- The brain's operations ------------------------------------------------------------------

void eVehicleBrain::CheckWeapons() {
  eBrain::CheckWeapons();
  const eActor* actor = GetActor();
  if (!actor || Scene::Record().state != Scene::StateLoading) return;
  const bool tank = HasEntityTag(*actor, "tank");
  lookAround_ = tank;
  if (!tank) SetMovementValue(*this, kVehicleMovement);
  // Every peer sets its world up alike, so the shared count starts alike.
  ResetLookAroundCount();
}

const eStuff* eVehicleBrain::RangeAmmo(const eWeapon& weapon) const {
  Weapon::eAmmo& ammo = const_cast<eWeapon&>(weapon).GetAmmo();
  if (ammo.GetLoadedCount() > 0) return ammo.GetLoadedStuff();
  const eStuffWeapon* stuff = weapon.GetStuff();
  if (!stuff) return nullptr;
  const eTags& filter = stuff->GetFillingTags();
  if (filter.IsEmpty()) return nullptr;
  Inventory::eLocation box;
  box.InitBox(Inventory::GetBox(GetActor()));
  if (box.GetBox() && box.FindInBox(filter)) {
    if (const Inventory::eItem* item = box.GetItem()) return item->GetStuff();
  }
  if (GetControl() == ControlUser) return nullptr;
  return Stuff::Get(filter);
}

float eVehicleBrain::GetAttackRange() const {
  const eActor* actor = GetActor();
  const eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr;
  float range = 0.0f;
  if (!weaponry) return range;
  for (const eWeapon* weapon : weaponry->GetWeapons()) {
    if (!weapon->IsReadyToAim() || !weapon->GetStuff()) continue;
    range = std::max(range, weapon->GetStuff()->GetRange(RangeAmmo(*weapon)));
  }
  return range;
}

void eVehicleBrain::UpdateStateOrder() {
  eActor* actor = GetActor();
  if (actor) {
    const eWeaponry* weaponry = actor->GetWeaponry();
    if (weaponry) {
      for (const eWeapon* weapon : weaponry->GetWeapons()) {
        if (weapon->Has(eWeapon::BurstDone)) {
          SetStatus(StatusUpdateRequested, true);
          break;
        }
      }
    }
    if (GetMoveControl().mode == MoveControlEnable) {
      static const eTag kEmitOnInjure("emit_crew_on_injure");
      RefreshCrewThreats(actor->HasTaggedFlag(kEmitOnInjure));
    }
    if (HasEntityTag(*actor, "cannon")) {
      const eResource* chassis = actor->GetChassis();
      const bool moving = chassis && (ChassisCalls().motionWord(chassis) & kMotionMoving) != 0;
      const bool manual = chassis && (ChassisCalls().flagWord(chassis) & kChassisManual) != 0;
      const bool aimedByHand = weaponry && (weaponry->GetFlags() & eWeaponry::FlagManualAiming) != 0;
      if (moving || actor->IsLinked() || manual || aimedByHand || actor->HasActorState(kSelectedBit) ||
          !actor->HasActorState(eActor::StateOperatable)) {
        RestartCannonTimer();
      }
      if (Core::GetTime() - cannonTimer_ >= kCannonStillMs) {
        RestartCannonTimer();
        actor->AddOrder(Order::eCannonState::Create(0), Order::eOrderFlags(Order::eOrderFlags::Queue));
      }
    }
  }
  eBrain::UpdateStateOrder();
}

void eVehicleBrain::OnSignal(const Scene::eSignalInfo& signal) {
  if (signal.type != kAllyDiedSignal) return;
  allyDied_ = true;
  crewAlarm_ = true;
  alarmUntil_ = Core::GetTime() + DrawMs(10.0f, 30.0f);
}

void eVehicleBrain::OnInterfaceRequest(int32_t* request) {
  if (!request || *request != kRepairRequest) return;
  if (eBrainState* root = GetRootState()) root->HandleEvent({kRepairEvent, 0, 0});
}

void eVehicleBrain::Update() {
  eActor* actor = GetActor();
  const eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr;
  seenPlace_ = static_cast<int16_t>(weaponry ? weaponry->GetCurrentIndex() : -1);
  RefreshWeaponRecords();
  CollectTargets();
  eBrain::Update();
  const int16_t place = static_cast<int16_t>(weaponry ? weaponry->GetCurrentIndex() : -1);
  if (place != seenPlace_) {
    seenPlace_ = place;
    RefreshWeaponRecords();
  }
  if (Scene::IsPlayRunning() && actor && actor->HasWeaponPlaces() && MayFire() && !targets_.empty()) ControlFire();
}

eWeapon* eVehicleBrain::SelectWeapon(const Sensor::eEntry& subject) const {
  eWeaponChoice choice;
  return ChooseWeapon(subject, 0, choice) ? choice.record->weapon : nullptr;
}

}  // namespace Actor
