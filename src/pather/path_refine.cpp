// The refinements of a found path: the cheap-shortcut test, optimisation
// and smoothing.
#include <algorithm>
#include <vector>

#include "pather/cost_integration.h"
#include "pather/path_buffer.h"
#include "pather/straight_path.h"

namespace Pather {

bool ePathBuffer::IsShortcutCheap(const Vec3& a, const Vec3& b) const {
  eStraightPath line;
  line.Init(unit, Vec2(a.x, a.y), Vec2(b.x, b.y));
  return line.GetCost(nullptr) < 1.5f * (b.z - a.z);
}

void ePathBuffer::Optimize() {
  if (!IsUsable()) return;
  const size_t count = points.size();
  // Each shortcut from an anchor prices the line to a point one farther:
  // the lines keep crossing the same cells, whose factors one cache over
  // the path's box reads once.
  Vec2 low(points[0].x, points[0].y);
  Vec2 high = low;
  for (const Vec3& p : points) {
    low = Vec2(std::min(low.x, p.x), std::min(low.y, p.y));
    high = Vec2(std::max(high.x, p.x), std::max(high.y, p.y));
  }
  eTerrainFactorCache terrain(unit, low, high);
  const auto cheap = [&](const Vec3& a, const Vec3& b) {
    eStraightPath line;
    line.Init(unit, Vec2(a.x, a.y), Vec2(b.x, b.y));
    return line.IsCostBelow(1.5f * (b.z - a.z), terrain);
  };
  // Walked from the start (the last element) towards the target.
  std::vector<Vec3> kept;
  kept.reserve(count);
  kept.push_back(points[count - 1]);
  size_t anchor = count - 1;
  for (size_t s = count - 2; s >= 1; --s) {
    if (!cheap(points[anchor], points[s - 1])) {
      kept.push_back(points[s]);
      anchor = s;
    }
  }
  kept.push_back(points[0]);
  points.assign(kept.rbegin(), kept.rend());
}

void ePathBuffer::Smooth() {
  if (!IsUsable()) return;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec3& after = points[i - 1];
    const Vec3& before = points[i + 1];
    if (IsShortcutCheap(before, after)) {
      points[i].x = (before.x + after.x) * 0.5f;
      points[i].y = (before.y + after.y) * 0.5f;
    }
  }
}

}  // namespace Pather
