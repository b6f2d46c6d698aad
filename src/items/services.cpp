/*
 * Builds the service groups through which the items, weapons, damage effects and inventory
 * operations call into other areas, and hands each out by reference. An accessor makes its group
 * on the first call and returns that same object ever after, so a binding made through it is seen
 * by every later caller. Static objects at the end of each section pass the groups' addresses to
 * the core's report, which also creates them during start-up. The "skin" stuff kind is registered
 * here too, because its maker depends on one of these services.
 */
#include "items/services.h"

#include "entity/game_entity/game_entity.h"
#include "items/stuff.h"

namespace Inventory {

eActorCalls::eActorCalls() : eServiceGroup("Actors, squads and vehicles (for the items)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the items)") {}
eWeaponryCalls::eWeaponryCalls() : eServiceGroup("Weapon places and weaponry (for the inventory)") {}
eOperationCalls::eOperationCalls() : eServiceGroup("Inventory operations (for the inventory manager)") {}
eInterfaceCalls::eInterfaceCalls() : eServiceGroup("In-game interface (for the items)") {}
eGuiCalls::eGuiCalls() : eServiceGroup("GUI toolkit (for the items)") {}

// Never destroyed: an item released late still finds its groups.
eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

eWeaponryCalls& WeaponryCalls() {
  static auto* group = new eWeaponryCalls;
  return *group;
}

// Creation on first call matters here: the operations bind create from a static object of their
// own, and the order of static objects across source files is not fixed. A plain global group
// might not be constructed yet at that moment.
eOperationCalls& OperationCalls() {
  static auto* group = new eOperationCalls;
  return *group;
}

eInterfaceCalls& InterfaceCalls() {
  static auto* group = new eInterfaceCalls;
  return *group;
}

eGuiCalls& GuiCalls() {
  static auto* group = new eGuiCalls;
  return *group;
}

namespace {

// The unqualified names resolve to this namespace's accessors; the weapons and the damage effects
// have their own ActorCalls() with a different group behind it.
const Core::eReportedGroups g_reportedItemGroups{&ActorCalls(),     &HumanCalls(),     &WeaponryCalls(),
                                                 &OperationCalls(), &InterfaceCalls(), &GuiCalls()};

// Asks the service on every call, so a binding made after the registration still takes effect. A
// null answer falls back to a plain stuff. Both branches adopt the reference they already own;
// counting another would keep the stuff alive for good.
tRef<eStuff> MakeSkin() {
  if (eStuff* skin = HumanCalls().createSkin()) return tRef<eStuff>(skin, kAdoptRef);
  return tRef<eStuff>(new eStuff(), kAdoptRef);
}

const Stuff::eKindRegistrar g_skin("skin", &MakeSkin);

}  // namespace

}  // namespace Inventory

namespace Actor::Weapon {

eActorCalls::eActorCalls() : eServiceGroup("Actors, state machines, chassis and game control (for the weapons)") {}

// The default answer of getVelocity, which a null actor may reach: it then yields a default Vec3
// instead of a call through null.
Vec3 eActorCalls::EntityVelocity(const eGameEntity* actor) { return actor ? actor->GetVelocity() : Vec3(); }
eSceneCalls::eSceneCalls() : eServiceGroup("Scene (for the weapon places)") {}
eVolumeCalls::eVolumeCalls() : eServiceGroup("Entity volumes (for the throwing aimer)") {}
eViewListCalls::eViewListCalls() : eServiceGroup("The world's view list (for the sniping aimer)") {}

eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eAmmoCalls::eAmmoCalls() : eServiceGroup("Ammunition (for the shooters)") {}
eShotActorCalls::eShotActorCalls() : eServiceGroup("Actors and danger marks (for the shooters and bullets)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Cover (for the bullets)") {}

eAmmoCalls& AmmoCalls() {
  static auto* group = new eAmmoCalls;
  return *group;
}

eShotActorCalls& ShotActorCalls() {
  static auto* group = new eShotActorCalls;
  return *group;
}

eCoverCalls& CoverCalls() {
  static auto* group = new eCoverCalls;
  return *group;
}

eVolumeCalls& VolumeCalls() {
  static auto* group = new eVolumeCalls;
  return *group;
}

eViewListCalls& ViewListCalls() {
  static auto* group = new eViewListCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedWeaponGroups{&ActorCalls(), &SceneCalls(), &VolumeCalls(), &ViewListCalls()};
const Core::eReportedGroups g_reportedShotGroups{&AmmoCalls(), &ShotActorCalls(), &CoverCalls()};

}  // namespace

}  // namespace Actor::Weapon

namespace Damage {

// The label starts like that of the items' group, so only the part in brackets tells the two
// apart.
eActorCalls::eActorCalls() : eServiceGroup("Actors, squads and vehicles (for the damage effects)") {}
eBulletCalls::eBulletCalls() : eServiceGroup("Bullets (for the damage effects)") {}
ePatherCalls::ePatherCalls() : eServiceGroup("Pathfinding (for the damage effects)") {}

eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

ePatherCalls& PatherCalls() {
  static auto* group = new ePatherCalls;
  return *group;
}

eBulletCalls& BulletCalls() {
  static auto* group = new eBulletCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedDamageGroups{&ActorCalls(), &BulletCalls(), &PatherCalls()};

}  // namespace

}  // namespace Damage

namespace Inventory {

// Its request and cancel are services separate from the weapons' fsmRequest and fsmCancel,
// although they carry the same labels: binding one pair leaves the other unbound.
eOperationOwnerCalls::eOperationOwnerCalls()
    : eServiceGroup("Actors, state machines, chassis and brains (for the inventory operations)") {}

eOperationOwnerCalls& OperationOwnerCalls() {
  static auto* group = new eOperationOwnerCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedOperationGroups{&OperationOwnerCalls()};

}  // namespace

}  // namespace Inventory
