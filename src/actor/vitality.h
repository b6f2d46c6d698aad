// The actor's vitality as the other parts read it: the state word of its
// vitality extender (bit 0 dead, bit 1 senseless, bit 2 mortally wounded).
// The vitality extender gives its reader of the word when it is built (one
// program-wide reader); until then every actor is alive, its word 0.
#pragma once

#include <cstdint>

class eActor;

namespace Actor {

inline constexpr uint32_t VitalityDead = 0x1;
inline constexpr uint32_t VitalitySenseless = 0x2;
inline constexpr uint32_t VitalityMortallyWounded = 0x4;
// Either incapacity state.
inline constexpr uint32_t VitalityIncapable = VitalityDead | VitalitySenseless;

using eVitalityReader = uint32_t (*)(const eActor& actor);

// The state word of the actor's vitality; 0 without a reader.
uint32_t GetVitalityState(const eActor& actor);
// Sets the reader (null: none); the previous one.
eVitalityReader SetVitalityReader(eVitalityReader reader);

}  // namespace Actor
