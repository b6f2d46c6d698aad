// The mission commands' calls into the subsystems above the mission logic
// that the groups of the mission logic do not already offer: the AI's
// brains, the weapons, the humans, perception, game control and the actors'
// talk. One group per owner (core/service.h); each owner binds its entries
// when it is built. Every call is journalled, which is how the tests observe
// what a command asks of a unit and in which order.
//
// What the commands call that the mission logic declares is called there:
// the actors through Scene::ActorCalls(), the units' parts through the
// groups of mission/unit_services.h, squads through Helper::SquadCalls(),
// orders through Helper::ActorOrderCalls(), weapons through
// Helper::WeaponryCalls().
//
// Unbound, no brain is reset, steered or asked (no unit commands a squad),
// no brain, chassis or sensor changes its modes, limits or profile, no actor
// has abilities or changes its player or energy, no weapon stops, no human is revived, no squad is made, changed or moved,
// no actor is operable, no cannon is switched, no order or emit target is
// made (so none is handed over), no cover is found, the sector fog and the
// sensors hear nothing, and the editor's lists of unmasking profiles,
// interface actions and talk phrases are empty.
//
// Quant step (the editor's lists on the same thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/random_parameter.h"
#include "core/service.h"
#include "core/tag.h"
#include "core/tags.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "mission/remapable_id.h"
#include "mission/selection/selector.h"
#include "script/ables.h"

class eActor;
class eBoundingArea;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eSquad;
}
namespace Cover {
// A place to take cover at, owned by the cover base.
class eSpot;
}
namespace Order {
class eOrder;
}
namespace Actor {
// One weapon of an actor's weaponry.
class eWeapon;
}
namespace Entity {
class eTargetPoint;
}
namespace GameControl {
// An interface action (board, repair, ...) the player can give.
class eAction;
}
namespace Inventory {
// One item of an inventory (a box cell's, a holder's).
class eItem;
}
namespace Unmasking {
// A named unmasking profile of perception.
class eProfile;
}

namespace Helper {

// Subsystem 20: the actor's brain and its state.
struct eBrainControlCalls : Core::eServiceGroup {
  eBrainControlCalls();

  // Resets the brain with the flags (0x107: stop the order queue and the
  // state order, delete the held entries, clear the waypoint, tell the
  // current state).
  Core::tService<void(eActor* actor, uint32_t flags)> reset{*this, "Actor::eBrain::Reset",
                                                            "the drop flag \"orders\" drops nothing"};
  // Ends the brain state's sub-state and unlinks it.
  Core::tService<void(eActor* actor)> endSubState{*this, "Actor::eBrainState::EndSubState"};
  // Starts the brain on the route that begins at the waypoint; the flag is
  // the approach (the unit was told how to get there).
  Core::tService<void(eActor* actor, const eRemapableId& waypoint, bool approach)> setWaypoint{
      *this, "Actor::eBrain::SetWaypoint", "no unit is sent along a route"};
  // 0 free, 1 hold the position, 2 hold the zone around the present
  // position.
  Core::tService<void(eActor* actor, int32_t mode)> setMoveMode{*this, "Actor::eBrain::SetMoveMode"};
  // Whether the brain commands its squad.
  Core::tService<bool(const eActor* actor)> isCommander{*this, "Actor::eBrain::IsCommander"};
  // The brain's mode word (bits 0-1 control, 2-5 movement type, 6-9
  // movement mode, 10-11 fire mode, 14 move speed) and its change.
  Core::tService<uint32_t(const eActor* actor)> getMode{*this, "Actor::eBrain::GetMode",
                                                        "brains keep no modes: actor_state changes nothing"};
  Core::tService<void(eActor* actor, uint32_t mode)> setMode{*this, "Actor::eBrain::SetMode"};
  // The explicit speed in world units per millisecond (0: the mode's).
  Core::tService<void(eActor* actor, float speed)> setExplicitSpeed{*this, "Actor::eBrain::SetExplicitSpeed"};
  // The radius, in world units, the brain may move within.
  Core::tService<void(eActor* actor, float radius)> setMoveRadius{*this, "Actor::eBrain::SetMoveRadius"};
  // The AI-movement record (its mode, and the enable_on bits while the
  // mode is "disable"), copied in and re-applied.
  Core::tService<void(eActor* actor, int32_t mode, uint8_t enableOn)> setMoveControl{*this,
                                                                                     "Actor::eBrain::SetMoveControl"};
  // Whether the brain is a human's (Actor::eHumanBrain), which alone has
  // the AI tendencies.
  Core::tService<bool(const eActor* actor)> isHumanBrain{*this, "Actor::eHumanBrain::Is",
                                                         "no brain has AI tendencies"};
  // The human brain's tendencies; each field that is not set stays.
  struct eTendencies {
    int32_t noAdvance = -1;  // -1 unset, 0 false, 1 true
    int32_t noRetreat = -1;
    bool setAdvanceRatio = false;
    float advanceRatio = 0.0f;
    bool setRetreatRatio = false;
    float retreatRatio = 0.0f;
    int32_t followCommander = -1;  // bit 29 of the human brain's flags
  };
  Core::tService<void(eActor* actor, const eTendencies& tendencies)> setTendencies{
      *this, "Actor::eHumanBrain::SetTendencies"};
};
eBrainControlCalls& BrainControlCalls();

// Subsystem 18: the actor's weapons.
struct eWeaponControlCalls : Core::eServiceGroup {
  eWeaponControlCalls();

  // Every weapon of the actor's weaponry stops.
  Core::tService<void(eActor* actor)> stopAll{*this, "Actor::eWeaponry::StopAll", "no weapon stops"};
  // The weapon on the named place, and the current weapon; null for none.
  Core::tService<Actor::eWeapon*(eActor* actor, const eTag& place)> findPlace{*this, "Actor::eWeaponry::FindPlace",
                                                                              "no unit fires a weapon directly"};
  Core::tService<Actor::eWeapon*(eActor* actor)> getCurrentWeapon{*this, "Actor::eWeaponry::GetCurrentWeapon"};
  // Fires at the target with the burst and the mode.
  Core::tService<void(Actor::eWeapon* weapon, const Entity::eTargetPoint& target, int32_t burst, int32_t mode)> fire{
      *this, "Actor::eWeapon::Fire"};
  // A bit of the weapon's flag word (bit 3: fired by the mission).
  Core::tService<void(Actor::eWeapon* weapon, uint32_t bit)> setFlag{*this, "Actor::eWeapon::SetFlag"};
};
eWeaponControlCalls& WeaponControlCalls();

// Subsystem 18: inventories, items and their operations.
struct eInventoryControlCalls : Core::eServiceGroup {
  eInventoryControlCalls();

  // The next item of the entity's box after the given one (null: from the
  // start) whose kind carries every tag, or null
  // (Inventory::eLocation::FindInBox).
  Core::tService<Inventory::eItem*(eGameEntity* entity, const eTags& tags, const Inventory::eItem* after)> findInBox{
      *this, "Inventory::eLocation::FindInBox", "every box is empty: no item is taken, put or removed"};
  // Whether the item lies in the entity's box, and whether it is reserved
  // by an operation.
  Core::tService<bool(const eGameEntity* entity, const Inventory::eItem* item)> isInBox{*this,
                                                                                       "Inventory::eLocation::Has"};
  Core::tService<bool(const Inventory::eItem* item)> isReserved{*this, "Inventory::eItem::IsReserved"};
  // Takes up to the amount of the item's kind out of the entity's box (the
  // items of that kind it goes through, from that one on), destroys what
  // it took and gives the units taken.
  Core::tService<int32_t(eGameEntity* entity, Inventory::eItem* item, int32_t amount)> takeUnits{
      *this, "Inventory::eLocation::TakeUnits"};
  // Whether an item kind carries exactly the tags (Stuff::Get).
  Core::tService<bool(const eTags& tags)> hasKind{*this, "Stuff::Get", "there are no item kinds"};
  // Creates the amount of the kind, filled with the filling kind's amount
  // (empty tags: none), in the entity's box; what the box cannot take is
  // destroyed. The kind's description is loaded first.
  Core::tService<void(eGameEntity* entity, const eTags& kind, int32_t amount, const eTags& filling,
                      int32_t fillingAmount)>
      addToBox{*this, "Inventory::eItem::Create"};
  // An inventory operation call (Inventory::eOperationCall): the operation
  // of the name from the source (the item, else the named holder of the
  // entity, else the entity) to the destination entity's box when there is
  // one, run for the owner. The id to wait for, -1 when none was started.
  struct eCall {
    const char* operation = "";
    eGameEntity* source = nullptr;
    const char* holder = nullptr;
    Inventory::eItem* item = nullptr;
    eGameEntity* destination = nullptr;
    eGameEntity* owner = nullptr;
  };
  Core::tService<int32_t(const eCall& call)> run{*this, "Inventory::eOperationCall"};
  // Whether the entity's inventory still has the operation pending, and
  // its cancel.
  Core::tService<bool(const eGameEntity* entity, int32_t id)> isPending{*this, "Inventory::eInventory::IsPending"};
  Core::tService<void(eGameEntity* entity, int32_t id)> cancel{*this, "Inventory::eInventory::Cancel"};
};
eInventoryControlCalls& InventoryControlCalls();

// Subsystem 17: the interaction rules.
struct eInteractionCalls : Core::eServiceGroup {
  eInteractionCalls();

  // Raises the named interaction event on the entity (a context of the
  // entity alone, no other entity, no tags).
  Core::tService<void(eGameEntity* entity, const eTag& event)> raise{*this, "Interaction::eInfo::Raise",
                                                                     "no interaction event is raised"};
};
eInteractionCalls& InteractionCalls();

// Subsystem 21: the actor's chassis and its manager.
struct eChassisControlCalls : Core::eServiceGroup {
  eChassisControlCalls();

  // The movement mode and type (the values of the brain's words).
  Core::tService<void(eActor* actor, int32_t mode)> setMovementMode{*this, "Actor::eChassis::SetMovementMode"};
  Core::tService<void(eActor* actor, int32_t type)> setMovementType{*this, "Actor::eChassis::SetMovementType"};
  // The maximum speed in world units per millisecond.
  Core::tService<void(eActor* actor, float speed)> setMaxSpeed{*this, "Actor::eChassis::SetMaxSpeed"};
  // The maximum speed of the chassis of the prototype of the actor's
  // description; false when that prototype is no actor.
  Core::tService<bool(const eActor* actor, float& speed)> getPrototypeMaxSpeed{*this,
                                                                               "Actor::eChassis::GetPrototypeMaxSpeed"};
  // The direction word (a set bit 5 forbids forward, bit 6 backward).
  Core::tService<uint32_t(const eActor* actor)> getDirection{*this, "Actor::eChassis::GetDirection"};
  Core::tService<void(eActor* actor, uint32_t direction)> setDirection{*this, "Actor::eChassis::SetDirection"};
  // A vehicle chassis's tank size and the fuel it gains or gives
  // (FuelBag::Add, Take); the fuel itself through
  // Helper::ChassisCalls().getFuel.
  Core::tService<float(const eActor* actor)> getTankSize{*this, "Actor::eChassisVehicle::GetTankSize"};
  Core::tService<void(eActor* actor, float amount)> addFuel{*this, "FuelBag::Add"};
  Core::tService<void(eActor* actor, float amount)> takeFuel{*this, "FuelBag::Take"};
  // The chassis manager (Actor::GetChassisManager): whether it runs, and
  // its start (the run flag set, then started).
  Core::tService<bool(const eActor* actor)> isManagerRunning{*this, "Actor::eChassisManager::IsRunning",
                                                             "no chassis manager runs"};
  Core::tService<void(eActor* actor)> startManager{*this, "Actor::eChassisManager::Start"};
};
eChassisControlCalls& ChassisControlCalls();

// Subsystem 24: the humans.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // Ends the human's senseless state.
  Core::tService<void(eActor* human)> revive{*this, "eHuman::Revive", "no human is revived"};
  // Starts the human's thrown-body simulation for the requester; false when
  // it does not start.
  Core::tService<bool(eActor* human, const char* requester)> startThrow{*this, "eHuman::StartThrow",
                                                                        "no human is thrown"};
  // Launches the started body with the velocity (world units per
  // millisecond); it dies on landing when asked.
  Core::tService<void(eActor* human, const Vec3& velocity, bool die)> aimThrow{*this, "eHuman::AimThrow"};
  // The velocity of an entity (a human's parent), world units per
  // millisecond.
  Core::tService<Vec3(const eGameEntity* entity)> getVelocity{*this, "eGameEntity::GetVelocity"};
};
eHumanCalls& HumanCalls();

// Subsystem 23: perception's unmasking profiles.
struct ePerceptionCalls : Core::eServiceGroup {
  ePerceptionCalls();

  // The names of the unmasking profiles, for the editor's list.
  Core::tService<std::vector<std::string>()> unmaskingProfiles{*this, "Unmasking::GetProfileNames",
                                                               "the editor lists no unmasking profile"};
  // The profile of exactly that name, or null.
  Core::tService<Unmasking::eProfile*(const std::string& name)> findProfile{*this, "Unmasking::FindProfile",
                                                                            "there is no unmasking profile"};
  // The sensor's unmasking profile (null: none).
  Core::tService<void(eActor* actor, Unmasking::eProfile* profile)> setProfile{*this,
                                                                               "Actor::eSensor::SetUnmasking"};
};
ePerceptionCalls& PerceptionCalls();

// Subsystem 26: game control's interface actions.
struct eInterfaceActionCalls : Core::eServiceGroup {
  eInterfaceActionCalls();

  // The names of every loaded interface action, for the editor's list.
  Core::tService<std::vector<std::string>()> actionNames{*this, "GameControl::GetActionNames",
                                                         "the editor lists no interface action"};
  // The loaded action of the name, or null.
  Core::tService<GameControl::eAction*(const eTag& name)> findAction{*this, "GameControl::FindAction",
                                                                     "no interface action exists"};
  // Performs the action for the unit on the target, with the flags.
  Core::tService<void(GameControl::eAction* action, eActor* actor, const Entity::eTargetPoint& target,
                      uint32_t flags)>
      perform{*this, "GameControl::eAction::Perform"};
};
eInterfaceActionCalls& InterfaceActionCalls();

// Subsystem 19: the actors' talk table.
struct eTalkCalls : Core::eServiceGroup {
  eTalkCalls();

  // The phrase names of the unit talk table, for the editor's list.
  Core::tService<std::vector<std::string>()> phraseNames{*this, "Actor::Talk::GetPhraseNames",
                                                         "the editor lists no talk phrase"};
  // The unit's talk extender picks and speaks a phrase of the name.
  Core::tService<void(eActor* actor, const std::string& phrase)> sayPhrase{*this, "Actor::SayPhrase",
                                                                           "no unit says a phrase"};
};
eTalkCalls& TalkCalls();

// Subsystem 27: the talk lines of the in-game interface.
struct eTalkLineCalls : Core::eServiceGroup {
  eTalkLineCalls();

  // Shows the text as the unit's talk line.
  Core::tService<void(eActor* actor, const std::string& text)> addTalk{*this, "GameControl::AddTalk",
                                                                       "no talk line is shown"};
};
eTalkLineCalls& TalkLineCalls();

// Subsystem 28: the user's options.
struct eOptionCalls : Core::eServiceGroup {
  eOptionCalls();

  // Whether the option "game/subtitles" is on.
  Core::tService<bool()> subtitles{*this, "User::Options::Subtitles", "subtitles are off"};
};
eOptionCalls& OptionCalls();

// What an emitted unit is told to do once it is out of its vehicle or
// building: the emit policy the emit orders hold and a saved game keeps
// under its class name. The AI asks it where the unit goes and hands it
// each unit that leaves.
class eEmitPolicy {
 public:
  virtual ~eEmitPolicy() = default;
  virtual const char* GetClassName() const = 0;
  virtual Vec3 GetTargetPoint() const = 0;
  virtual void Apply(eActor* actor) const = 0;
  virtual void Read(eSDLReader& reader) = 0;
  virtual void Write(eSDLWriter& writer) const = 0;
  // The boarder's exit flags for its units (4: the door nearest to the
  // target point), and a unit that starts leaving: the crews' policies
  // choose their own door rule and may act on a unit before it is out.
  virtual uint32_t GetEmitFlags() const { return 4; }
  virtual void OnEmit(eActor* actor) const { (void)actor; }
};
using eEmitPolicyCreator = std::shared_ptr<eEmitPolicy> (*)();

// Subsystem 20: the AI's orders, made for the commands to hand over
// (ActorOrderCalls().addOrder). Each maker gives a new order with one
// reference for the caller, or null.
struct eOrderMakerCalls : Core::eServiceGroup {
  // The kinds of unit an emit order lets out.
  enum eEmitKind : int32_t { EmitPassengers = 1, EmitCrew = 2, EmitAll = 3 };

  eOrderMakerCalls();

  // Lets `count` units of the kind out (every one for a negative count).
  Core::tService<Order::eOrder*(int32_t count, int32_t kind, std::shared_ptr<eEmitPolicy> policy)> newEmit{
      *this, "Order::eEmit::Create", "no unit is emitted"};
  // Lets exactly those units (their 16-bit actor ids) out.
  Core::tService<Order::eOrder*(const std::vector<uint16_t>& units, std::shared_ptr<eEmitPolicy> policy)>
      newEmitForUnits{*this, "Order::eEmit::CreateForUnits"};
  // The emit target a building's boarder takes for a unit it lets out.
  Core::tService<Order::eOrder*(std::shared_ptr<eEmitPolicy> policy)> newEmitTarget{
      *this, "Order::eEmitTarget::Create", "units leave buildings towards no target"};
  Core::tService<Order::eOrder*(Cover::eSpot* spot)> newMoveToCover{*this, "Order::eMoveToCover::Create",
                                                                    "no unit moves to cover"};
  // Idles for the seconds (the order keeps milliseconds).
  Core::tService<Order::eOrder*(float seconds)> newWait{*this, "Order::eWait::Create", "no unit waits"};
  // Readies the weapon (on) or puts it away; the second argument is the
  // order's mode.
  Core::tService<Order::eOrder*(bool on, int32_t mode)> newWeaponPrepare{*this, "Order::NewWeaponPrepare",
                                                                          "no weapon is prepared"};
  // Plays the animation collage (Order::ePlayAnimations).
  struct ePlayRecord {
    std::string collage;
    float speed = 1.0f;
    float totalTime = -1.0f;
    eRandomParameter cicledelay;
    eRandomParameter delay;
    int32_t flags = 0;  // 0x100 loop, 0x8000 random
  };
  Core::tService<Order::eOrder*(const ePlayRecord& play)> newPlayAnimations{*this, "Order::ePlayAnimations",
                                                                            "no unit plays an animation"};
  // Fires at the point with the burst and the mode.
  Core::tService<Order::eOrder*(const Vec3& point, int32_t burst, int32_t mode)> newWeaponFire{
      *this, "Order::eWeaponFire::Create", "no unit fires by order"};
  // Attacks what the selector (a copy) picks, with the burst and the
  // timing in seconds.
  Core::tService<Order::eOrder*(const eSelector& enemies, int32_t burst, const eRandomParameter& interval,
                                const eRandomParameter& time)>
      newAttackBySelector{*this, "Order::eAttackBySelector"};
  // An air strike of the runs.
  struct eAirAttackRecord {
    const eSelector* enemies = nullptr;
    int32_t count = 0;
    bool moveFromBack = false;
    bool forcePlacement = false;
    bool randomWeapon = true;
    eRemapableId waypoint;
  };
  Core::tService<Order::eOrder*(const eAirAttackRecord& attack)> newAirAttack{*this, "Order::eAirAttack",
                                                                              "no air strike flies"};
  // Lays a minefield of the player in the zone and raises the event.
  Core::tService<Order::eOrder*(uint8_t player, const eRemapableId& zone, const eRemapableId& event)> newMineZone{
      *this, "Order::NewMineZone", "no minefield is laid"};
  // Moves up to the entity and binds to it; picks the item lying there up.
  Core::tService<Order::eOrder*(eGameEntity* target)> newBindTight{*this, "Order::eBindTight",
                                                                   "no unit walks up to an entity"};
  Core::tService<Order::eOrder*(eGameEntity* target)> newCollect{*this, "Order::eCollect"};
  // Boards the vehicle, at the place of that name when one is given.
  Core::tService<Order::eOrder*(eGameEntity* vehicle, const eTag& place)> newBoard{*this, "Order::eBoard::Create",
                                                                                   "no unit boards"};
  // Switches the unit's cannon extender to the state.
  Core::tService<Order::eOrder*(int32_t state)> newCannonState{*this, "Order::eCannonState::Create",
                                                                "no cannon is switched"};
  // Enters an emit policy in the registry from which a loaded order makes
  // its policy again by name.
  Core::tService<void(const char* name, eEmitPolicyCreator creator)> registerEmitPolicy{
      *this, "Order::RegisterEmitPolicy", "a saved emit order loses its policy"};
};
eOrderMakerCalls& OrderMakerCalls();

// Subsystem 19: the squads as the commands form, steer and dissolve them.
struct eSquadControlCalls : Core::eServiceGroup {
  eSquadControlCalls();

  // A new empty squad, registered in the scene; null when none is made.
  Core::tService<Actor::eSquad*()> create{*this, "Actor::eSquad::eSquad", "no squad is formed"};
  Core::tService<void(Actor::eSquad* squad, const eTag& name)> setName{*this, "Actor::eSquad::SetName"};
  // Not when the actor is a member already or excluded from squads.
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> addMember{*this, "Actor::eSquad::AddMember"};
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> removeMember{*this, "Actor::eSquad::RemoveMember"};
  // Last member first.
  Core::tService<void(Actor::eSquad* squad)> removeAllMembers{*this, "Actor::eSquad::RemoveAllMembers"};
  // The actor (a member then) or none.
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> setCommander{*this, "Actor::eSquad::SetCommander"};
  Core::tService<void(Actor::eSquad* squad)> stop{*this, "Actor::eSquad::Stop"};
  // Stops, starts the route follower at the waypoint and moves.
  Core::tService<void(Actor::eSquad* squad, const eRemapableId& waypoint)> followWaypoint{
      *this, "Actor::eSquad::FollowWaypoint"};
  // Stops, keeps the point and tells each member's brain to spread around
  // it.
  Core::tService<void(Actor::eSquad* squad, const Vec2& point)> spreadAround{*this, "Actor::eSquad::SpreadAround"};
  // The movement type and mode of every member's brain and chassis, each
  // unless -1.
  Core::tService<void(Actor::eSquad* squad, int32_t type, int32_t mode)> setMovement{*this,
                                                                                     "Actor::eSquad::SetMovement"};
  // No name, stopped, no members (last first).
  Core::tService<void(Actor::eSquad* squad)> disband{*this, "Actor::eSquad::Disband"};
  // The first squad of the scene whose first member belongs to the player,
  // is operable and may be selected (tagged flag "select"); null when none.
  Core::tService<Actor::eSquad*(uint8_t player)> findSelectableSquad{*this, "Actor::FindSelectableSquad"};
};
eSquadControlCalls& SquadControlCalls();

// Subsystem 19: what the commands ask of an actor beyond the scene's calls.
struct eActorControlCalls : Core::eServiceGroup {
  eActorControlCalls();

  // An existing, active, living actor that is neither linked nor inactive.
  Core::tService<bool(const eActor* actor)> isOperable{*this, "Actor::IsOperable", "no actor is operable"};
  // One of the actor's tagged flags by name ("select": the player may
  // select it).
  Core::tService<void(eActor* actor, const char* flag, bool on)> setTaggedFlag{*this, "eActor::SetTaggedFlag"};
  // The state of the entity's cannon extender (0 fire, 1 move, 2 trailing),
  // -1 without one; and its change.
  Core::tService<int32_t(const eGameEntity* entity)> getCannonState{
      *this, "Entity::eCannonExtender::GetState", "no unit has a cannon", [](const eGameEntity*) { return -1; }};
  Core::tService<void(eGameEntity* entity, int32_t state)> setCannonState{*this, "Entity::eCannonExtender::SetState"};
  // Sets the named damageable component's state (0 work, 1 broken, 2
  // destroyed).
  Core::tService<void(eActor* actor, const eTag& component, int32_t state)> setComponentState{
      *this, "Actor::eComponentGeneric::SetState", "no component changes its state"};
  // The actor's ability flags, their change, and their re-evaluation.
  Core::tService<Actor::eAbles(const eActor* actor)> getAbles{*this, "eActor::GetAbles", "actors have no abilities"};
  Core::tService<void(eActor* actor, const Actor::eAbles& ables)> setAbles{*this, "eActor::SetAbles"};
  Core::tService<void(eActor* actor)> refresh{*this, "eActor::Refresh"};
  // Gives the actor to the player (owner and shown owner; nothing when it
  // already belongs to it), or sets only the player it shows itself as.
  Core::tService<void(eActor* actor, uint8_t player)> changePlayer{*this, "eActor::ChangePlayer",
                                                                   "no unit changes its player"};
  Core::tService<void(eActor* actor, uint8_t player)> setMaskPlayer{*this, "eActor::SetMaskPlayer"};
  // The vitality's energy, 0 to 100 (health through
  // Helper::VitalityLimitCalls()).
  Core::tService<void(eGameEntity* actor, float energy)> setEnergy{*this, "Actor::eVitality::SetEnergy"};
};
eActorControlCalls& ActorControlCalls();

// Subsystem 23: cover, the sector fog and the sensors' points of interest.
struct eCoverControlCalls : Core::eServiceGroup {
  eCoverControlCalls();

  // The spot of the cover base's cover of that name for the unit (a cover
  // inside a building gives that building's matching spot); null when the
  // cover does not exist or gives the unit no spot.
  Core::tService<Cover::eSpot*(eActor* actor, const eTag& cover)> findSpot{*this, "Cover::eBase::GetSpot",
                                                                           "there is no cover"};
  // Whether a unit stands on the spot.
  Core::tService<bool(const Cover::eSpot* spot)> isSpotOccupied{*this, "Cover::eSpot::IsOccupied"};
  // The first spot a cover search around the point finds for the unit (a
  // human), or null.
  Core::tService<Cover::eSpot*(eActor* actor, const Vec2& point, float radius)> search{*this, "Cover::eRequest"};
};
eCoverControlCalls& CoverControlCalls();

struct eVisibilityCalls : Core::eServiceGroup {
  eVisibilityCalls();

  // Open: the zone's area becomes free of the sector fog, unless it is
  // already; closed: the zone's area is removed when it is there.
  Core::tService<void(const eBoundingArea& area, const eRemapableId& zone, bool open)> setZoneOpen{
      *this, "Visibility::eFogManager::SetZoneOpen", "zones never open the sector fog"};
  // The unit's sensor records a point of interest (the oldest one reused
  // when it holds its most).
  Core::tService<void(eActor* actor, const Vec3& point, float radius, int32_t flag)> addNoise{
      *this, "Actor::eSensor::AddNoise", "sensors reconnoitre nothing"};
};
eVisibilityCalls& VisibilityCalls();

}  // namespace Helper
