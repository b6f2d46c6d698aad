// The mission logic's calls into the parts of a unit that the actors, the
// chassis, the brains, the sensors and the inventory own above it. The
// selections and the condition terms ask through these groups whether a
// unit is dead, whether it can drive, whether it follows waypoints, whom it
// perceives and what it carries. Each group is named for its owner, which
// binds it (core/service.h); actors travel as opaque pointers.
//
// Unbound: nobody is dead, no chassis can drive, no unit follows a route,
// sensors remember nobody and units carry nothing.
//
// Quant step.
#pragma once

#include <cstdint>
#include <vector>

#include "core/service.h"
#include "core/tags.h"

class eActor;
class eGameEntity;

namespace Helper {

class eWaypointIterator;

struct eVitalityCalls : Core::eServiceGroup {
  eVitalityCalls();

  // Whether the actor's vitality reports it dead or dying.
  Core::tService<bool(const eActor* actor)> isDead{*this, "Actor::eVitality::IsDead", "nobody dies"};
};
eVitalityCalls& VitalityCalls();

struct eUnitChassisCalls : Core::eServiceGroup {
  eUnitChassisCalls();

  // The chassis works and every driver place is manned.
  Core::tService<bool(const eActor* actor)> canDrive{*this, "Actor::eChassis::CanDrive", "no unit can drive"};
};
eUnitChassisCalls& UnitChassisCalls();

struct eBrainCalls : Core::eServiceGroup {
  eBrainCalls();

  // The waypoint route the unit's brain follows, or null.
  Core::tService<eWaypointIterator*(eActor* actor)> getRoute{*this, "Actor::eBrain::GetWaypointIterator",
                                                             "no unit follows waypoints"};
};
eBrainCalls& BrainCalls();

// One remembered sighting of a sensor.
struct eSensorEntry {
  eActor* unit = nullptr;  // the unit seen, null when the entry names none
  uint32_t state = 0;      // bit 0 perceived, bit 1 hostile
  uint32_t flags = 0;      // 0x20000: an actor of the scene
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
  Core::tService<std::vector<eSensorEntry>(eActor* actor, int32_t list)> getMemory{*this, "Actor::eSensor::GetMemory",
                                                                                   "sensors remember nobody"};
};
eSensorCalls& SensorCalls();

// A stack of items: the tags of its stuff (the item type) and its amount.
struct eItemStack {
  eTags tags;
  int32_t amount = 0;
  bool hasStuff = false;
};

struct eUnitInventoryCalls : Core::eServiceGroup {
  eUnitInventoryCalls();

  // The stacks in the unit's box, in box order.
  Core::tService<std::vector<eItemStack>(eGameEntity* unit)> getBox{*this, "Inventory::eBox::GetItems",
                                                                    "units carry nothing"};
  // The content of every holder of the unit's inventory that holds
  // something, in holder order.
  Core::tService<std::vector<eItemStack>(eGameEntity* unit)> getHolders{*this, "Inventory::eHolders::GetContents"};
  // The content of the named holder; false when it holds nothing.
  Core::tService<bool(eGameEntity* unit, const char* holder, eItemStack& content)> getHolder{
      *this, "Inventory::eHolder::GetContent"};
  // For an item lying on the ground (its stuff holder holds an item): its
  // filling stuff (hasStuff false without one) and filling amount; false
  // for any other entity.
  Core::tService<bool(eGameEntity* unit, eItemStack& filling)> getFilling{*this, "Inventory::eItem::GetFilling"};
  // A vehicle chassis's fuel stuff and amount (truncated); false for an
  // actor without one.
  Core::tService<bool(eActor* actor, eItemStack& fuel)> getFuel{*this, "Actor::eVehicleChassis::GetFuel"};
};
eUnitInventoryCalls& UnitInventoryCalls();

}  // namespace Helper
