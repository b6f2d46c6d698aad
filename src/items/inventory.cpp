/*
 * Answers box and holder look-ups from the installed function when that one is set, else from the
 * entity's manager; a null entity gets null before either is asked.
 */
#include "items/inventory.h"

#include <utility>

#include "items/manager.h"

namespace Inventory {

namespace {

eLookup& Lookup() {
  static auto* lookup = new eLookup;
  return *lookup;
}

}  // namespace

eBox* GetBox(const eGameEntity* entity) {
  if (!entity) return nullptr;
  if (Lookup().box) return Lookup().box(entity);
  return GetManager(entity).GetBox();
}

eHolder* FindHolder(const eGameEntity* entity, const eTag& name) {
  if (!entity) return nullptr;
  if (Lookup().holder) return Lookup().holder(entity, name);
  return GetManager(entity).FindHolder(name);
}

void SetLookup(eLookup lookup) { Lookup() = std::move(lookup); }

}  // namespace Inventory
