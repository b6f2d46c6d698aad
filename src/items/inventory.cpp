#include "items/inventory.h"

#include <utility>

#include "core/service.h"

namespace Inventory {

namespace {

eLookup& Lookup() {
  static auto* lookup = new eLookup;
  return *lookup;
}

}  // namespace

eBox* GetBox(const eGameEntity* entity) {
  if (!Lookup().box) {
    Core::NoteStandIn("Items: inventory boxes are not built yet: no entity has one");
    return nullptr;
  }
  return entity ? Lookup().box(entity) : nullptr;
}

eHolder* FindHolder(const eGameEntity* entity, const eTag& name) {
  if (!Lookup().holder) {
    Core::NoteStandIn("Items: inventory holders are not built yet: no entity has one");
    return nullptr;
  }
  return entity ? Lookup().holder(entity, name) : nullptr;
}

void SetLookup(eLookup lookup) { Lookup() = std::move(lookup); }

}  // namespace Inventory
