#include "core/game_time.h"

#include <cmath>

#include "core/quant_control.h"
#include "core/random.h"
#include "core/unit_constants.h"

namespace Core {

int32_t GetTime() { return GetQuantControl().GetTime(); }

float MsToSeconds(int32_t ms) {
  // One rounding, from the exact quotient: multiplying a float ms by the
  // float factor rounds twice (and the factor lies a little above 1/1000), so
  // a time saved as seconds and read back could come back a millisecond or
  // more away and move again on every save and load. The nearest float reads
  // back (SecondsToMs) to the same ms wherever the float tells milliseconds
  // apart, and to a time that writes the same float everywhere else.
  return static_cast<float>(static_cast<double>(ms) / MsPerSecond);
}

int32_t SecondsToMs(float seconds) {
  if (std::isnan(seconds)) return 0;
  double ms = 1000.0 * static_cast<double>(seconds);
  // Seconds that came from whole milliseconds (through MsToSeconds and a data
  // file) land within a step or so of the float beside them, often just
  // below; truncating those would lose a millisecond on every save and load.
  // Only that close is snapped: a value further off is a fraction of a
  // millisecond the float really holds, and is truncated.
  const float magnitude = std::fabs(seconds);
  const double step = static_cast<double>(std::nextafter(magnitude, INFINITY) - magnitude);
  const double nearest = std::round(ms);
  if (std::fabs(ms - nearest) <= 1000.0 * step) ms = nearest;
  if (ms >= 2147483647.0) return TimeInfinity;
  if (ms <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(ms);  // toward zero
}

int32_t DeadlineAfter(int32_t ms) {
  const auto deadline = static_cast<int32_t>(static_cast<uint32_t>(GetTime()) + static_cast<uint32_t>(ms));
  // 0 means no deadline: one falling on game time 0 is due a millisecond
  // earlier instead of never.
  return deadline == 0 ? -1 : deadline;
}

void SetDeadline(int32_t* deadline, float seconds) { *deadline = DeadlineAfter(SecondsToMs(seconds)); }

bool DeadlinePassed(int32_t* deadline) {
  if (*deadline == 0) return false;
  const uint32_t since = static_cast<uint32_t>(GetTime()) - static_cast<uint32_t>(*deadline);
  if (static_cast<int32_t>(since) < 0) return false;
  *deadline = 0;
  return true;
}

bool CheckPeriod(int32_t* nextDue, int32_t period) {
  const int32_t now = GetTime();
  if (*nextDue == 0) {
    const double fraction = static_cast<double>(Random()) / 16777216.0;
    *nextDue = static_cast<int32_t>(static_cast<uint32_t>(now) +
                                    static_cast<uint32_t>(static_cast<int32_t>(fraction * period)));
    return true;
  }
  if (static_cast<uint32_t>(now) < static_cast<uint32_t>(*nextDue)) return false;
  *nextDue = static_cast<int32_t>(static_cast<uint32_t>(*nextDue) + static_cast<uint32_t>(period));
  return true;
}

const eGameSpeedLevel* FindGameSpeedLevel(int level) {
  for (const eGameSpeedLevel& entry : GameSpeedLevels) {
    if (entry.level == level) return &entry;
  }
  return nullptr;
}

}  // namespace Core
