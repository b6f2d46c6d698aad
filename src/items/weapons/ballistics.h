// The ballistics table: the named damage-by-distance curves that projectile
// weapons refer to, and the one damping curve of a bullet hit. It is filled
// from "/set/ballistics.set" at every mission start and emptied at mission
// end:
//
//   {ballistics
//     {curve "" {0 1.2} {0.5 0.9} {1 0.7} {2 0}}
//     {curve "rifle" {0 1} {3 0.5}}
//     {damping {0 1} {1 0.5}}}
//
// The default curve (the empty name) is always the first record. Records
// stay put until the table is cleared, so a weapon's parameters keep a
// plain pointer to theirs for the whole mission.
#pragma once

#include <deque>
#include <string>

#include "core/tag.h"
#include "items/weapons/curve.h"

class eSDLReader;

namespace Actor::Weapon {

struct eDamageCurve {
  eTag name;  // lower-cased; the empty name is the default curve
  eCurve curve;
};

class eBallistics {
 public:
  // Destroys every named curve and empties the damping curve.
  static void Clear();
  // The blocks of a "ballistics" file, the reader standing inside its outer
  // block: "curve" and "damping"; any other word is "unexpected token".
  static void Read(eSDLReader& reader);

  static const eCurve& Damping();
  // The records in order of creation.
  static const std::deque<eDamageCurve>& Curves();
};

// Empties the table, makes the default curve (0, 1.2) (0.5, 0.9) (1, 0.7)
// (2, 0) and reads "/set/ballistics.set"; a missing or malformed file is
// the reader's fatal error.
void LoadBallistics();
// The record of exactly that interned name, or null.
const eDamageCurve* FindDamageCurve(const eTag& name);

}  // namespace Actor::Weapon
