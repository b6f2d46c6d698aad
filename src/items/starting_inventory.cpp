/*
 * Looks up the held entry by index and, after an erasure, adjusts that index so it still names the
 * same element.
 */
#include "items/starting_inventory.h"

namespace Inventory {

const eStartingEntry* eStartingInventory::GetHeld() const {
  if (inHands < 0 || static_cast<size_t>(inHands) >= entries.size()) return nullptr;
  return &entries[static_cast<size_t>(inHands)];
}

void eStartingInventory::Remove(size_t index) {
  if (index >= entries.size()) return;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  const auto removed = static_cast<int32_t>(index);
  if (inHands == removed) {
    inHands = -1;
  } else if (inHands > removed) {
    // With inHands 3, removing entry 1 leaves inHands 2.
    --inHands;
  }
}

}  // namespace Inventory
