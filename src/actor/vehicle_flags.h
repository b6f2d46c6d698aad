// The actor flags a vehicle's reactions read: four that a vehicle's
// description sets to switch a bail-out on ("emit_on_attack",
// "emit_passangers_on_enemy", "emit_crew_on_injure", "emit_on_mandie",
// spelled as descriptions spell them) and two that whatever burns or sinks
// the vehicle sets on it ("burning", "sinking").
//
// They are the actors' own flags (Actor::eAbles, at most 32 names), entered
// at start-up; a name entered earlier keeps its number. Their numbers
// depend on what registered first, so code asks by name, never by number
// (eActor::HasTaggedFlag, SetTaggedFlag).
//
// Main thread and quant thread, never at once.
#pragma once

#include "core/tag.h"

namespace Actor {

// The names, interned on first use.
const eTag& EmitOnAttackFlag();
const eTag& EmitPassengersOnEnemyFlag();
const eTag& EmitCrewOnInjureFlag();
const eTag& EmitOnManDieFlag();
const eTag& BurningFlag();
const eTag& SinkingFlag();

}  // namespace Actor
