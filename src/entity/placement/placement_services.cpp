#include "entity/placement/placement_services.h"

#include "io/sdl_reader.h"

namespace Entity {

// The fallback of the readOrder service: it moves the reader past the block and returns null,
// which that service defines as no order made.
Order::eOrder* SkipUnreadOrder(eSDLReader& reader) {
  (void)reader.SkipBlock(true);
  return nullptr;
}

eCrewCalls::eCrewCalls() : eServiceGroup("Actors (places and boarding)") {}

eOrderCalls::eOrderCalls() : eServiceGroup("AI orders (boarding)") {}

eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion (boarding)") {}

eBoardingPathCalls::eBoardingPathCalls() : eServiceGroup("Pathfinding (boarding)") {}

eCoverCalls::eCoverCalls() : eServiceGroup("Perception (places)") {}

eInventoryCalls::eInventoryCalls() : eServiceGroup("Items (boarding)") {}

eBoardingRulesCalls::eBoardingRulesCalls() : eServiceGroup("Interaction rules (boarding)") {}

ePlacementSceneCalls::ePlacementSceneCalls() : eServiceGroup("Scene (places)") {}

eSelectionCalls::eSelectionCalls() : eServiceGroup("Editor and game control (places)") {}

// Never destroyed: an entity released late still finds its groups.
eCrewCalls& CrewCalls() {
  static auto* group = new eCrewCalls;
  return *group;
}

eOrderCalls& OrderCalls() {
  static auto* group = new eOrderCalls;
  return *group;
}

eChassisCalls& ChassisCalls() {
  static auto* group = new eChassisCalls;
  return *group;
}

eBoardingPathCalls& BoardingPathCalls() {
  static auto* group = new eBoardingPathCalls;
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

eBoardingRulesCalls& BoardingRulesCalls() {
  static auto* group = new eBoardingRulesCalls;
  return *group;
}

ePlacementSceneCalls& PlacementSceneCalls() {
  static auto* group = new ePlacementSceneCalls;
  return *group;
}

eSelectionCalls& SelectionCalls() {
  static auto* group = new eSelectionCalls;
  return *group;
}

namespace {
// Start-up code of another unit may run before this line and still gets its group, because the
// accessors build on demand and do not read this table.
const Core::eReportedGroups g_reportedPlacementGroups{&CrewCalls(),          &OrderCalls(),          &ChassisCalls(),
                                                      &BoardingPathCalls(),  &CoverCalls(),          &InventoryCalls(),
                                                      &BoardingRulesCalls(), &PlacementSceneCalls(), &SelectionCalls()};
}  // namespace

}  // namespace Entity
