// Where an inventory item lies, as the GUI carries it while the item is
// dragged, and what the GUI learns about the item there. The inventory sits
// above the GUI: the objects a location names (its owner entity, holder,
// box and item) are the inventory's, opaque here, and only the inventory's
// services (services.h, "Items, inventory, weapons and damage") read them.
// The GUI reads and writes the amount alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/rect.h"

namespace GUI::DragNDrop {

struct eItemLocation {
  enum eKind : int32_t { kNowhere = 0, kEntity = 1, kBoxCell = 2, kHolder = 3, kItem = 4 };

  int32_t kind = kNowhere;
  const void* owner = nullptr;  // the owner entity, when the location has one
  const void* holder = nullptr;
  const void* box = nullptr;
  const void* item = nullptr;
  std::array<uint8_t, 2> cell{};  // column, row in the box
  int32_t amount = 0;             // negative counts as 1
};

// The item at a location.
struct eItemFacts {
  const void* item = nullptr;  // null: none there
  int32_t amount = 0;          // the item's whole amount
  int32_t block = 0;           // its kind's "Block" value: the amount moved as one block
  tPoint2<int> cells;          // its kind's size in inventory cells
  std::string description;     // localised
  // Where it lies: a box and its cell there, or a holder (or neither).
  const void* box = nullptr;
  std::array<uint8_t, 2> cell{};
  const void* holder = nullptr;
};

}  // namespace GUI::DragNDrop
