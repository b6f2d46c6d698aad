// The actor commands that make units fight or suffer: "actor_fire" (fire at
// a waypoint's area or at selected enemies, by order or with one weapon
// directly), "air_attack", "mine" (lay a minefield in a zone) and
// "throw_off" (fling a human through the air).
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "mission/commands/command_base.h"
#include "mission/remapable_id.h"

namespace Actor {
class eWeapon;
}

namespace Helper {

class eCmd_actor_fire : public eActorCommand {
 public:
  enum eAction : int32_t { ActionUnset = -1, ActionPosition = 0, ActionEnemies = 1 };
  static const char* const kBurstModes[];  // "smart", "once", "short", "long"

  eCmd_actor_fire();
  const char* GetClassName() const override { return "actor_fire"; }
  // What is declared follows "attack": the waypoint for "position", the
  // enemies and their timing for "enemies", both while it is unset.
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  // The burst handed to weapons and orders: 4 for "smart".
  int32_t GetBurst() const { return burstMode == 0 ? 4 : burstMode; }

  eAction attack = ActionUnset;
  eRemapableId waypoint;
  bool deviate = false;
  eSelector enemies;
  eRandomParameter interval;
  eRandomParameter time;
  int32_t burstMode = 0;
  bool use = false;
  eTag place;

 private:
  // False when the waypoint is missing (nothing was done).
  bool AtPosition(const eCommandTarget& target, Actor::eWeapon* weapon) const;
  void AtEnemies(const eCommandTarget& target, Actor::eWeapon* weapon) const;
};

class eCmd_air_attack : public eActorCommand {
 public:
  eCmd_air_attack();
  const char* GetClassName() const override { return "air_attack"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void Search(eSearch& search) override;

  eSelector enemies;
  bool clone = false;
  eRandomParameter count{1.0f, 0.0f};
  bool moveFromBack = false;
  bool forcePlacement = false;
  bool randomWeapon = true;
  eRemapableId waypoint;
};

class eCmd_mine : public eActorCommand {
 public:
  const char* GetClassName() const override { return "mine"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void Search(eSearch& search) override;

  eRemapableId zone;
  eRemapableId event;
};

class eCmd_throw_off : public eActorCommand {
 public:
  const char* GetClassName() const override { return "throw_off"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;

  eRandomParameter up;
  eRandomParameter forward;
  eRandomParameter turn;
  bool keepOrientation = false;
  bool die = false;
};

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eCmd_actor_fire::eAction> {
  static const DDA::eEnumeration& Get();
};
