/*
 * One pass over the path's segments sums lengths by facing code and compares each segment's entry
 * direction with the exit direction of the one before, so bends inside a segment add nothing to
 * the turning.
 */
#include "pather/path_metrics.h"

#include <algorithm>
#include <cmath>

#include "pather/locomotion_path.h"
#include "pather/trajectory.h"

namespace Locomotion {

ePathMetrics Measure(const ePath& path, const Vec2& startDirection) {
  ePathMetrics metrics;
  metrics.path = &path;
  if (path.IsEmpty()) return metrics;
  Vec2 current = startDirection;
  const Trajectory::eBasic* first = path[0].GetSegment();
  bool reversed = first && first->GetDirectionCode() == Trajectory::eBasic::Back;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const Trajectory::eBasic* segment = path[i].GetSegment();
    if (!segment) continue;
    const bool back = segment->GetDirectionCode() == Trajectory::eBasic::Back;
    if (back) {
      metrics.reverseLength += segment->GetLength();
    } else {
      metrics.forwardLength += segment->GetLength();
    }
    if (back != reversed) {
      ++metrics.directionChanges;
      reversed = back;
    }
    Vec2 in;
    segment->GetDirection(0.0f, in);
    // Near-equal directions are skipped because acos close to 1 magnifies rounding, and the clamp
    // keeps a product just past 1 from giving NaN. A right angle adds about 1.57.
    if (std::fabs(in.x - current.x) > 0.01f || std::fabs(in.y - current.y) > 0.01f) {
      metrics.turning += std::acos(std::clamp(in.x * current.x + in.y * current.y, -1.0f, 1.0f));
    }
    segment->GetDirection(1.0f, current);
  }
  return metrics;
}

}  // namespace Locomotion
