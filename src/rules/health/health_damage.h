// The health damage words: a hit on an actor becomes lost health and a
// fixed sequence of named effects that the actor type's rules answer (an
// animation, a sound, dying, being thrown). The words differ only in where
// the damage and the force come from:
//
//   health_damage_pierce  a bullet: its damage curve by flown distance,
//                         the armour on the hit volume, the shooter's and
//                         the difficulty's modifiers
//   health_damage_blast   a blast wave's energy, softened by the pose
//   health_damage_count   a fixed amount given in the data
//   health_damage_blow    the amount the event carries
//   health_damage_crush   no damage: one event for a living actor, another
//                         for a dead one
//
//   {health_damage_count 30 {effects "alive" "light" "heavy" "dead" "torn"
//                                    "thrown" "thrown_dead"}
//                           {table {0 10} {100 30}} {explosive_treshold 50}}
//
// An effect's position in the list is its meaning: 0 survived, 1 a light
// hit (relative damage up to 0.2), 2 a heavy one, 3 killed, 4 torn apart
// (raised alone), 5 survived and thrown, 6 killed and thrown. A position the
// list has no name for raises nothing. The throw table maps the force of
// the hit to the speed the actor is thrown at; the throw is left in the
// context (direction and data) for the effects' handlers.
//
// Designers write these numbers, and a word runs on the quant thread in the
// middle of a battle: whatever the data, health stays a finite number (a
// zero maximum health, a zero aim range and a zero armour factor are read
// as harmless values, not divided by).
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"
#include "interaction/action.h"

namespace Interaction {

class eHealthDamage : public eAction {
 public:
  // The hit flags of one execution.
  enum eHitFlag : uint8_t {
    kThrown = 1u << 0,
    kStrong = 1u << 1,          // may tear the actor apart
    kSkipCover = 1u << 2,       // no cover or crawl modifiers
    kSkipAiModifiers = 1u << 3  // no AI damage modifiers
  };
  // Effect positions.
  enum eEffect : int {
    kSurvived = 0,
    kLight = 1,
    kHeavy = 2,
    kKilled = 3,
    kTorn = 4,
    kSurvivedThrown = 5,
    kKilledThrown = 6
  };
  struct eThrowEntry {
    float force = 0.0f;
    float speed = 0.0f;
  };

  // Actors only (an entity without KindActor is left alone).
  void Execute(eInfo& info) override;
  // The sub-blocks: "effects", "table", "explosive_treshold".
  void Parse(eSDLReader& reader) override;

  // The whole procedure for an actor.
  void ExecuteFor(eInfo& info, eGameEntity& actor);
  // May change the hit flags.
  virtual float GetDamage(eInfo& info, uint8_t& hitFlags) = 0;
  virtual float GetForce(eInfo& info, uint8_t& hitFlags) = 0;

  // The throw speed at the force (the table not empty).
  float ThrowSpeed(float force) const;

  const std::vector<eTag>& GetEffects() const { return effects_; }
  const std::vector<eThrowEntry>& GetThrowTable() const { return table_; }
  float GetExplosiveThreshold() const { return explosiveThreshold_; }

 protected:
  void ParseBlocks(eSDLReader& reader);

 private:
  void RaiseEffect(eInfo& info, int position) const;

  std::vector<eTag> effects_;
  std::vector<eThrowEntry> table_;
  float explosiveThreshold_ = 0.0f;
};

// The bullet's damage and force by its flown distance.
class eHealthDamagePierce : public eHealthDamage {
 public:
  float GetDamage(eInfo& info, uint8_t& hitFlags) override;
  float GetForce(eInfo& info, uint8_t& hitFlags) override;
};

// The blast wave's energy, carried as the context's data.
class eHealthDamageBlast : public eHealthDamage {
 public:
  float GetDamage(eInfo& info, uint8_t& hitFlags) override;
  float GetForce(eInfo& info, uint8_t& hitFlags) override;
};

// A fixed amount, read before the sub-blocks.
class eHealthDamageCount : public eHealthDamage {
 public:
  void Parse(eSDLReader& reader) override;
  float GetDamage(eInfo& info, uint8_t& hitFlags) override;
  float GetForce(eInfo& info, uint8_t& hitFlags) override;

  float GetFixedDamage() const { return damage_; }

 private:
  float damage_ = 0.0f;
};

// The amount the event carries as the context's data.
class eHealthDamageBlow : public eHealthDamage {
 public:
  float GetDamage(eInfo& info, uint8_t& hitFlags) override;
  float GetForce(eInfo& info, uint8_t& hitFlags) override;
};

// One of two events, by whether the actor is dead.
class eHealthDamageCrush : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag alive_;
  eTag dead_;
};

// The console variable "dbg_health": each hit logs the actor's loss.
bool IsHealthLogOn();

}  // namespace Interaction
