// A cell of an inventory grid box: column x and row y, one signed byte
// each. None (-1, -1) means no particular cell.
#pragma once

#include <cstdint>

namespace Inventory {

struct eCell {
  int8_t x = -1;
  int8_t y = -1;

  static constexpr eCell None() { return {-1, -1}; }
  static constexpr eCell Zero() { return {0, 0}; }
  bool IsNone() const { return x == -1 && y == -1; }
  friend bool operator==(const eCell& a, const eCell& b) { return a.x == b.x && a.y == b.y; }
};

}  // namespace Inventory
