// An entity's inventory as the items and locations reach it: its main grid
// box and its holders by name, from the entity's inventory manager
// (manager.h), or from look-ups a test installed instead (SetLookup).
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
// Installs the look-ups (empty ones: the managers answer).
void SetLookup(eLookup lookup);

}  // namespace Inventory
