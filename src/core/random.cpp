// The generators are constant-initialised in random.h, so they hold
// {seed 0, count 0} before any static initialiser of the program runs.
#include "core/random.h"
#include "core/random_run.h"

static_assert(eRandom().GetSeed() == 0 && eRandom().GetCount() == 0);
static_assert([] {
  eRandom r;
  return r.Next() == eRandom::kIncrement >> 8 &&
         r.Next() == (eRandom::kIncrement * eRandom::kMultiplier + eRandom::kIncrement) >> 8;
}());

namespace Core {
namespace {

// Enough for any p a caller uses (rank 65,535 at p = 0.001 has a chance of
// about 10^-29); it only stops a p that can never be reached.
constexpr int32_t kRankSteps = 65536;

}  // namespace

uint32_t Random() { return g_CurrentRandom->Next(); }

float RandomUnit() { return static_cast<float>(Random()) * 0x1p-24f; }

namespace {

// (r - 2^23 + 0.5) x 2^-23 = (2r - 2^24 + 1) x 2^-24: an odd integer of at
// most 24 bits, so the float is exact.
float SignedOf(uint32_t draw) {
  const int32_t twice = 2 * static_cast<int32_t>(draw) - 16777216 + 1;
  return static_cast<float>(twice) * 0x1p-24f;
}

}  // namespace

float RandomSigned() { return SignedOf(Random()); }

void RandomSignedRun(float* out, int32_t count) {
  eRandom& generator = *g_CurrentRandom;
  for (int32_t i = 0; i < count; ++i) out[i] = SignedOf(generator.Next());
}

int32_t RandomRank(float p) {
  float r = RandomUnit();
  float term = p;
  for (int32_t rank = 0; rank < kRankSteps; ++rank) {
    if (r <= term) return rank;
    if (!(term > 0.0f)) break;  // no later term can be reached
    r -= term;
    term *= 1.0f - p;
  }
  return INT32_MAX;
}

}  // namespace Core
