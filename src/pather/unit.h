// The pather unit: the small value every path request, cost query and
// collision test carries. It names the moving actor (or none, for a request
// made for a profile alone), its profile and the unit flags, and clamps the
// points a request aims at into the unit's pather bounds.
//
// A unit whose profile id names no loaded profile has no profile: every
// query refuses it (blocked, impassable cost, no path, no track). Made from
// an actor, it says so once per actor in a warning.
#pragma once

#include <cstdint>

#include "math/vec2.h"
#include "pather/profiles.h"

class eActor;

namespace Pather {

struct eUnit {
  // Closes terrain whose aiOpen byte is 0.
  static constexpr uint32_t AiControlled = 1;
  // Obstacles of kinds with flag_damage are free.
  static constexpr uint32_t IgnoreDamageObstacles = 2;
  // Obstacles of kinds with flag_human are impassable.
  static constexpr uint32_t HumansBlock = 4;
  // The blocked-point test asks the path network first.
  static constexpr uint32_t AskNetwork = 8;
  // Obstacles of kinds with flag_crush_in_battle are free.
  static constexpr uint32_t CrushInBattle = 16;
  static constexpr uint32_t kFlagMask = 0x1F;
  // The chassis flag that frees a unit from the bounds clamp.
  static constexpr uint32_t ChassisIgnorePatherBounds = 2;

  // No actor, the profile of the id (none when the id names no loaded
  // profile), the flags cleared.
  void Init(uint8_t id);
  // Init with the actor's profile id, then the actor, AiControlled (its
  // brain exists and the AI drives it) and CrushInBattle (the profile has
  // BattleCrusher and the brain is in battle).
  void InitFromActor(const eActor& actor);

  bool HasProfile() const { return profile != nullptr; }
  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  // The profile's radius; 0 without a profile.
  float GetRadius() const { return profile ? profile->radius : 0.0f; }

  // Moves the point into the unit's pather bounds: [min, max - 1] of the
  // clip region's pather box for a manually controlled unit in the editor,
  // of its world box otherwise; nothing for an actor whose chassis ignores
  // the bounds. Whether the point moved.
  bool ClampToBounds(Vec2& point) const;
  // The unit has an actor whose chassis keeps the bounds, under manual
  // control, and the scene is being edited.
  bool UsesPatherBox() const;

  const eActor* actor = nullptr;
  uint8_t profileId = 0;
  const eProfile* profile = nullptr;
  uint32_t flags = 0;
};

// The profile of an actor, null (after the warning, once per actor) when
// its profile id names no loaded profile.
const eProfile* ProfileOf(const eActor& actor);

}  // namespace Pather
