// The program's linear congruential random generator. Two program-wide
// generators exist: the interface generator (seeded at start-up from the tick
// count, re-seeded by some visual effects) and the game generator, which the
// quant control makes current during every quant so that the simulation's
// draws repeat exactly. Both start at {seed 0, count 0} before any code runs.
// They are plain globals for the main thread.
//
// Every user draws from the current generator through Core::Random (or the
// unit, signed and rank forms built on it), so the order and number of draws
// is part of the behaviour and lives in one place.
#pragma once

#include <cstdint>

class eRandom {
 public:
  static constexpr uint32_t kMultiplier = 2147001325u;
  static constexpr uint32_t kIncrement = 715136305u;

  constexpr eRandom() = default;
  // A generator at a state it had, as a saved game holds it.
  constexpr eRandom(uint32_t seed, uint32_t count) : seed_(seed), count_(count) {}

  // The draw count is left as it is.
  constexpr void SetSeed(uint32_t seed) { seed_ = seed; }
  constexpr uint32_t GetSeed() const { return seed_; }
  constexpr uint32_t GetCount() const { return count_; }

  // One draw: count + 1, seed = seed * 2147001325 + 715136305 (mod 2^32).
  // Yields the top 24 bits of the new seed (seed >> 8): the low bits of a
  // power-of-two congruential generator are poor.
  constexpr uint32_t Next() {
    ++count_;
    seed_ = seed_ * kMultiplier + kIncrement;
    return seed_ >> 8;
  }

 private:
  uint32_t seed_ = 0;
  uint32_t count_ = 0;
};

namespace Core {

inline constinit eRandom g_InterfaceRandom;
inline constinit eRandom g_GameRandom;

// The generator that random draws use; the quant control switches it. A
// caller may point it at a generator of its own for a while and restore it
// afterwards.
inline constinit eRandom* g_CurrentRandom = &g_InterfaceRandom;

// Points the current generator at another one for as long as it lives: the
// frame-side code that an event of the quant reaches draws from the
// interface generator, so the game's draws stay the game's.
class eRandomScope {
 public:
  explicit eRandomScope(eRandom& generator) : saved_(g_CurrentRandom) { g_CurrentRandom = &generator; }
  ~eRandomScope() { g_CurrentRandom = saved_; }
  eRandomScope(const eRandomScope&) = delete;
  eRandomScope& operator=(const eRandomScope&) = delete;

 private:
  eRandom* saved_;
};

// One draw from the current generator: the top 24 bits of the new seed,
// 0 to 16777215. Used as an integer (modulo n picks one of n entries).
uint32_t Random();

// One draw as a number in [0, 1): r x 2^-24.
float RandomUnit();

// One draw as a number in (-1, 1), symmetric about 0: (r - 2^23 + 0.5) x 2^-23.
float RandomSigned();

// A geometric rank from one unit draw r: rank 0 when r <= p; otherwise p is
// taken off r and rank 1 is tested against p(1 - p), rank 2 against
// p(1 - p)^2 and so on, so rank k comes with probability p(1 - p)^k. Callers
// clamp the rank. A p of 0 or less (or one so small that the terms stop
// shrinking r) reaches no rank within 65,536 steps: the result is INT32_MAX.
int32_t RandomRank(float p);

}  // namespace Core
