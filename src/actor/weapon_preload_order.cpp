/*
 * Gets a weapon carrying the wanted tags into use and loads it, over several steps. While the
 * current weapon lacks the tags, one attempt is made to fetch or select another; once it has them,
 * one reload is started and its result awaited. Two counters, cleared at phase 0, limit each part
 * to a single attempt.
 */
#include "actor/weapon_preload_order.h"

#include <vector>

#include "actor/actor.h"
#include "actor/take_item_order.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/weapons/ammo.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_weaponPreload(eWeaponPreload::kClassName, &Create<eWeaponPreload>);

bool WeaponCarries(const Actor::eWeapon* weapon, const eTags& tags) {
  const eStuff* stuff = weapon ? weapon->GetStuff() : nullptr;
  return stuff && stuff->GetAllTags().ContainsAll(tags);
}

}  // namespace

tRef<eWeaponPreload> NewWeaponPreload(const eTags& tags) {
  tRef<eWeaponPreload> order(new eWeaponPreload(), kAdoptRef);
  order->tags_ = tags;
  return order;
}

int32_t eWeaponPreload::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase == 0) {
    missingTries_ = 0;
    loadTries_ = 0;
  }
  if (eOrder* child = GetChild()) {
    if (child->Update() == Running) return Running;
    // The child's result is not looked at; what counts is whether the current weapon now carries
    // the tags.
    SetChild({});
  }
  eActor* actor = GetActor();
  Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(actor);
  Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  if (WeaponCarries(weapon, tags_)) {
    if (!weapon->IsAmmoIdle()) return Running;
    Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
    // The second idle pass judges the reload, and one loaded round is enough. With 10 of 30
    // loaded, the first pass reloads and the next idle one is done.
    if (++loadTries_ > 1) return ammo.GetLoadedCount() > 0 ? Done : Failed;
    const int32_t capacity = weapon->GetStuff()->GetFillingCapacity();
    if (capacity == 0 || ammo.GetLoadedCount() >= capacity) return Done;
    (void)ammo.Reload();
    return Running;
  }
  // Not counted while a child runs, so taking the item may last many steps.
  if (++missingTries_ > 1) return Failed;
  if (Inventory::GetRightHand(actor)) {
    SetChild(NewTakeItem(tags_));
    return Running;
  }
  if (weaponry) {
    const std::vector<tRef<Actor::Weapon::ePlace>>& places = weaponry->GetPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
      if (!WeaponCarries(places[i]->GetWeapon(), tags_)) continue;
      weaponry->SetCurrentPlace(static_cast<int32_t>(i));
      break;
    }
  }
  return Running;
}

// The separator must match the one in Save.
void eWeaponPreload::Load(eSDLReader& reader) { tags_.FromString(reader.GetString(), ' '); }

void eWeaponPreload::Save(eSDLWriter& writer) const { writer.WriteString(tags_.ToString(' ')); }

void eWeaponPreload::GetDebugText(std::string& text) const { text += tags_.ToString(' '); }

}  // namespace Order
