#include "mission/unit_services.h"

namespace Helper {

eVitalityCalls::eVitalityCalls() : eServiceGroup("Actors: vitality (for the mission logic)") {}
eUnitChassisCalls::eUnitChassisCalls() : eServiceGroup("Chassis: driving (for the mission logic)") {}
eBrainCalls::eBrainCalls() : eServiceGroup("Brains: waypoint routes (for the mission logic)") {}
eSensorCalls::eSensorCalls() : eServiceGroup("Sensors: memory (for the mission logic)") {}
eUnitInventoryCalls::eUnitInventoryCalls() : eServiceGroup("Inventory: what units carry (for the mission logic)") {}

// Never destroyed: mission objects released at exit still find the groups.
eVitalityCalls& VitalityCalls() {
  static auto* group = new eVitalityCalls;
  return *group;
}
eUnitChassisCalls& UnitChassisCalls() {
  static auto* group = new eUnitChassisCalls;
  return *group;
}
eBrainCalls& BrainCalls() {
  static auto* group = new eBrainCalls;
  return *group;
}
eSensorCalls& SensorCalls() {
  static auto* group = new eSensorCalls;
  return *group;
}
eUnitInventoryCalls& UnitInventoryCalls() {
  static auto* group = new eUnitInventoryCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedUnitGroups{&VitalityCalls(), &UnitChassisCalls(), &BrainCalls(), &SensorCalls(),
                                                 &UnitInventoryCalls()};
}  // namespace

}  // namespace Helper
