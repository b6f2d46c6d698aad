// The entries the mission commands declare for the weapon orders and for an
// actor's weapons: the orders they hand over ("actor_fire", the weapon
// preparation) and the weaponry that only the actor finds.
#include <cstdint>

#include "actor/actor.h"
#include "actor/weapon_orders.h"
#include "core/random_parameter.h"
#include "core/service.h"
#include "entity/game_entity/target_point.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "mission/commands/services.h"
#include "mission/selection/selector.h"

namespace {

// The commands' target as the weapon's: an actor (with its volume), else
// the point where the target stands.
eTarget TargetOf(const Entity::eTargetPoint& aim) {
  // With no kind set, the target goes back as constructed, holding neither entity nor point.
  eTarget target;
  if (aim.GetKind() == Entity::eTargetPoint::KindNone) return target;
  if (eActor* actor = Actor::FromEntity(aim.GetEntity())) {
    target.SetEntity(actor, aim.GetVolumeName());
  } else {
    // Reached also when the target has an entity that is not an actor: only its position is used
    // then, and the volume name is dropped.
    target.SetPoint(aim.GetPosition());
  }
  return target;
}

// Detach gives up the local reference, so the order outlives this lambda and the receiver of the
// raw pointer takes charge of it. The other order makers below hand over their orders the same
// way.
const Core::tBinding g_newWeaponPrepare(Helper::OrderMakerCalls().newWeaponPrepare,
                                        [](bool on, int32_t mode) -> Order::eOrder* {
                                          return Order::NewWeaponPrepare(on, mode != 0).Detach();
                                        });

// The target is a fixed point, so this fire order does not follow a unit. Any nonzero mode becomes
// the shooter flag, which the order turns into the weapon's forced-fire bit.
const Core::tBinding g_newWeaponFire(Helper::OrderMakerCalls().newWeaponFire,
                                     [](const Vec3& point, int32_t burst, int32_t mode) -> Order::eOrder* {
                                       eTarget target;
                                       target.SetPoint(point);
                                       return Order::eWeaponFire::Create(target, burst, mode != 0).Detach();
                                     });

const Core::tBinding g_newAttackBySelector(
    Helper::OrderMakerCalls().newAttackBySelector,
    [](const Helper::eSelector& enemies, int32_t burst, const eRandomParameter& interval,
       const eRandomParameter& time) -> Order::eOrder* {
      // Cloning reads the selector's properties through its (non-const)
      // property interface; the selector itself is left as it was.
      auto& source = const_cast<Helper::eSelector&>(enemies);
      // Centre and spread go over as separate numbers, in seconds; no random value is drawn here.
      // The order keeps its own copy of the selector, so the caller's may go away afterwards.
      return Order::eAttackBySelector::Create(source, burst, interval.center, interval.spread, time.center,
                                              time.spread)
          .Detach();
    });

const Core::tBinding g_weaponsStopAll(Helper::WeaponControlCalls().stopAll, [](eActor* actor) {
  // An actor that is null or has no weaponry is passed over silently.
  if (Actor::eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr) weaponry->StopAll();
});

const Core::tBinding g_weaponsFindPlace(Helper::WeaponControlCalls().findPlace,
                                        [](eActor* actor, const eTag& name) -> Actor::eWeapon* {
                                          const Actor::eWeaponry* weaponry = actor ? actor->GetWeaponry() : nullptr;
                                          // Each link may be missing: no actor, no weaponry or no
                                          // place of that name all give null, as does a place
                                          // without a weapon.
                                          const Actor::Weapon::ePlace* place =
                                              weaponry ? weaponry->FindPlace(name) : nullptr;
                                          return place ? place->GetWeapon() : nullptr;
                                        });

const Core::tBinding g_weaponsCurrent(Helper::WeaponControlCalls().getCurrentWeapon,
                                      [](eActor* actor) { return Order::CurrentWeaponOf(actor); });

const Core::tBinding g_weaponsFire(Helper::WeaponControlCalls().fire,
                                   [](Actor::eWeapon* weapon, const Entity::eTargetPoint& aim, int32_t burst,
                                      int32_t source) {
                                     // The source comes from the caller and is passed on
                                     // unchanged, unlike in the orders, which use SourceOrder. It
                                     // matters later, since StopBySource picks the fire to stop by
                                     // it.
                                     if (weapon) weapon->Fire(TargetOf(aim), burst, source);
                                   });

const Core::tBinding g_weaponsSetFlag(Helper::WeaponControlCalls().setFlag, [](Actor::eWeapon* weapon, uint32_t bit) {
  // The argument is a bit index, not a mask: 3 sets 0x0008 and 15 sets 0x8000. From 16 on the
  // shifted value would not fit the 16-bit flag word, so such calls are ignored. This entry can
  // only set a bit, not clear it.
  if (weapon && bit < 16) weapon->SetFlag(static_cast<uint16_t>(1u << bit), true);
});

}  // namespace
