// The generators are constant-initialised in random.h, so they hold
// {seed 0, count 0} before any static initialiser of the program runs.
#include "core/random.h"

static_assert(eRandom().GetSeed() == 0 && eRandom().GetCount() == 0);
static_assert([] {
  eRandom r;
  return r.Next() == eRandom::kIncrement &&
         r.Next() == eRandom::kIncrement * eRandom::kMultiplier + eRandom::kIncrement;
}());
