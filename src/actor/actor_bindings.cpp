// The entries the libraries below declare for the actors, their brains and
// their orders: the scene's (identifier, player, flags, weapons, the
// sensor's reset; the frame's attitude, target names and facing; the
// morale processor's brain and flags), the views' (identifier, fade, a
// particle's owner), the entities' (flag word, operatable and active
// states; the crew's control, player, state word, selection and brain
// notice; the saved walker's soldier), the mission logic's order hand-over
// and brain questions, the commands' brain and actor controls, the items'
// delivery bits, difficulty and AI test, the rules' words and the editor's
// marks and players; and the boarders' and mine commands' counted hold on
// an order.
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/target_select.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"
#include "mission/unit_services.h"
#include "order/order.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/draw/draw_services.h"
#include "scene/id_registries.h"
#include "scene/play/play_services.h"
#include "view/services.h"

namespace {

// Both overloads hand back the result of Actor::FromEntity as it is. The entries below that take a
// game entity and need its actor test this for null first, because not every entity is an actor.
eActor* Of(eEntity* entity) { return Actor::FromEntity(entity); }
const eActor* Of(const eEntity* entity) { return Actor::FromEntity(entity); }
// Folds two cases into one null: the entity is no actor, or the actor has no brain. A caller needs
// a single test for both. The brain comes back mutable even from a const entity, so getters and
// setters can share this lookup.
Actor::eBrain* BrainOf(const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor ? actor->GetBrain() : nullptr;
}

// --- The scene ------------------------------------------------------------------------------

const Core::tBinding g_fromEntity(Scene::ActorCalls().fromEntity, [](eEntity* entity) { return Of(entity); });
// The explicit return type makes the lambda convert to the base pointer; without it the lambda
// would return an eActor*. A null actor converts to a null entity. The bindings are
// namespace-scope objects, constructed in the order they appear here, and their lambdas capture
// nothing, so no entry keeps state of its own.
const Core::tBinding g_toEntity(Scene::ActorCalls().toEntity, [](eActor* actor) -> eEntity* { return actor; });
// The scene entries that take an eActor* use it without a test, so the caller must already hold a
// real actor, for instance one obtained through fromEntity.
const Core::tBinding g_getId(Scene::ActorCalls().getId, [](const eActor* actor) { return actor->GetMid(); });
const Core::tBinding g_setId(Scene::ActorCalls().setId, [](eActor* actor, uint16_t id) { actor->SetMid(id); });
// Hands out the whole state word, leaving the caller to mask the bits it needs; isOperatable below
// answers for a single flag.
const Core::tBinding g_getFlags(Scene::ActorCalls().getFlags,
                                [](const eActor* actor) { return actor->GetActorState(); });
const Core::tBinding g_getPlayer(Scene::ActorCalls().getPlayer,
                                 [](const eActor* actor) { return actor->GetPlayer(); });
// The mask player is kept apart from the actor's player, so a caller has to choose which of the
// two getters it means.
const Core::tBinding g_getMaskPlayer(Scene::ActorCalls().getMaskPlayer,
                                     [](const eActor* actor) { return actor->GetMaskPlayer(); });
const Core::tBinding g_isOperatable(Scene::ActorCalls().isOperatable, [](const eActor* actor) {
  return actor->HasActorState(eActor::StateOperatable);
});
// The list is built anew on each call and returned by value, but the pointers in it still belong
// to the weapons, so they should not be kept beyond them.
const Core::tBinding g_weaponStuff(Scene::ActorCalls().weaponStuff, [](const eActor* actor) {
  std::vector<const eStuff*> stuffs;
  // An actor without weaponry gives an empty list.
  if (const Actor::eWeaponry* weaponry = actor->GetWeaponry()) {
    for (const Actor::eWeapon* weapon : weaponry->GetWeapons()) {
      // Empty entries and weapons without stuff are left out, so a position in the result is not a
      // weapon place. Three entries with the second one null give a list of two, with the third
      // weapon at index 1.
      if (weapon && weapon->GetStuff()) stuffs.push_back(weapon->GetStuff());
    }
  }
  return stuffs;
});
// The sensor is known here only as an eResource, so the reset goes through the sensor service. An
// actor without a sensor is left alone.
const Core::tBinding g_resetSensor(Scene::ActorCalls().resetSensor, [](eActor* actor) {
  if (eResource* sensor = actor->GetSensor()) Actor::SensorCalls().reset(sensor);
});

// The attitude asked for is answered with the visibility fade towards the given player, unlike the
// views' fade entry below, which takes no player.
const Core::tBinding g_getAttitude(Scene::ActorDrawCalls().getAttitude, [](const eActor* actor, uint8_t player) {
  return actor->GetVisibilityFadeFor(player);
});
// GetClassText fills a string passed by reference; the local copy is then returned by value, so
// the caller owns the text.
const Core::tBinding g_getTargetClass(Scene::ActorDrawCalls().getTargetClass,
                                      [](const eActor* actor) {
                                        std::string text;
                                        Target::GetClassText(text, *actor);
                                        return text;
                                      });
const Core::tBinding g_getTargetSelector(Scene::ActorDrawCalls().getTargetSelector,
                                         [](const eActor* actor) { return actor->GetTargetSelector().GetText(); });
// The direction comes back through the reference parameter, while the return value is whatever
// GetMovingDirection itself reports.
const Core::tBinding g_getForth(Scene::ActorDrawCalls().getForth, [](const eActor* actor, Vec3& direction) {
  return actor->GetMovingDirection(direction);
});

// A dummy sensor counts as having none. The order of the tests matters: isDummy is asked only
// after the sensor is known to exist.
const Core::tBinding g_hasBrainAndSensor(Scene::MoraleCalls().hasBrainAndSensor, [](const eActor* actor) {
  const eResource* sensor = actor->GetSensor();
  return actor->GetBrain() && sensor && !Actor::SensorCalls().isDummy(sensor);
});
// Without a brain there is no morale to change, and the amount is dropped without notice to the
// caller. The health limit below behaves the same way.
const Core::tBinding g_changeMorale(Scene::MoraleCalls().changeMorale, [](eActor* actor, float amount) {
  if (Actor::eBrain* brain = actor->GetBrain()) brain->ChangeMorale(amount);
});
const Core::tBinding g_limitMorale(Scene::MoraleCalls().limitMoraleByHealth, [](eActor* actor) {
  if (Actor::eBrain* brain = actor->GetBrain()) brain->LimitMoraleByHealth();
});
const Core::tBinding g_hasTaggedFlag(Scene::MoraleCalls().hasTaggedFlag, [](const eActor* actor, const eTag& flag) {
  return actor->HasTaggedFlag(flag);
});

// --- The views ------------------------------------------------------------------------------

const Core::tBinding g_viewId(View::ActorCalls().getId,
                              [](const eActor* actor) { return static_cast<int32_t>(actor->GetMid()); });
// The view holds a const actor, and the cast lets the call go through a non-const one. This is
// valid as long as the actor object itself was not created const.
const Core::tBinding g_viewFade(View::ActorCalls().getVisibilityFade,
                                [](const eActor* actor) { return const_cast<eActor*>(actor)->GetVisibilityFade(); });
// The same lookup as the scene's fromEntity; a null answer tells the view that the entity is no
// actor.
const Core::tBinding g_asActor(View::EntityCalls().asActor, [](eEntity* entity) { return Of(entity); });

// --- The entities ------------------------------------------------------------------------------

const Core::tBinding g_getActorFlags(Entity::ActorCalls().getActorFlags, [](const eGameEntity* entity) {
  // A non-actor reads as 0, which looks the same as an actor with no flag set.
  const eActor* actor = Of(entity);
  return actor ? actor->GetActorState() : 0u;
});
// The fixed true means this entry can only set bits; clearing them takes setActorFlags below with
// on as false.
const Core::tBinding g_addActorFlags(Entity::ActorCalls().addActorFlags, [](eGameEntity* entity, uint32_t bits) {
  if (eActor* actor = Of(entity)) actor->ChangeActorState(bits, true);
});
const Core::tBinding g_setActorFlags(Entity::ActorCalls().setActorFlags,
                                     [](eGameEntity* entity, uint32_t bits, bool on) {
                                       if (eActor* actor = Of(entity)) actor->ChangeActorState(bits, on);
                                     });
// An entity that is no actor counts as operatable, whereas the other yes-or-no entries answer
// false for it. The null test has to come first, since it guards the flag test after it.
const Core::tBinding g_entityOperatable(Entity::ActorCalls().isOperatable, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return !actor || actor->HasActorState(eActor::StateOperatable);
});
// Active here means not hidden. The test reads the entity's own state and needs no actor, so it
// works for any game entity.
const Core::tBinding g_isActive(Entity::ActorCalls().isActive,
                                [](const eGameEntity* entity) { return !entity->HasState(eEntity::StateHidden); });

// The crew setters that go to the brain do nothing for a non-actor or a brainless actor, so
// callers need not check beforehand.
const Core::tBinding g_setTargetable(Entity::CrewCalls().setTargetable, [](eGameEntity* entity, bool on) {
  if (Actor::eBrain* brain = BrainOf(entity)) brain->SetTargetable(on);
});
const Core::tBinding g_isUserControlled(Entity::CrewCalls().isUserControlled, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor && actor->IsUserControlled();
});
// The answer 0 covers a missing actor, a missing brain and a brain whose control is 0; a caller
// that must tell them apart has to ask something else.
const Core::tBinding g_getControlMode(Entity::CrewCalls().getControlMode, [](const eGameEntity* entity) {
  const Actor::eBrain* brain = BrainOf(entity);
  return brain ? brain->GetControl() : 0;
});
const Core::tBinding g_setControlMode(Entity::CrewCalls().setControlMode, [](eGameEntity* entity, int32_t mode) {
  if (Actor::eBrain* brain = BrainOf(entity)) brain->SetControl(mode);
});
// Both branches are made int32_t so that the player number and kNoPlayer come back as one signed
// type. Callers should compare with kNoPlayer before using the result as a player number.
const Core::tBinding g_crewPlayer(Entity::CrewCalls().getPlayer, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor ? static_cast<int32_t>(actor->GetPlayer()) : int32_t{eActor::kNoPlayer};
});
// Goes through ChangePlayerChecked, while the commands', rules' and editor's entries call
// ChangePlayer. The player arrives here as int32_t and can lie outside 0 to 255, which the uint8_t
// of those entries cannot express.
const Core::tBinding g_crewSetPlayer(Entity::CrewCalls().setPlayer, [](eGameEntity* entity, int32_t player) {
  if (eActor* actor = Of(entity)) actor->ChangePlayerChecked(player);
});
const Core::tBinding g_notifyBrain(Entity::CrewCalls().notifyBrain, [](eGameEntity* entity, int32_t code) {
  if (Actor::eBrain* brain = BrainOf(entity)) brain->Notify(code);
});
// Answers exactly as getActorFlags above, but for the crew's service. The two should be changed
// together, and so should setActorState and setActorFlags.
const Core::tBinding g_getActorState(Entity::CrewCalls().getActorState, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor ? actor->GetActorState() : 0u;
});
const Core::tBinding g_setActorState(Entity::CrewCalls().setActorState,
                                     [](eGameEntity* entity, uint32_t bits, bool on) {
                                       if (eActor* actor = Of(entity)) actor->ChangeActorState(bits, on);
                                     });
// The answer is relative to the current player, so it should not be stored as a lasting property
// of the entity.
const Core::tBinding g_isSelectable(Entity::CrewCalls().isSelectable, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor && actor->IsSelectableByCurrentPlayer();
});
const Core::tBinding g_refreshSelection(Entity::CrewCalls().refreshSelection, [](eGameEntity* entity) {
  if (eActor* actor = Of(entity)) {
    actor->NotifySelection();
    actor->UpdateSelectionMarker();
  }
});
// The value 65535 stands for an entity that is no actor, so it is not usable as a real actor's
// identifier with this entry.
const Core::tBinding g_getActorId(Entity::CrewCalls().getActorId, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor ? actor->GetMid() : uint16_t{0xFFFF};
});
// The explicit return type turns the found actor into the eGameEntity* that the placement service
// deals in.
const Core::tBinding g_findActor(Entity::PlacementSceneCalls().findActor,
                                 [](uint16_t id) -> eGameEntity* { return Scene::FindActor(id); });
// Orders are counted: a hold on one is a reference.
const Core::tBinding g_orderAddRef(Entity::OrderCalls().addRef, [](Order::eOrder* order) { order->AddRef(); });
// The counterpart of addRef: each hold taken there must be given back here exactly once, or the
// count no longer matches the holders. Neither entry tests for null, so the order must exist.
const Core::tBinding g_orderRelease(Entity::OrderCalls().release, [](Order::eOrder* order) { order->Release(); });

// --- The mission logic ----------------------------------------------------------------------

const Core::tBinding g_addOrder(Helper::ActorOrderCalls().addOrder,
                                [](eActor* actor, Order::eOrder* order, uint32_t flags) {
                                  (void)actor->AddOrder(tRef<Order::eOrder>(order), Order::eOrderFlags(flags));
                                });
// Gives the same answer as the crew's getControlMode, including the 0 for a missing brain.
const Core::tBinding g_brainControl(Helper::BrainCalls().getControlMode, [](const eGameEntity* entity) {
  const Actor::eBrain* brain = BrainOf(entity);
  return brain ? brain->GetControl() : 0;
});
const Core::tBinding g_isRunningOrder(Helper::BrainCalls().isRunningOrder,
                                      [](const eGameEntity* entity, const std::string& name) {
                                        // The const is cast away for the query call. Casting a
                                        // null pointer leaves it null, so the test in the return
                                        // line still holds.
                                        eActor* actor = const_cast<eActor*>(Of(entity));
                                        // The query is built from the caller's string, which stays
                                        // alive for the whole call, so the character pointer
                                        // remains valid while the query runs.
                                        Order::eOrderQuery query = Order::eOrderQuery::ClassRuns(name.c_str());
                                        return actor && actor->QueryActiveOrder(query);
                                      });
const Core::tBinding g_getRoute(Helper::BrainCalls().getRoute,
                                [](const eGameEntity* entity) -> Helper::eWaypointIterator* {
                                  Actor::eBrain* brain = BrainOf(entity);
                                  // This is the address of the iterator inside the brain's own
                                  // route, not a copy. Moving it moves the brain's route, the
                                  // caller must not delete it, and it is valid only while the
                                  // brain lives. Without a brain the answer is null.
                                  return brain ? &brain->GetRoute().iterator : nullptr;
                                });

// --- The commands ------------------------------------------------------------------------------

Actor::eBrain* BrainOfActor(const eActor* actor) { return actor ? actor->GetBrain() : nullptr; }

// The command entries for the brain go through BrainOfActor, which accepts a null actor. A null or
// brainless actor therefore turns the setters into no-ops and makes getMode answer 0.
const Core::tBinding g_reset(Helper::BrainControlCalls().reset, [](eActor* actor, uint32_t flags) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->Reset(flags);
});
const Core::tBinding g_endSubState(Helper::BrainControlCalls().endSubState, [](eActor* actor) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->EndSubState();
});
const Core::tBinding g_setWaypoint(Helper::BrainControlCalls().setWaypoint,
                                   [](eActor* actor, const Helper::eRemapableId& waypoint, bool skipMove) {
                                     if (Actor::eBrain* brain = BrainOfActor(actor)) brain->SetWaypoint(waypoint, skipMove);
                                   });
const Core::tBinding g_setMoveMode(Helper::BrainControlCalls().setMoveMode, [](eActor* actor, int32_t mode) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->SetMoveMode(mode);
});
const Core::tBinding g_getMode(Helper::BrainControlCalls().getMode, [](const eActor* actor) {
  const Actor::eBrain* brain = BrainOfActor(actor);
  return brain ? brain->GetModes() : 0u;
});
const Core::tBinding g_setMode(Helper::BrainControlCalls().setMode, [](eActor* actor, uint32_t mode) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->SetModes(mode);
});
// What the commands call the explicit speed is stored as the brain's idle speed.
const Core::tBinding g_setExplicitSpeed(Helper::BrainControlCalls().setExplicitSpeed, [](eActor* actor, float speed) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->SetIdleSpeed(speed);
});
// What the commands call the move radius is the radius of the brain's zone, whose centre the actor
// resets when it is moved in the editor.
const Core::tBinding g_setMoveRadius(Helper::BrainControlCalls().setMoveRadius, [](eActor* actor, float radius) {
  if (Actor::eBrain* brain = BrainOfActor(actor)) brain->SetZoneRadius(radius);
});
const Core::tBinding g_setMoveControl(Helper::BrainControlCalls().setMoveControl,
                                      [](eActor* actor, int32_t mode, uint8_t enableOn) {
                                        Actor::eBrain* brain = BrainOfActor(actor);
                                        if (!brain) return;
                                        Actor::eMoveControl control;
                                        // The integer is cast to the enumeration without a range
                                        // test, so the caller must pass the value of a real
                                        // eMoveControlMode.
                                        control.mode = static_cast<Actor::eMoveControlMode>(mode);
                                        control.enableOn = enableOn;
                                        // The control is handed over whole, so its mode and its
                                        // enableOn byte reach the brain together in one call.
                                        brain->SetMoveControl(control);
                                      });

// From here on the actor control entries use the actor directly, so a null actor is not accepted
// as it is by the brain entries above.
const Core::tBinding g_setTaggedFlag(Helper::ActorControlCalls().setTaggedFlag,
                                     [](eActor* actor, const char* flag, bool on) {
                                       // The tag is a temporary made from the text and lives until
                                       // the call returns.
                                       actor->SetTaggedFlag(eTag(flag), on);
                                     });
const Core::tBinding g_getAbles(Helper::ActorControlCalls().getAbles,
                                [](const eActor* actor) { return actor->GetAbles(); });
// Hands over a complete set of abilities; to change a single one by its index, the rules'
// setAbility below is the entry to use.
const Core::tBinding g_setAbles(Helper::ActorControlCalls().setAbles,
                                [](eActor* actor, const Actor::eAbles& ables) { actor->SetAbles(ables); });
// The select flag is applied last, on the actor as the refresh has left it.
const Core::tBinding g_refresh(Helper::ActorControlCalls().refresh, [](eActor* actor) {
  actor->Refresh();
  actor->ApplySelectFlag();
});
const Core::tBinding g_changePlayer(Helper::ActorControlCalls().changePlayer,
                                    [](eActor* actor, uint8_t player) { actor->ChangePlayer(player); });
const Core::tBinding g_setMaskPlayer(Helper::ActorControlCalls().setMaskPlayer,
                                     [](eActor* actor, uint8_t player) { actor->SetMaskPlayer(player); });

// --- The items ---------------------------------------------------------------------------------

const Core::tBinding g_deliveryBits(Inventory::ActorCalls().deliveryBits,
                                    [](const eGameEntity* entity, uint32_t bits) {
                                      const eActor* actor = Of(entity);
                                      // A non-actor gets the caller's bits back unchanged: 5 in
                                      // gives 5 out. For an actor the returned word replaces the
                                      // one passed in.
                                      return actor ? actor->GetDeliveryBits(bits) : bits;
                                    });
// The value is the lambda's own copy, so the caller sees a change only by taking the returned
// number. For a non-actor 2.5 in gives 2.5 out.
const Core::tBinding g_modifyParameter(Actor::Weapon::ActorCalls().modifyParameter,
                                       [](eGameEntity* entity, int32_t kind, float value) {
                                         if (const eActor* actor = Of(entity)) actor->ModifyParameter(kind, value);
                                         return value;
                                       });
const Core::tBinding g_damageAi(Damage::ActorCalls().isAIControlled, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor && actor->IsAIControlled();
});

// --- The rules ---------------------------------------------------------------------------------

const Core::tBinding g_onDamaged(Rules::ActorCalls().onDamaged, [](eGameEntity* entity, const Interaction::eInfo& info) {
  // Forwards to eActor::OnDamaged, which tells the sensor and the extenders of the hit. The info
  // is passed by reference and is needed only for the length of the call.
  if (eActor* actor = Of(entity)) actor->OnDamaged(info);
});
// Both this and isPlayerDriven answer false for a non-actor, so a false here does not mean that a
// player drives the entity.
const Core::tBinding g_isAiDriven(Rules::ActorCalls().isAiDriven, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor && actor->IsAIControlled();
});
const Core::tBinding g_isPlayerDriven(Rules::ActorCalls().isPlayerDriven, [](const eGameEntity* entity) {
  const eActor* actor = Of(entity);
  return actor && actor->IsUserControlled();
});
// The index goes to the actor without a range test in this entry, and a non-actor has no abilities
// at all.
const Core::tBinding g_hasAbility(Rules::ActorCalls().hasAbility, [](const eGameEntity* entity, int32_t index) {
  const eActor* actor = Of(entity);
  return actor && actor->GetAbility(index);
});
const Core::tBinding g_setAbility(Rules::ActorWordCalls().setAbility, [](eGameEntity* entity, int32_t index, bool on) {
  if (eActor* actor = Of(entity)) actor->SetAbility(index, on);
});
// The word can only clear the manual control flag; the fixed false leaves no way to set it from
// here.
const Core::tBinding g_resetManualControl(Rules::ActorWordCalls().resetManualControl, [](eGameEntity* entity) {
  if (eActor* actor = Of(entity)) actor->SetActorState(eActor::StateManualControl, false);
});
const Core::tBinding g_setAutoOperatable(Rules::ActorWordCalls().setAutoOperatable, [](eGameEntity* entity, bool on) {
  if (eActor* actor = Of(entity)) {
    actor->SetActorState(eActor::StateAutoOperatable, on);
    // Must follow the flag's change: the operatable state is worked out again with the new value
    // already in place.
    actor->UpdateOperatable();
  }
});
const Core::tBinding g_wordChangePlayer(Rules::ActorWordCalls().changePlayer, [](eGameEntity* entity, uint8_t player) {
  if (eActor* actor = Of(entity)) actor->ChangePlayer(player);
});
// Leads to the same Reset as the commands' entry, but starts from an entity, so a non-actor is
// ignored as well.
const Core::tBinding g_resetBrain(Rules::OrderWordCalls().resetBrain, [](eGameEntity* entity, uint32_t flags) {
  if (Actor::eBrain* brain = BrainOf(entity)) brain->Reset(flags);
});

// --- The editor --------------------------------------------------------------------------------

const Core::tBinding g_hasPlayerBit(SceneEditor::Services::Actors().hasPlayerBit,
                                    [](const eActor* actor, uint8_t player) { return actor->GetPlayer() == player; });
const Core::tBinding g_isMarkedDeleted(SceneEditor::Services::Actors().isMarkedDeleted,
                                       [](const eActor* actor) { return actor->IsMarkedDeleted(); });
// The mark can only be set through this entry, since the argument is fixed to true.
const Core::tBinding g_markDeleted(SceneEditor::Services::Actors().markDeleted,
                                   [](eActor* actor) { actor->MarkDeleted(true); });
const Core::tBinding g_editorChangePlayer(SceneEditor::Services::Actors().changePlayer,
                                          [](eActor* actor, uint8_t player) { actor->ChangePlayer(player); });

}  // namespace
