#include "core/game_time.h"

#include <cmath>

#include "core/quant_control.h"

namespace Core {
namespace {

constinit float g_MsToSeconds = 1.0f / 1000.0f;

}  // namespace

int32_t GetTime() { return GetQuantControl().GetTime(); }

float MsToSeconds(int32_t ms) { return static_cast<float>(ms) * g_MsToSeconds; }

void SetMsToSecondsFactor(float factor) { g_MsToSeconds = factor; }

int32_t SecondsToMs(float seconds) {
  if (std::isnan(seconds)) return 0;
  double ms = 1000.0 * static_cast<double>(seconds);
  // Seconds that came from whole milliseconds (through MsToSeconds and a data
  // file) land a few single-precision steps beside them, often just below;
  // truncating those would lose a millisecond on every save and load.
  const double nearest = std::round(ms);
  if (std::fabs(ms - nearest) <= std::fabs(nearest) * 0x1p-22) ms = nearest;
  if (ms >= 2147483647.0) return TimeInfinity;
  if (ms <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(ms);  // toward zero
}

void SetDeadline(int32_t* deadline, float seconds) {
  *deadline = static_cast<int32_t>(static_cast<uint32_t>(GetTime()) + static_cast<uint32_t>(SecondsToMs(seconds)));
}

bool CheckPeriod(int32_t* nextDue, int32_t period) {
  const int32_t now = GetTime();
  if (*nextDue == 0) {
    const uint32_t seed = g_CurrentRandom->Next();
    const double fraction = static_cast<double>(seed >> 8) / 16777216.0;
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
