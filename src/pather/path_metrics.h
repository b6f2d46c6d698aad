// Path metrics: how candidate locomotion paths are compared. A path's
// forward and reverse lengths, how often it changes between driving forward
// and reversing, and how much the unit turns where one segment meets the
// next (from its start heading on).
#pragma once

#include <cstdint>

#include "math/vec2.h"

namespace Locomotion {

class ePath;

struct ePathMetrics {
  const ePath* path = nullptr;
  // Segments of any code but 1, and of code 1.
  float forwardLength = 0.0f;
  float reverseLength = 0.0f;
  int32_t directionChanges = 0;
  // Radians.
  float turning = 0.0f;
};

// The metrics of the path for a unit that faces `startDirection` (a unit
// vector). A path whose first segment is reversed counts no change at its
// start.
ePathMetrics Measure(const ePath& path, const Vec2& startDirection);

}  // namespace Locomotion
