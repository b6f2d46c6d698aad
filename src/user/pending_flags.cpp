/*
 * Keeps one set of flags in a function-local static. Each take swaps false in and returns the old
 * value, so a second take gives false until the flag is set again.
 */
#include "user/pending_flags.h"

#include <utility>

namespace User {

ePendingFlags& PendingFlags() {
  static ePendingFlags flags;
  return flags;
}

bool TakeModeChange() { return std::exchange(PendingFlags().modeChange, false); }
bool TakeShaderChange() { return std::exchange(PendingFlags().shaderChange, false); }
bool TakeDetailChange() { return std::exchange(PendingFlags().detailChange, false); }
bool TakeSoundRestart() { return std::exchange(PendingFlags().soundRestart, false); }

}  // namespace User
