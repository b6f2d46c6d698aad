// The mission logic's calls into the units, whose subsystems lie above it:
// an actor's vitality, chassis, brain, damageable components, cover and
// inventory box. Selection filters, condition terms and the standard
// selection engine read them; the owners bind the entries
// (core/service.h). Unbound, nothing is dead, no chassis drives or is
// broken, no brain is user-controlled, in a squad or running an order, no
// actor has components or cover, and every box is empty.
//
// Every entry takes the unit as its game entity.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "core/tags.h"

class eActor;
class eGameEntity;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypointIterator;

struct eVitalityCalls : Core::eServiceGroup {
  eVitalityCalls();

  // Whether the actor's vitality reports it dead or dying (false without
  // one).
  Core::tService<bool(const eGameEntity* actor)> isDeadOrDying{*this, "Actor::eVitality::IsDeadOrDying",
                                                               "no unit is dead"};
};
eVitalityCalls& VitalityCalls();

struct eChassisCalls : Core::eServiceGroup {
  eChassisCalls();

  // The chassis works and every driver place is manned.
  Core::tService<bool(const eGameEntity* actor)> canDrive{*this, "Actor::eChassis::CanDrive"};
  // The chassis is marked broken.
  Core::tService<bool(const eGameEntity* actor)> isBroken{*this, "Actor::eChassis::IsBroken"};
  // Its movement type: 0 normal, 1 crawl, 2 squat, 3 swim, -1 none.
  Core::tService<int32_t(const eGameEntity* actor)> getMovementType{*this, "Actor::eChassis::GetMovementType",
                                                                    "units have no movement type",
                                                                    [](const eGameEntity*) { return int32_t{-1}; }};
  // A vehicle chassis's fuel: true, the fuel stuff's tags and the amount
  // truncated; false for any other chassis.
  Core::tService<bool(const eGameEntity* actor, eTags& fuelTags, int32_t& amount)> getFuel{
      *this, "Actor::eVehicleChassis::GetFuel", "no unit has fuel"};
};
eChassisCalls& ChassisCalls();

struct eBrainCalls : Core::eServiceGroup {
  eBrainCalls();

  // The brain's control mode (1: under user control).
  Core::tService<int32_t(const eGameEntity* actor)> getControlMode{*this, "Actor::eBrain::GetControl",
                                                                   "no unit is under user control"};
  // The squad the brain belongs to, or null.
  Core::tService<Actor::eSquad*(const eGameEntity* actor)> getSquad{*this, "Actor::eBrain::GetSquad",
                                                                    "no unit is in a squad"};
  // The squad's commander, or null.
  Core::tService<eActor*(const Actor::eSquad* squad)> getCommander{*this, "Actor::eSquad::GetCommander"};
  // Whether the brain has a current order that accepts the event of kind 5
  // with the name (its class name is the name).
  Core::tService<bool(const eGameEntity* actor, const std::string& order)> isRunningOrder{
      *this, "Actor::eBrain::AcceptsOrderEvent", "no unit runs an order"};
  // The waypoint route the brain follows, or null.
  Core::tService<eWaypointIterator*(const eGameEntity* actor)> getRoute{*this, "Actor::eBrain::GetWaypointIterator",
                                                                        "no unit follows waypoints"};
};
eBrainCalls& BrainCalls();

// One damageable component of an actor: 0 intact, 1 broken, 2 destroyed.
struct eComponentState {
  std::string name;
  int32_t state = 0;
};

struct eComponentCalls : Core::eServiceGroup {
  eComponentCalls();

  Core::tService<std::vector<eComponentState>(const eGameEntity* actor)> getComponents{
      *this, "eActor::GetComponents", "units have no damageable components"};
};
eComponentCalls& ComponentCalls();

struct eCoverCalls : Core::eServiceGroup {
  eCoverCalls();

  // Whether the actor's cover part holds a cover spot.
  Core::tService<bool(const eGameEntity* actor)> isInCover{*this, "Actor::eCover::HasSpot", "no unit is in cover"};
  // The name of the scene cover the spot belongs to (the nearest matching
  // one); empty when none.
  Core::tService<eTag(const eGameEntity* actor)> getCoverName{*this, "Cover::FindSceneCover"};
  // The names of the scene's covers, for the editor's lists.
  Core::tService<std::vector<eTag>()> coverNames{*this, "Cover::GetSceneCoverNames"};
};
eCoverCalls& CoverCalls();

// One item of an inventory box, as the box walk finds it (cell by cell from
// the first cell): the entity that represents it (or null), its stuff's tags
// and the tags of what fills it (a weapon's ammunition), its filling and
// item amounts, and whether it is mounted in a holder (a hand, a weapon
// place, worn).
struct eBoxItem {
  eGameEntity* entity = nullptr;
  eTags stuffTags;
  eTags fillingTags;
  int32_t filling = 0;
  int32_t amount = 1;
  bool mounted = false;
};

struct eInventoryCalls : Core::eServiceGroup {
  eInventoryCalls();

  // The items of the entity's main box, in walk order (an entity without
  // inventory has the shared empty box).
  Core::tService<std::vector<eBoxItem>(const eGameEntity* entity)> getBoxItems{*this, "Inventory::GetBox",
                                                                               "every inventory box is empty"};
  // When the entity is an item lying on the ground (a stuff holder with an
  // item): true, and the item stuff's tags.
  Core::tService<bool(const eGameEntity* entity, eTags& stuffTags)> getGroundItem{
      *this, "Entity::eStuffExtender::GetItem", "no entity is an item on the ground"};
  // The same item with its filling (fillingTags empty without a filling
  // stuff) and amounts.
  Core::tService<bool(const eGameEntity* entity, eBoxItem& item)> getGroundItemState{
      *this, "Entity::eStuffExtender::GetItemState"};
  // The item in each holder of the entity's inventory that holds one, in
  // holder order, and the item in the named holder (false when it holds
  // none).
  Core::tService<std::vector<eBoxItem>(const eGameEntity* entity)> getHolderItems{*this, "Inventory::GetHolders",
                                                                                  "holders hold nothing"};
  Core::tService<bool(const eGameEntity* entity, const char* holder, eBoxItem& item)> getHolderItem{
      *this, "Inventory::FindHolder"};
};
eInventoryCalls& InventoryCalls();

// One remembered sighting of a sensor.
struct eSensorEntry {
  eActor* unit = nullptr;  // the unit seen, null when the entry names none
  uint32_t state = 0;      // bit 0 perceived, bit 1 hostile
  uint32_t flags = 0;      // 0x20000: the entry names a unit of the scene
};

struct eSensorCalls : Core::eServiceGroup {
  // A sensor keeps four memory lists.
  static constexpr int kMemoryLists = 4;
  // The state bits and the flag the sighting terms read.
  static constexpr uint32_t StatePerceived = 0x1;
  static constexpr uint32_t StateEnemy = 0x2;
  static constexpr uint32_t FlagUnit = 0x20000;

  eSensorCalls();

  // The entries of one of the unit's memory lists (0-3), in order.
  Core::tService<std::vector<eSensorEntry>(const eGameEntity* actor, int32_t list)> getMemory{
      *this, "Actor::eSensor::GetMemory", "sensors remember nobody"};
};
eSensorCalls& SensorCalls();

}  // namespace Helper
