// Grenade marks: the points a player's units are about to throw grenades at.
// When a grenade leaves a unit's hand, or a unit commits itself to a grenade
// attack, the aimed point is marked for the unit's player for a few seconds,
// so that the player's other units do not throw a grenade of the same kind
// at the same place. Grenades tagged `fg` (the long-burning kind) leave long
// marks; plain grenades short ones. One list for the program, in order of
// creation; the scene expires it every quant and empties it when it goes.
//
// Lengths are world units, times game milliseconds. The durations draw from
// the current random generator, so the marks are made on the quant side
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"

class eGameEntity;
class eStuff;

namespace Actor {

struct eGrenadeMark {
  // The thrower's player; 255 in a fresh record.
  uint8_t player = 255;
  Vec3 position;
  float radius = 0.0f;
  // Game time at which the mark goes.
  int32_t expiry = 0;
  // Made by a grenade tagged `fg`.
  bool fg = false;
};

class eGrenadeMarks {
 public:
  // A mark of the thrower's player that lasts the seconds from now.
  static void Add(const eGameEntity* thrower, const Vec3& position, float radius, float seconds, bool fg);
  // A grenade left the thrower's hand towards the position.
  static void MarkThrow(const eGameEntity* thrower, const Vec3& position, const eStuff* item);
  // The thrower decided to attack the position with the item.
  static void MarkAttack(const eGameEntity* thrower, const Vec3& position, const eStuff* item);
  // Whether a mark of the unit's player, of the item's kind, covers the
  // point.
  static bool IsMarked(const eGameEntity* unit, const Vec3& point, const eStuff* item);
  // Drops the marks whose time has come, keeping the order of the rest.
  static void Expire();
  static void Clear();

  static const std::vector<eGrenadeMark>& GetMarks();
};

}  // namespace Actor
