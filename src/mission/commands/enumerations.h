// The enumerations of the commands' parameters that belong to subsystems
// not built yet (the brain's modes, movement, the cannon's state, damageable
// components), and the words of two built ones (a game entity's
// impregnability, the game speeds). Each is declared here, with the values those subsystems use,
// until its owner lands; the brain's nested enumerations are named flat
// (Actor::eBrainControl for the brain's control) because the brain class
// does not exist yet.
//
// Every table lists "-" (-1, not set) first: an enumerated parameter at -1
// is shown as "-", not written and ignored when the command runs; a word not
// in the table reads as -1. Words compare without regard to case. A table's
// other -1 word ("none") reads as not set and is not offered.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "dda/enumeration.h"
#include "entity/game_entity/game_entity.h"

namespace Actor {

enum eBrainControl : int32_t { ControlUnset = -1, ControlAI = 0, ControlUser = 1 };
enum eBrainFireMode : int32_t { FireUnset = -1, FireOpen = 0, FireHold = 1, FireReturn = 2 };
enum eBrainMoveMode : int32_t { MoveUnset = -1, MoveFree = 0, MoveHold = 1, MoveZone = 2 };
enum eBrainMoveSpeed : int32_t { SpeedUnset = -1, SpeedFast = 0, SpeedSlow = 1 };
enum eMovementMode : int32_t {
  MovementUnset = -1,
  MovementSlow = 0,
  MovementNormal = 1,
  MovementFast = 2,
  MovementWalk = 3,
  MovementBow = 4,
  MovementAssault = 5,
  MovementSneak = 6,
  MovementSpot = 7,
};
enum eMovementType : int32_t { TypeUnset = -1, TypeNormal = 0, TypeCrawl = 1, TypeSquat = 2, TypeSwim = 3 };
enum eComponentState : int32_t {
  ComponentUnset = -1,
  ComponentWork = 0,
  ComponentBroken = 1,
  ComponentDestroyed = 2,
};
// The AI-movement record's mode: -1 unset, 0 disable, 1 enable.
enum eMoveControlMode : int32_t { MoveControlUnset = -1, MoveControlDisable = 0, MoveControlEnable = 1 };
// Its "enable_on" bits (while the mode is disable): injured, enemy seen.
enum eMoveControlEnable : int32_t { EnableOnInjure = 0, EnableOnEnemy = 1 };

}  // namespace Actor

namespace Entity {

enum eCannonState : int32_t { CannonUnset = -1, CannonFire = 0, CannonMove = 1, CannonTrailing = 2 };

}  // namespace Entity

namespace Helper {

// Not set, for the built enumerations that have no such value: the
// impregnability of "entity_state" (eGameEntity::eImpregnability) and the
// speed of "game_speed" (the quant control's speed table by
// eQuantSpeedInfo::eId).
inline constexpr eGameEntity::eImpregnability kImpregnabilityUnset = static_cast<eGameEntity::eImpregnability>(-1);
inline constexpr eQuantSpeedInfo::eId kGameSpeedUnset = static_cast<eQuantSpeedInfo::eId>(-1);

}  // namespace Helper

#define KESTRAND_COMMAND_ENUM(type)        \
  template <>                              \
  struct DDA::eEnumTraits<type> {          \
    static const DDA::eEnumeration& Get(); \
  }

KESTRAND_COMMAND_ENUM(Actor::eBrainControl);
KESTRAND_COMMAND_ENUM(Actor::eBrainFireMode);
KESTRAND_COMMAND_ENUM(Actor::eBrainMoveMode);
KESTRAND_COMMAND_ENUM(Actor::eBrainMoveSpeed);
KESTRAND_COMMAND_ENUM(Actor::eMovementMode);
KESTRAND_COMMAND_ENUM(Actor::eMovementType);
KESTRAND_COMMAND_ENUM(Actor::eComponentState);
KESTRAND_COMMAND_ENUM(Actor::eMoveControlMode);
KESTRAND_COMMAND_ENUM(Actor::eMoveControlEnable);
KESTRAND_COMMAND_ENUM(Entity::eCannonState);
KESTRAND_COMMAND_ENUM(eGameEntity::eImpregnability);
KESTRAND_COMMAND_ENUM(eQuantSpeedInfo::eId);

#undef KESTRAND_COMMAND_ENUM
