// The items' calls into the areas above them: the actors and the humans,
// the weapon places, the inventory operations, and the GUI toolkit's
// sprites. Each group is named for its owner, which
// binds it (core/service.h); tests bind doubles.
//
// Unbound: an actor's notifications carry the bits its entity sends and no
// more; the humans' "skin" stuffs read as plain stuffs; an inventory cell of
// the interface is 32 x 32 pixels; weapons and prepared items have no
// cursors. The groups are on the core's stand-in
// report.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "core/service.h"
#include "core/tag.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

class eGameEntity;
class eStuff;

class eSpriteView;
class eTarget;

namespace Actor {
class eWeapon;
}

namespace Entity {
class eVolume;
}

namespace Scene {
class eDamageCause;
}

namespace Actor::Weapon {
class ePlace;
class eShooter;
}

namespace Inventory {

class eItem;
class eLocation;
class eOperation;
class eParams;

struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The delivery bits an entity's notification carries for its receivers
  // once the actor it is adds its own (a death, a revival, a change of side
  // is bit 1 for them too).
  Core::tService<uint32_t(const eGameEntity* entity, uint32_t bits)> deliveryBits{
      *this, "eActor::GetDeliveryBits", "actors add no delivery bits",
      [](const eGameEntity*, uint32_t bits) { return bits; }};
};
eActorCalls& ActorCalls();

struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // A new stuff of the kind "skin" (one reference for the caller), or null.
  Core::tService<eStuff*()> createSkin{*this, "eStuffSkin::eStuffSkin", "skins read as plain stuffs"};
};
eHumanCalls& HumanCalls();

// What the holders ask of the owner's weaponry: its weapon places.
// Unbound: no entity has a weapon place, so weapon holders and a weapon in
// the right hand mount nothing.
struct eWeaponryCalls : Core::eServiceGroup {
  eWeaponryCalls();

  // The place of that name in the owner's weaponry, or null.
  Core::tService<Actor::Weapon::ePlace*(eGameEntity* owner, const std::string& name)> findPlace{
      *this, "Actor::eWeaponry::FindPlace", "entities have no weapon places"};
  // The owner's first weapon place, or null.
  Core::tService<Actor::Weapon::ePlace*(eGameEntity* owner)> firstPlace{*this, "Actor::eWeaponry::GetFirstPlace"};
  // The item the place's weapon holds, or null.
  Core::tService<eItem*(const Actor::Weapon::ePlace* place)> placeItem{*this, "Actor::Weapon::ePlace::GetItem"};
  Core::tService<void(Actor::Weapon::ePlace* place, eItem* item)> onItemMounted{*this,
                                                                                "Actor::Weapon::ePlace::OnItemMounted"};
  Core::tService<void(Actor::Weapon::ePlace* place, eItem* item)> onWeaponRemoved{
      *this, "Actor::Weapon::ePlace::OnWeaponRemoved"};
  // Shows (linked) or hides the place's item on the owner.
  Core::tService<void(Actor::Weapon::ePlace* place, eItem* item, bool linked)> setLinked{
      *this, "Actor::Weapon::ePlace::SetLinked"};
  // The place's owner and name, for the holder of a place.
  Core::tService<eGameEntity*(const Actor::Weapon::ePlace* place)> placeOwner{*this, "Actor::Weapon::ePlace::GetOwner"};
  Core::tService<std::string(const Actor::Weapon::ePlace* place)> placeName{*this, "Actor::Weapon::ePlace::GetName"};
};
eWeaponryCalls& WeaponryCalls();

// The inventory operations ("FreeHands", "TakeToRight", "SwapHands", ...)
// by name. Unbound: no operation exists, so an operation call starts
// nothing and answers -1 (done).
struct eOperationCalls : Core::eServiceGroup {
  eOperationCalls();

  // A new operation of the name for the owner between the locations (the
  // caller owns it), or null for a name no operation has.
  Core::tService<eOperation*(const char* name, eGameEntity* owner, const eLocation& source, const eLocation& target,
                             eParams* params)>
      create{*this, "Inventory::CreateOperation", "inventory operations do nothing"};
};
eOperationCalls& OperationCalls();

struct eInterfaceCalls : Core::eServiceGroup {
  eInterfaceCalls();

  // One cell of the inventory interface in pixels: a variant-0 stuff icon
  // is the stuff's size in cells times this.
  Core::tService<tPoint2<int>()> cellSize{*this, "Interface::GetInventoryCellSize",
                                          "inventory cells are 32 x 32 pixels", [] { return tPoint2<int>(32, 32); }};
};
eInterfaceCalls& InterfaceCalls();

// The cursors of weapons and of items being prepared: the GUI toolkit makes
// them, bound in bindings.cpp.
struct eGuiCalls : Core::eServiceGroup {
  eGuiCalls();

  // A sprite of the interface from its resource name
  // ("/interface/cursor/rifle"), or null.
  Core::tService<tRef<eSprite>(const std::string& name)> createSprite{*this, "GUI::CreateSprite",
                                                                      "weapons and prepared items show no cursors"};
};
eGuiCalls& GuiCalls();

}  // namespace Inventory

namespace Actor::Weapon {

// What the weapons, their places and aimers ask of the actor and of the
// areas that drive it: its parameter modifiers and squad, its state
// machine, its chassis and cover, and game control's aim assist. Unbound:
// bursts keep their rounds, no squad hears a manual fire, every state is
// reached at once (so nothing waits for a Prepare or an Aim state), no
// chassis turns for a weapon, no cover holds a turret and aim assist is off.
struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The actor's modifiers adjust a parameter value of the kind (6: the
  // rounds of a burst).
  Core::tService<float(eGameEntity* actor, int32_t kind, float value)> modifyParameter{
      *this, "eActor::ModifyParameter", "bursts keep their rounds",
      [](eGameEntity*, int32_t, float value) { return value; }};
  // The actor's squad, when it has one, takes the target (manual fire).
  Core::tService<void(eGameEntity* actor, const eTarget& target)> setSquadTarget{
      *this, "Actor::eSquad::SetTarget", "no squad hears a manual fire"};
  // A request of the actor's state machine (kind 1 completes it when the
  // state is reached, 3 only asks); whether the state is reached.
  Core::tService<bool(eGameEntity* actor, int32_t kind, const eTag& state, const char* text)> fsmRequest{
      *this, "Actor::eFsm::Request", "every weapon state is reached at once",
      [](eGameEntity*, int32_t, const eTag&, const char*) { return true; }};
  // Withdraws the requests made with that text.
  Core::tService<void(eGameEntity* actor, const char* text)> fsmCancel{*this, "Actor::eFsm::CancelRequests"};
  // Whether the actor's chassis turns the whole actor (turning mode 1) for
  // that weapon.
  Core::tService<bool(const eGameEntity* actor, const Actor::eWeapon* weapon)> isChassisTurningFor{
      *this, "Actor::eChassis::IsTurningFor", "no chassis turns for a weapon"};
  // The state of the actor's cover component (1 holds a turning place).
  Core::tService<int32_t(const eGameEntity* actor)> getCoverState{*this, "Actor::eCover::GetState",
                                                                  "no cover holds a turret"};
  // Both aim-assist switches of game control are on.
  Core::tService<bool()> isAimAssistOn{*this, "eGameControl::GetAimAssist", "aim assist is off"};
  // The velocity (units per ms) an aimer leads a target actor by. Unbound:
  // the entity's own (its rigid body's while simulated, else its link's).
  Core::tService<Vec3(const eGameEntity* actor)> getVelocity{
      *this, "eActor::GetVelocity", "targets are led by their entity's own velocity", &EntityVelocity};

  // The entity's own velocity: getVelocity's unbound answer.
  static Vec3 EntityVelocity(const eGameEntity* actor);
};
eActorCalls& ActorCalls();

// What the weapon places ask of the scene. Unbound: the scene is never in
// its game mode, so a weapon whose link bone is missing stays on its place.
struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // The scene mode (1 while the mission runs as a game).
  Core::tService<int32_t()> getSceneMode{*this, "Scene::Mode", "a weapon without its link bone stays on its place",
                                         [] { return int32_t{0}; }};
};
eSceneCalls& SceneCalls();

// What the throwing aimer asks of the entities about a volume its throw
// would hit. Unbound: no volume is an obstacle a throw may lob over.
struct eVolumeCalls : Core::eServiceGroup {
  eVolumeCalls();

  // The class of the entity's volume (3: an obstacle a throw may lob over).
  Core::tService<int32_t(const eGameEntity* entity, const Entity::eVolume* volume)> getVolumeClass{
      *this, "eGameEntity::GetVolumeClass", "no throw lobs over an obstacle",
      [](const eGameEntity*, const Entity::eVolume*) { return int32_t{0}; }};
  // The volume's top height above the horizontal point; unbound, the point's
  // own height.
  Core::tService<float(const eGameEntity* entity, const Entity::eVolume* volume, const Vec3& point)> getVolumeTop{
      *this, "Entity::eVolume::GetTopAt", [](const eGameEntity*, const Entity::eVolume*, const Vec3& point) { return point.z; }};
};
eVolumeCalls& VolumeCalls();

// The world's list of free views, where a sniper's scope shows at the point
// it aims at. Unbound: the scope view is kept and moved but never drawn.
struct eViewListCalls : Core::eServiceGroup {
  eViewListCalls();

  // Shows the view at the world position, or moves it there when shown.
  Core::tService<void(eSpriteView* view, const Vec3& position)> show{*this, "eViewList::Add",
                                                                     "a sniper's scope is not drawn"};
  Core::tService<void(eSpriteView* view)> hide{*this, "eViewList::Remove"};
};
eViewListCalls& ViewListCalls();

// The weapon's ammunition, which supplies and consumes the rounds the
// shooters fire. Unbound: every weapon holds one round of its item's
// filling that never runs out, is never busy and never reloads.
struct eAmmoCalls : Core::eServiceGroup {
  eAmmoCalls();

  // Rounds loaded and ready to fire.
  Core::tService<int32_t(const Actor::eWeapon* weapon)> getLoadedCount{
      *this, "Actor::Weapon::eAmmo::GetLoadedCount", "weapons never run out of rounds",
      [](const Actor::eWeapon*) { return int32_t{1}; }};
  // Recovering after a shot or loading.
  Core::tService<bool(const Actor::eWeapon* weapon)> isBusy{*this, "Actor::Weapon::eAmmo::IsBusy"};
  // The stuff of the loaded rounds, or null; unbound, the weapon item's
  // filling.
  Core::tService<const eStuff*(const Actor::eWeapon* weapon)> getLoadedStuff{*this, "Actor::Weapon::eAmmo::GetStuff"};
  Core::tService<void(Actor::eWeapon* weapon)> reload{*this, "Actor::Weapon::eAmmo::Reload"};
  Core::tService<void(Actor::eWeapon* weapon)> consumeRound{*this, "Actor::Weapon::eAmmo::ConsumeRound"};
};
eAmmoCalls& AmmoCalls();

// What the shooters and bullets ask of the actors and of the AI's danger
// marks. Unbound: nobody hears a talk event or a grenade's danger.
struct eShotActorCalls : Core::eServiceGroup {
  eShotActorCalls();

  // The actor's talk event (1 a grenade thrown, 25 a shot missed).
  Core::tService<void(eGameEntity* actor, int32_t event)> raiseTalkEvent{*this, "Actor::RaiseTalkEvent",
                                                                         "actors say nothing about their shots"};
  // The danger of a grenade (the thrown item) at the point, for the AI.
  Core::tService<void(eGameEntity* actor, const Vec3& point, const eStuff* item)> announceDanger{
      *this, "Actor::Danger::Announce", "the AI hears of no grenade"};
};
eShotActorCalls& ShotActorCalls();

// What the bullets ask of the actors' cover (perception): whether the
// target's current cover protects it from shots coming from the point.
// Unbound: no cover shields anyone, every bullet may hit.
struct eCoverCalls : Core::eServiceGroup {
  eCoverCalls();

  Core::tService<bool(const eGameEntity* target, const Vec3& from)> shields{
      *this, "Actor::eCover::Shields", "no cover shields a target from shots"};
};
eCoverCalls& CoverCalls();

}  // namespace Actor::Weapon

namespace Damage {

class eEffectDescCumulative;

// What the damage effects ask of the actors: breaking the component a blast
// broke the armour of. Unbound: components stay as they are (the armour's
// break handler still runs).
struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // Sets the volume's component to broken when it is in its working state.
  Core::tService<void(eGameEntity* actor, Entity::eVolume* volume)> breakComponent{
      *this, "Actor::eComponent::SetBroken", "a blast breaks no actor component"};
  // The share of a fire's heat the entity takes: for a human, 1 less its
  // avoidance of fire, divided by its body armour's protection x 0.15 when
  // that is not 1. Unbound: the whole heat.
  Core::tService<float(const eGameEntity* entity)> fireFactor{
      *this, "eHuman::GetFireFactor", "humans take the whole heat of a fire", [](const eGameEntity*) { return 1.0f; }};
  // Whether the AI drives the actor (an empty weapon of an AI actor still
  // rates as a threat). Unbound: no actor is driven by the AI.
  Core::tService<bool(const eGameEntity* actor)> isAIControlled{*this, "eActor::IsAIControlled",
                                                                "no actor is driven by the AI"};
  // The human's hitpoints (1.0 before) after its "Health" ability changed
  // them. Unbound: no ability changes them.
  Core::tService<float(const eGameEntity* human, float health)> modifyHealth{
      *this, "Human::eAbilities::ModifyParams", "no human ability changes hitpoints",
      [](const eGameEntity*, float health) { return health; }};
};
eActorCalls& ActorCalls();

// What a fire asks of the pather: a dynamic obstacle of the path type
// "fire" (a circle on the ground) in every active path network, and its
// removal. Unbound: paths run through fires.
struct ePatherCalls : Core::eServiceGroup {
  ePatherCalls();

  // The obstacle's id, or -1 when none was made.
  Core::tService<int32_t(const Vec3& centre, float radius)> addFireObstacle{
      *this, "Pather::AddDynamicObstacle", "paths run through fires", [](const Vec3&, float) { return int32_t{-1}; }};
  Core::tService<void(int32_t id)> removeFireObstacle{*this, "Pather::RemoveDynamicObstacle"};
};
ePatherCalls& PatherCalls();

// What the cumulative jet asks of the bullets: a new bullet of the charge
// "cumulative_charge" fired by "cumulative_launcher" from the point along
// the velocity (units per ms), owned by the cause's entity, flagged as a
// jet (flag 11) and limited to the range (units), with the launcher's
// damage set to the description's. Unbound: a jet does no damage.
struct eBulletCalls : Core::eServiceGroup {
  eBulletCalls();

  Core::tService<void(const eEffectDescCumulative& desc, const Vec3& point, const Vec3& velocity,
                      const Scene::eDamageCause& cause)>
      launchJet{*this, "Actor::Bullets::New", "cumulative jets do no damage"};
};
eBulletCalls& BulletCalls();

}  // namespace Damage

namespace Inventory {

// What the inventory operations ask of the owner's state machine, chassis,
// vitality and brain while they move items through its animation states.
// Unbound: no state machine runs, so every request is reached at once and
// the moves happen without animation; nobody swims, is senseless or has a
// brain that takes a heal or put-on order or an item-change lock.
struct eOperationOwnerCalls : Core::eServiceGroup {
  eOperationOwnerCalls();

  // A request of the actor's state machine (kind 0 plain, 1 waits and
  // completes when reached) with the requester's shared text; whether the
  // state is reached.
  Core::tService<bool(eGameEntity* actor, int32_t kind, const eTag& state, int32_t value, const char* text)> request{
      *this, "Actor::eFsm::Request", "every inventory request is reached at once",
      [](eGameEntity*, int32_t, const eTag&, int32_t, const char*) { return true; }};
  // Withdraws every request made with that very text.
  Core::tService<void(eGameEntity* actor, const char* text)> cancel{*this, "Actor::eFsm::CancelRequests"};
  // Whether the current state of the actor's state machine carries the tag.
  Core::tService<bool(const eGameEntity* actor, const eTag& tag)> stateHasTag{
      *this, "Actor::eFsm::GetCurrentState", [](const eGameEntity*, const eTag&) { return false; }};
  // The movement type of the actor's chassis (3: swimming).
  Core::tService<int32_t(const eGameEntity* actor)> movementType{*this, "Actor::eChassis::GetMovementType"};
  // Whether the actor's vitality reports it senseless (flag bit 1).
  Core::tService<bool(const eGameEntity* actor)> isSenseless{*this, "Actor::eVitalityExtender::IsSenseless",
                                                             [](const eGameEntity*) { return false; }};
  // The human brain may not change items before the game time.
  Core::tService<void(eGameEntity* actor, int32_t until)> lockItemChange{*this, "Actor::eHumanBrain::LockItemChange"};
  // Resets the brain (flags 0x485) and gives it a heal order, or a put-on
  // order for the item at the location.
  Core::tService<void(eGameEntity* actor)> orderHeal{*this, "Order::eHeal"};
  Core::tService<void(eGameEntity* actor, const eLocation& item)> orderPutOn{*this, "Order::ePutOn"};
};
eOperationOwnerCalls& OperationOwnerCalls();

}  // namespace Inventory
