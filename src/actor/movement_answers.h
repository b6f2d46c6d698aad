// The fixed tables that the rotate and move orders share with the chassis:
// the chassis command for each step phase (0 start, 3 continue, 1 stop) and
// the order result for each chassis answer (6 arrived is done; 0, 1 and 5
// are failures; 2, 3, 4 and 7 mean still moving).
#pragma once

#include <cstdint>

namespace Order::Movement {

inline constexpr int32_t kCommandOfPhase[3] = {0, 3, 1};
inline constexpr int32_t kResultOfAnswer[8] = {2, 2, 0, 0, 0, 2, 1, 0};

// The command of a step phase (0 to 2).
inline int32_t CommandOf(int32_t phase) { return kCommandOfPhase[phase < 0 || phase > 2 ? 2 : phase]; }
// The result of a chassis answer; an answer outside 0 to 7 fails.
inline int32_t ResultOf(int32_t answer) { return answer < 0 || answer > 7 ? 2 : kResultOfAnswer[answer]; }

}  // namespace Order::Movement
