// The entries the areas below declare for the weapons: the placer's mount
// bits of the weapon places' crew places, the modifier files' weapon
// factors, the bone rotators' question whether their owner aims, and the
// frame's aim traces; and the inventory holders' weapon places.
#include "items/weapons/weapon_bindings.h"

#include <string>
#include <vector>

#include "core/service.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "items/services.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "mission/modifier_services.h"
#include "scene/actor_services.h"
#include "scene/draw/draw_services.h"

namespace Actor {

namespace {

using Weapon::ePlace;

// Null stands both for a holder without a weaponry and for a crew place that no weapon place
// lists, so the two functions below need only one test.
ePlace* CrewPlaceOwner(const eGameEntity* holder, const eTag& crewPlace) {
  const eWeaponry* weaponry = eWeaponry::Of(holder);
  return weaponry ? weaponry->FindPlaceOfCrew(crewPlace) : nullptr;
}

// Three answers: -1 when no weapon place lists this crew place, 0 for a clear bit, 1 for a set
// one. Tested as a plain bool, -1 would pass for a set bit.
int32_t GetMountBit(eGameEntity* holder, const eTag& crewPlace) {
  const ePlace* place = CrewPlaceOwner(holder, crewPlace);
  if (!place) return -1;
  return place->Has(ePlace::FlagMountBit) ? 1 : 0;
}

void SetMountBit(eGameEntity* holder, const eTag& crewPlace, bool on) {
  if (ePlace* place = CrewPlaceOwner(holder, crewPlace)) place->SetFlag(ePlace::FlagMountBit, on);
}

// The pointers are borrowed: a weapon belongs to its place and dies when the place drops or
// replaces it, so the list should not be kept across such a change.
std::vector<eWeapon*> GetWeapons(const eGameEntity* actor) {
  const eWeaponry* weaponry = eWeaponry::Of(actor);
  return weaponry ? weaponry->GetWeapons() : std::vector<eWeapon*>();
}

std::string GetPlaceName(const eWeapon* weapon) { return weapon ? weapon->GetName().GetText() : std::string(); }

// The factor replaces the old one and is not multiplied into it, so setting 0.5 twice leaves 0.5.
void SetAccuracyFactor(eWeapon* weapon, float factor) {
  if (weapon) weapon->SetAccuracyFactor(factor);
}

void ScaleAimRange(eWeapon* weapon, float scale) {
  if (weapon) weapon->ScaleAimRange(scale);
}

// The weapon on the place of the same name in the prototype of the actor's
// description, or null.
const eWeapon* PrototypeWeapon(const eGameEntity* actor, const eWeapon* weapon) {
  const eEntity* prototype = actor ? Entity::Raw::GetPrototype(actor->GetDescName()) : nullptr;
  // The kind bit is tested first because a static_cast checks nothing: a prototype that is no game
  // entity becomes null here.
  const auto* entity = prototype && (prototype->GetKind() & eEntity::KindGameEntity)
                           ? static_cast<const eGameEntity*>(prototype)
                           : nullptr;
  const eWeaponry* weaponry = eWeaponry::Of(entity);
  // The weapon must not be null here; ResetAimRange tests it before it calls.
  const ePlace* place = weaponry ? weaponry->FindPlace(weapon->GetName()) : nullptr;
  return place ? place->GetWeapon() : nullptr;
}

// A null prototype weapon is a valid argument: the weapon then goes back to the ranges of its
// stuff.
void ResetAimRange(const eGameEntity* actor, eWeapon* weapon) {
  if (weapon) weapon->ResetAimRange(PrototypeWeapon(actor, weapon));
}

bool IsAiming(const eGameEntity* actor) {
  const eWeaponry* weaponry = eWeaponry::Of(actor);
  return weaponry && weaponry->IsAiming();
}

// False means that there is no current weapon, and then neither the trace nor the aiming flag has
// been written. The const_cast only serves the entry's signature: the entity is read and not
// changed.
bool GetAimTrace(const eActor* actor, Scene::eAimTrace& trace, bool& aiming) {
  eEntity* entity = actor ? Scene::ActorCalls().toEntity(const_cast<eActor*>(actor)) : nullptr;
  const auto* owner =
      entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<const eGameEntity*>(entity) : nullptr;
  const eWeaponry* weaponry = eWeaponry::Of(owner);
  const eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  if (!weapon) return false;
  trace.points = weapon->GetAimPath();
  // Both are needed: a weapon may hold a target while it is not ready to aim, and that does not
  // count as aiming here.
  aiming = weapon->IsReadyToAim() && weapon->IsAiming();
  return true;
}

ePlace* FindPlaceNamed(eGameEntity* owner, const std::string& name) {
  const eWeaponry* weaponry = eWeaponry::Of(owner);
  return weaponry ? weaponry->FindPlace(eTag(name)) : nullptr;
}

// The order of the weaponry's place list decides which place this is; an empty list gives null, as
// front() may not be called on it.
ePlace* FirstPlace(eGameEntity* owner) {
  const eWeaponry* weaponry = eWeaponry::Of(owner);
  return weaponry && !weaponry->GetPlaces().empty() ? weaponry->GetPlaces().front().Get() : nullptr;
}

// A place can have a weapon object without an item, for example after reading ammunition alone, so
// null covers that case too.
Inventory::eItem* PlaceItem(const ePlace* place) {
  return place && place->GetWeapon() ? place->GetWeapon()->GetItem() : nullptr;
}

void OnItemMounted(ePlace* place, Inventory::eItem* item) {
  if (place && item) place->OnItemMounted(item);
}

// Unlike the mounting above, a null item is passed on: the place then unlinks the item its weapon
// holds.
void OnWeaponRemoved(ePlace* place, Inventory::eItem* item) {
  if (place) place->OnWeaponRemoved(item);
}

void SetLinked(ePlace* place, Inventory::eItem* item, bool on) {
  if (place && item) place->SetLinked(item, on);
}

eGameEntity* PlaceOwner(const ePlace* place) { return place ? place->GetActor() : nullptr; }

std::string PlaceName(const ePlace* place) { return place ? place->GetName().GetText() : std::string(); }

// The comma expression runs the binding during static initialisation and yields true; the constant
// exists only to give that call a place at namespace scope.
const bool g_inventoryBound = (Weapon::BindInventoryCalls(), true);
const bool g_ammoBound = (Weapon::BindAmmoCalls(), true);

// These entries are bound by constants that are built once and live until the program ends,
// whereas the two tables above are bound by functions that can be called again.
const Core::tBinding g_getMountBit(Entity::CrewCalls().getMountBit, &GetMountBit);
const Core::tBinding g_setMountBit(Entity::CrewCalls().setMountBit, &SetMountBit);
const Core::tBinding g_getWeapons(Helper::WeaponryCalls().getWeapons, &GetWeapons);
const Core::tBinding g_getPlaceName(Helper::WeaponryCalls().getPlaceName, &GetPlaceName);
const Core::tBinding g_setAccuracyFactor(Helper::WeaponryCalls().setAccuracyFactor, &SetAccuracyFactor);
const Core::tBinding g_scaleAimRange(Helper::WeaponryCalls().scaleAimRange, &ScaleAimRange);
const Core::tBinding g_resetAimRange(Helper::WeaponryCalls().resetAimRange, &ResetAimRange);
const Core::tBinding g_isAiming(Entity::ActorCalls().isAiming, &IsAiming);
const Core::tBinding g_getAimTrace(Scene::ActorDrawCalls().getAimTrace, &GetAimTrace);

}  // namespace

void Weapon::BindAmmoCalls() {
  Weapon::eAmmoCalls& calls = Weapon::AmmoCalls();
  calls.getLoadedCount.Bind([](const eWeapon* weapon) {
    // The const_cast is needed because GetAmmo makes the ammunition on first use, so even asking
    // for the count may create it. No weapon counts as no rounds.
    return weapon ? const_cast<eWeapon*>(weapon)->GetAmmo().GetLoadedCount() : 0;
  });
  // No weapon is never busy; a weapon is busy while it recovers, loads or unloads, or has
  // something pending.
  calls.isBusy.Bind([](const eWeapon* weapon) { return weapon && !weapon->IsAmmoIdle(); });
  calls.getLoadedStuff.Bind([](const eWeapon* weapon) -> const eStuff* {
    return weapon ? const_cast<eWeapon*>(weapon)->GetAmmo().GetLoadedStuff() : nullptr;
  });
  calls.reload.Bind([](eWeapon* weapon) {
    // The result of the reload is dropped, so a caller that needs the outcome has to ask for the
    // loaded count or the busy state afterwards.
    if (weapon) (void)weapon->GetAmmo().Reload();
  });
  calls.consumeRound.Bind([](eWeapon* weapon) {
    if (weapon) weapon->GetAmmo().ConsumeRound();
  });
}

void Weapon::BindInventoryCalls() {
  Inventory::eWeaponryCalls& calls = Inventory::WeaponryCalls();
  calls.findPlace.Bind(&FindPlaceNamed);
  calls.firstPlace.Bind(&FirstPlace);
  calls.placeItem.Bind(&PlaceItem);
  calls.onItemMounted.Bind(&OnItemMounted);
  calls.onWeaponRemoved.Bind(&OnWeaponRemoved);
  calls.setLinked.Bind(&SetLinked);
  calls.placeOwner.Bind(&PlaceOwner);
  calls.placeName.Bind(&PlaceName);
}

}  // namespace Actor
