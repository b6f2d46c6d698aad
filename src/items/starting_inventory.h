// A unit's starting inventory as a human breed describes it: the items a
// unit of the breed starts with (each by its stuff's tags, a random amount
// and what fills it) and which of them it holds in its hands. The breed
// editor's inventory dialog edits it in place; the human set-up reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/random_parameter.h"
#include "core/tags.h"

namespace Inventory {

struct eStartingEntry {
  eTags fillingTags;           // the stuff that fills the item; empty for none
  int32_t fillingAmount = -1;  // filling units; -1: the item has no filling
  eTags stuffTags;             // the item's stuff
  eRandomParameter amount{1.0f, 0.0f};
};

struct eStartingInventory {
  std::vector<eStartingEntry> entries;
  int32_t inHands = -1;  // the entry held in the hands; -1 for none

  // The entry in the hands, or null: an index outside the list is none.
  const eStartingEntry* GetHeld() const;
  // Erases the entry (the later ones move up) and keeps the hands on the
  // entry they held: none when the held entry goes, one less when an
  // earlier one goes. An index outside the list erases nothing.
  void Remove(size_t index);
};

}  // namespace Inventory
