// Runs of draws: the draws a caller needs many of in a row, made as the
// single draws of core/random.h make them, without a call for each (the
// price of a long line draws once for every 16 units of it).
#pragma once

#include <cstdint>

namespace Core {

// `count` signed draws in a row from the current generator into
// out[0 .. count), each as RandomSigned makes it.
void RandomSignedRun(float* out, int32_t count);

}  // namespace Core
