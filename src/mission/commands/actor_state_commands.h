// The actor commands that change how a unit behaves rather than giving it a
// task: "actor_state" (the brain's modes, movement limits, AI tendencies,
// health and energy, unmasking profile), "ables" (ability flags),
// "air_state" (an aircraft's target altitude) and "player" (the owning
// player). A parameter left unset is not saved and changes nothing.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "dda/bitset_with_names.h"
#include "dda/tri_flag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"
#include "script/ables.h"

namespace Helper {

// World units per millisecond of a speed in km/h (20 units to the metre).
inline constexpr float kKphToUnitsPerMs = 20000.0f / 3600000.0f;

// The brain's AI-movement record as the command sets it: the mode, and,
// while the mode is "disable", what enables it again.
struct eMoveControl {
  Actor::eMoveControlMode mode = Actor::MoveControlUnset;
  eBitsetWithNames<unsigned char, Actor::eMoveControlEnable> enableOn;

  // "mode", then "enable_on" while the mode is "disable".
  void DDA_Handle();
};

class eCmd_actor_state : public eActorCommand {
 public:
  const char* GetClassName() const override { return "actor_state"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  Actor::eBrainControl control = Actor::ControlUnset;
  Actor::eBrainFireMode fireMode = Actor::FireUnset;
  Actor::eBrainMoveMode moveMode = Actor::MoveUnset;
  std::string moveRadius;
  DDA::eTriFlag weaponPrepare = DDA::TriUnset;
  eMoveControl aiMove;
  Actor::eMovementMode speed = Actor::MovementUnset;
  Actor::eBrainMoveSpeed kind = Actor::SpeedUnset;
  int speedKph = 0;
  int maxSpeedKph = 0;
  Actor::eMovementType type = Actor::TypeUnset;
  DDA::eTriFlag forward = DDA::TriUnset;
  DDA::eTriFlag backward = DDA::TriUnset;
  std::string health;
  std::string energy;
  DDA::eTriFlag noAdvance = DDA::TriUnset;
  DDA::eTriFlag noRetreat = DDA::TriUnset;
  std::string advanceRatio;
  std::string retreatRatio;
  DDA::eTriFlag followCommander = DDA::TriUnset;
  Entity::eCannonState cannon = Entity::CannonUnset;
  std::string unmasking;
};

class eCmd_ables : public eActorCommand {
 public:
  const char* GetClassName() const override { return "ables"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  Actor::eAbles add;
  Actor::eAbles remove;
};

class eCmd_air_state : public eActorCommand {
 public:
  const char* GetClassName() const override { return "air_state"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  bool ground = false;
  float altitude = 0.0f;
};

class eCmd_player : public eActorCommand {
 public:
  static constexpr int kNoPlayer = 255;
  static const char* const kOperations[];  // "set", "mask_set"

  const char* GetClassName() const override { return "player"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  int32_t operation = 0;
  int player = kNoPlayer;
};

}  // namespace Helper
