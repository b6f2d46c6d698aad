// The program's linear congruential random generator. Two program-wide
// generators exist: the interface generator (seeded at start-up from the tick
// count, re-seeded by some visual effects) and the game generator, which the
// quant control makes current during every quant so that the simulation's
// draws repeat exactly. Both start at {seed 0, count 0} before any code runs.
// They are plain globals for the main thread.
#pragma once

#include <cstdint>

class eRandom {
 public:
  static constexpr uint32_t kMultiplier = 2147001325u;
  static constexpr uint32_t kIncrement = 715136305u;

  constexpr eRandom() = default;

  // The draw count is left as it is.
  constexpr void SetSeed(uint32_t seed) { seed_ = seed; }
  constexpr uint32_t GetSeed() const { return seed_; }
  constexpr uint32_t GetCount() const { return count_; }

  // One draw: count + 1, seed = seed * 2147001325 + 715136305 (mod 2^32).
  // Returns the new seed.
  constexpr uint32_t Next() {
    ++count_;
    seed_ = seed_ * kMultiplier + kIncrement;
    return seed_;
  }

 private:
  uint32_t seed_ = 0;
  uint32_t count_ = 0;
};

namespace Core {

inline constinit eRandom g_InterfaceRandom;
inline constinit eRandom g_GameRandom;

}  // namespace Core
