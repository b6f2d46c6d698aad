// An entity's inventory as the items and locations reach it: its main grid
// box and its holders by name. The inventory manager that reads them from
// entity descriptions is built with the holders and grid boxes; until then
// the look-ups answer from what was installed (SetLookup, tests) and
// otherwise find nothing.
#pragma once

#include <functional>

#include "core/tag.h"

class eGameEntity;

namespace Inventory {

class eBox;
class eHolder;

struct eLookup {
  std::function<eBox*(const eGameEntity* entity)> box;
  std::function<eHolder*(const eGameEntity* entity, const eTag& name)> holder;
};

// The entity's main grid box, or null.
eBox* GetBox(const eGameEntity* entity);
// The entity's holder of that (interned, lower-case) name, or null.
eHolder* FindHolder(const eGameEntity* entity, const eTag& name);
// Installs the look-ups (empty ones find nothing).
void SetLookup(eLookup lookup);

}  // namespace Inventory
