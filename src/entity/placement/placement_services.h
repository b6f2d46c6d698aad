// What places, boarding and target points ask of the subsystems above the
// entities: the actors (their visors, sensor, brain, weapon mounts, control
// and player, state word, selection), the actors' state machines and orders,
// their chassis, pathfinding's view of a unit, cover, inventory operations,
// the interaction rules' boarding slots, the scene's identifiers and link
// operation, and the selections of the editor and of game control. Each
// group is named for its owner, which binds it (core/service.h); actors,
// visors and orders travel as opaque pointers.
//
// Unbound: holders have no visors and no weapon mounts, nobody is targeted,
// sensors and brains hear nothing, no soldier is user-controlled and every
// actor has control mode 0, player 0 and state 0; state machines accept
// every request and have no states to force; there are no orders; chassis
// stand still, face along x, turn at once and let soldiers board; no point
// is blocked and units have a radius of 10; there is no cover type; item
// operations are done at once; no interaction handler runs; actor and
// entity identifiers are kept as read and no actor is found; no selection
// exists, and "g_link" puts the first entity into the first free place of
// the second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eEntity;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Actor {
// A visor of an actor's sensor.
class eVisor;
}  // namespace Actor

namespace Order {
// An order a soldier runs when he leaves through a door, or an emit target
// (which doubles as one).
class eOrder;
}  // namespace Order

namespace Entity {

// What stands in for the order reader: the rest of the block is skipped.
Order::eOrder* SkipUnreadOrder(eSDLReader& reader);
// What stands in for the scene's link operation: the entity goes into the
// first free place of the holder.
void LinkIntoFreePlace(eGameEntity* entity, eGameEntity* holder);

struct eCrewCalls : Core::eServiceGroup {
  eCrewCalls();

  // The visor of that name of the holder actor's sensor, or null.
  Core::tService<Actor::eVisor*(eGameEntity* holder, const eTag& name)> findVisor{*this, "Actor::eSensor::FindVisor",
                                                                                  "places look through no visor"};
  // The visor's occupant count changes by the delta.
  Core::tService<void(Actor::eVisor* visor, int32_t delta)> addVisorOccupants{*this, "Actor::eVisor::AddOccupants"};
  // The visor takes the occupant's vision (null: drops it).
  Core::tService<void(Actor::eVisor* visor, eGameEntity* occupant)> setVisorVision{*this, "Actor::eVisor::SetVision"};
  // The visor's count of populated places rises by one.
  Core::tService<void(Actor::eVisor* visor)> addVisorPopulated{*this, "Actor::eVisor::AddPopulated"};
  // The brain's targetable bit (15 of its mode word).
  Core::tService<void(eGameEntity* actor, bool on)> setTargetable{*this, "Actor::eBrain::SetTargetable",
                                                                  "placed soldiers stay targetable"};
  // The sensor's mode (0 normal, 1 switched off), notified when it changes.
  Core::tService<void(eGameEntity* actor, int32_t mode)> setSensorMode{*this, "Actor::eSensor::SetMode",
                                                                       "placed soldiers keep their sensors"};
  // Bit 10 of the flag word of the holder's weapon mount whose crew place
  // names hold the place: 0 or 1, -1 when no mount lists it.
  Core::tService<int32_t(eGameEntity* holder, const eTag& place)> getMountBit{
      *this, "Actor::Weapon::ePlace::GetFlag", "holders have no weapon mounts",
      [](eGameEntity*, const eTag&) { return int32_t{-1}; }};
  Core::tService<void(eGameEntity* holder, const eTag& place, bool on)> setMountBit{*this,
                                                                                    "Actor::Weapon::ePlace::SetFlag"};
  Core::tService<bool(const eGameEntity* actor)> isUserControlled{*this, "eActor::IsUserControlled",
                                                                  "no soldier is user-controlled"};
  // The two control bits of the brain's flags (1: the player drives it).
  Core::tService<int32_t(const eGameEntity* actor)> getControlMode{*this, "Actor::eBrain::GetControl"};
  Core::tService<void(eGameEntity* actor, int32_t mode)> setControlMode{*this, "Actor::eBrain::SetControl"};
  Core::tService<int32_t(const eGameEntity* actor)> getPlayer{*this, "eActor::GetPlayer"};
  Core::tService<void(eGameEntity* actor, int32_t player)> setPlayer{*this, "eActor::SetPlayer"};
  // The brain's notification (1159 arrived at a place, 1991 took over
  // control or player).
  Core::tService<void(eGameEntity* actor, int32_t code)> notifyBrain{*this, "Actor::eBrain::Notify",
                                                                     "brains hear nothing of boarding"};
  // The actor's state word (bit 8 operatable, bit 11 captured by the user).
  Core::tService<uint32_t(const eGameEntity* actor)> getActorState{*this, "eActor::GetState"};
  Core::tService<void(eGameEntity* actor, uint32_t bits, bool on)> setActorState{*this, "eActor::SetState"};
  // Whether the holder may be selected for its player.
  Core::tService<bool(const eGameEntity* holder)> isSelectable{*this, "eActor::IsSelectable"};
  // Brings the soldier's selection state up to date after a reload.
  Core::tService<void(eGameEntity* actor)> refreshSelection{*this, "eActor::RefreshSelection"};
  // The actor's 16-bit identifier.
  Core::tService<uint16_t(const eGameEntity* actor)> getActorId{*this, "eActor::GetId",
                                                                "walkers are saved without their soldier",
                                                                [](const eGameEntity*) { return uint16_t{0xFFFF}; }};
};
eCrewCalls& CrewCalls();

struct eOrderCalls : Core::eServiceGroup {
  eOrderCalls();

  // Puts the soldier's state machine into the named state at once.
  Core::tService<void(eGameEntity* actor, const char* state)> forceState{*this, "Actor::eFsm::ForceState",
                                                                         "soldiers keep their state while boarding"};
  // A request of the owner's order (kind, name, mode, text); whether it was
  // accepted.
  Core::tService<bool(eGameEntity* actor, int32_t kind, const char* name, int32_t mode, const char* text)> request{
      *this, "Actor::eFsm::Request", "every boarding request is accepted",
      [](eGameEntity*, int32_t, const char*, int32_t, const char*) { return true; }};
  Core::tService<void(eGameEntity* actor, const char* text)> endRequest{*this, "Actor::eFsm::EndRequest"};
  Core::tService<void(eGameEntity* actor)> applyState{*this, "Actor::eFsm::ApplyState"};
  // An emit target's point and flags.
  Core::tService<Vec3(const Order::eOrder* target)> getEmitPoint{*this, "Order::eEmitTo::GetPoint"};
  Core::tService<uint32_t(const Order::eOrder* target)> getEmitFlags{*this, "Order::eEmitTo::GetFlags"};
  // An "OnExit" block's order (its type name and block), with one reference
  // for the caller; null when none was made.
  Core::tService<Order::eOrder*(eSDLReader& reader)> readOrder{*this, "Order::Read", "exit orders are not read",
                                                               &SkipUnreadOrder};
  Core::tService<void(const Order::eOrder* order, eSDLWriter& writer)> writeOrder{*this, "Order::Write"};
  Core::tService<void(Order::eOrder* order)> addRef{*this, "eOrder::AddRef"};
  Core::tService<void(Order::eOrder* order)> release{*this, "eOrder::Release"};
  // Binds the order to the soldier at the start of his walk; runs it on him
  // when he leaves through the door.
  Core::tService<void(Order::eOrder* order, eGameEntity* actor)> bindOrder{*this, "eOrder::Bind"};
  Core::tService<void(Order::eOrder* order, eGameEntity* actor)> runOrder{*this, "eOrder::Run",
                                                                          "soldiers run no order on leaving"};
};
eOrderCalls& OrderCalls();

struct eChassisCalls : Core::eServiceGroup {
  eChassisCalls();

  Core::tService<bool(const eGameEntity* actor)> isMoving{*this, "Actor::eChassis::IsMoving"};
  Core::tService<void(eGameEntity* actor)> stop{*this, "Actor::eChassis::Stop"};
  // World units per millisecond.
  Core::tService<float(const eGameEntity* actor)> getSpeed{*this, "Actor::eChassis::GetSpeed"};
  // The horizontal direction and the turn rate (radians per millisecond).
  Core::tService<Vec3(const eGameEntity* actor)> getDirection{*this, "Actor::eChassis::GetDirection",
                                                              [](const eGameEntity*) { return Vec3::UnitX; }};
  Core::tService<void(eGameEntity* actor, const Vec3& direction)> setDirection{*this, "Actor::eChassis::SetDirection"};
  Core::tService<float(const eGameEntity* actor)> getTurnRate{*this, "Actor::eChassis::GetTurnRate",
                                                              [](const eGameEntity*) { return 1e30f; }};
  // The boarding test: false makes walkers jump along the holder's edges.
  Core::tService<bool(const eGameEntity* actor)> canBoard{*this, "Actor::eChassis::CanBoard",
                                                          [](const eGameEntity*) { return true; }};
  // The chassis mode (1: swimming where the ground is shallow water).
  Core::tService<int32_t(const eGameEntity* actor)> getMode{*this, "Actor::eChassis::GetMode"};
};
eChassisCalls& ChassisCalls();

struct eBoardingPathCalls : Core::eServiceGroup {
  eBoardingPathCalls();

  // Whether the point is impassable for the unit.
  Core::tService<bool(const eGameEntity* actor, const Vec3& point)> isBlocked{*this, "Pather::IsBlocked",
                                                                              "no exit door is blocked"};
  // The unit's pathfinding radius.
  Core::tService<float(const eGameEntity* actor)> getRadius{*this, "Pather::eUnit::InitFromActor",
                                                            [](const eGameEntity*) { return 10.0f; }};
};
eBoardingPathCalls& BoardingPathCalls();

struct eCoverCalls : Core::eServiceGroup {
  eCoverCalls();

  // The cover type of the name, 0 when none has it.
  Core::tService<int32_t(const std::string& name)> findCoverType{*this, "Cover::FindType", "no cover type exists"};
  // The actor takes and reserves a spot at the placement with the type.
  Core::tService<void(eGameEntity* actor, const Mat34& placement, int32_t type)> takeCover{
      *this, "Actor::eCover::SetCover", "placed soldiers take no cover"};
  Core::tService<void(eGameEntity* actor)> clearCover{*this, "Actor::eCover::Clear"};
};
eCoverCalls& CoverCalls();

struct eInventoryCalls : Core::eServiceGroup {
  eInventoryCalls();

  // Starts putting away what the actor holds, or giving it back; the
  // operation's id.
  Core::tService<int32_t(eGameEntity* actor)> freeHands{*this, "Inventory::CreateFreeHandsOperation",
                                                        "boarding soldiers keep what they hold"};
  Core::tService<int32_t(eGameEntity* actor)> takeBack{*this, "Inventory::CreateTakeBackOperation"};
  Core::tService<bool(const eGameEntity* entity, int32_t id)> isDone{*this, "Inventory::IsOperationDone",
                                                                     [](const eGameEntity*, int32_t) { return true; }};
};
eInventoryCalls& InventoryCalls();

struct eBoardingRulesCalls : Core::eServiceGroup {
  // The slots of the soldier type's interaction table that boarding runs.
  enum eSlot : int32_t { SlotDoor = 0, SlotArrival = 1 };

  eBoardingRulesCalls();

  // Runs the soldier type's handler of the slot with the other party (or
  // null) and the bone's name as parameter.
  Core::tService<void(eGameEntity* soldier, int32_t slot, eGameEntity* other, const std::string& parameter)> run{
      *this, "Interaction::eInfo::RunBoardingHandler", "boarding raises no interaction"};
};
eBoardingRulesCalls& BoardingRulesCalls();

struct ePlacementSceneCalls : Core::eServiceGroup {
  ePlacementSceneCalls();

  // The actor of the identifier, or null.
  Core::tService<eGameEntity*(uint16_t id)> findActor{*this, "Scene::FindActor", "saved walkers find no soldier"};
  // Identifiers of a loaded game taken to the ones they have now.
  Core::tService<uint16_t(uint16_t id)> remapActorId{*this, "Scene::RemapActorId", [](uint16_t id) { return id; }};
  Core::tService<uint16_t(uint16_t id)> remapEntityId{*this, "Scene::RemapEntityId", [](uint16_t id) { return id; }};
  // Links the first entity into the first free place of the second.
  Core::tService<void(eGameEntity* entity, eGameEntity* holder)> link{*this, "Scene::Link", &LinkIntoFreePlace};
};
ePlacementSceneCalls& PlacementSceneCalls();

struct eSelectionCalls : Core::eServiceGroup {
  eSelectionCalls();

  // The selection of the scene-control mode "entity_manager" (empty when
  // the mode is missing).
  Core::tService<std::vector<eEntity*>()> getEditorSelection{*this, "SceneEditor::eEntityManager::GetSelection",
                                                             "the editor selects nothing"};
  // Whether game control exists; its selection and its active unit.
  Core::tService<bool()> hasGameControl{*this, "eGameControl::Exists"};
  Core::tService<std::vector<eEntity*>()> getGameSelection{*this, "eGameControl::GetSelection"};
  Core::tService<eEntity*()> getActiveUnit{*this, "eGameControl::GetActiveUnit"};
};
eSelectionCalls& SelectionCalls();

}  // namespace Entity
