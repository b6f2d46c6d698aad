// A cover spot: the description of one place where a unit takes cover, as
// the cover base hands it out. Orders keep their own copies (a move to cover
// holds the spot it walks to); the cover base keeps the reservations, which
// it finds again by the spot's position. Type 0 is the empty spot that
// stands for "no spot" (a move to cover loaded from a file starts with one
// and searches its spot again).
//
// The cover base fills what it needs beyond these fields when it is built;
// the orders read only what is here.
#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace Cover {

class eSpot {
 public:
  bool IsEmpty() const { return type == 0; }

  // The kind of cover (0 none: the empty spot).
  int32_t type = 0;
  Vec3 position;
  // The 16-bit id of the entity the spot belongs to (a building), 0xFFFF
  // for a spot in the open.
  uint16_t unit = 0xFFFF;
};

}  // namespace Cover
