/*
 * Creates the seven service groups through which the mission logic questions units, one shared
 * instance of each behind an accessor. A constructor passes just a title to the base; the entries
 * are member initialisers in the header that register with *this, so they run after the base is
 * built.
 */
#include "mission/unit_services.h"

namespace Helper {

eVitalityCalls::eVitalityCalls() : eServiceGroup("Actors: vitality (for the mission logic)") {}
eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion: chassis (for the mission logic)") {}
eBrainCalls::eBrainCalls() : eServiceGroup("AI: brains and orders (for the mission logic)") {}
eComponentCalls::eComponentCalls() : eServiceGroup("Actors: damageable components (for the mission logic)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Perception: cover (for the mission logic)") {}
eInventoryCalls::eInventoryCalls() : eServiceGroup("Items: inventory boxes (for the mission logic)") {}
eSensorCalls::eSensorCalls() : eServiceGroup("Perception: sensors' memory (for the mission logic)") {}

// Never destroyed: mission objects released at exit still find the groups.
eVitalityCalls& VitalityCalls() {
  // Built on the first call, so a static initialiser in another file may call this before this
  // file's own have run.
  static auto* group = new eVitalityCalls;
  return *group;
}
eChassisCalls& ChassisCalls() {
  static auto* group = new eChassisCalls;
  return *group;
}
eBrainCalls& BrainCalls() {
  static auto* group = new eBrainCalls;
  return *group;
}
eComponentCalls& ComponentCalls() {
  static auto* group = new eComponentCalls;
  return *group;
}
eCoverCalls& CoverCalls() {
  static auto* group = new eCoverCalls;
  return *group;
}
eInventoryCalls& InventoryCalls() {
  static auto* group = new eInventoryCalls;
  return *group;
}
eSensorCalls& SensorCalls() {
  static auto* group = new eSensorCalls;
  return *group;
}

namespace {
// Calling the accessors here builds all seven groups during static initialisation, even if nothing
// else has asked for them. A new group needs an entry in this list too.
const Core::eReportedGroups g_reportedUnitGroups{&VitalityCalls(), &ChassisCalls(),   &BrainCalls(), &ComponentCalls(),
                                                 &CoverCalls(),    &InventoryCalls(), &SensorCalls()};
}  // namespace

}  // namespace Helper
