#include "entity/land/land_services.h"

namespace Entity {

eTerritoryCalls::eTerritoryCalls() : eServiceGroup("Territory (entities)") {}

// Never destroyed: an extender released late still finds its group.
eTerritoryCalls& TerritoryCalls() {
  static auto* group = new eTerritoryCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedTerritoryGroup{&TerritoryCalls()};
}  // namespace

}  // namespace Entity
