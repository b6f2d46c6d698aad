/*
 * Edits and measures stored paths. Since points run from target to start, walks along the way go
 * from the last index down, and joining a further path puts its points in front. Except for Clear,
 * the methods leave unusable paths alone or answer false or 0.
 */
#include "pather/path_buffer.h"

#include <cmath>
#include <cstddef>

namespace Pather {

namespace {

float PlaneDistance(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void ePathBuffer::Clear() {
  points.clear();
  cost = 0.0f;
  valid = false;
  unit = eUnit();
  unit.Init(0);
}

void ePathBuffer::Append(const ePathBuffer& next) {
  if (!IsUsable() || !next.IsUsable()) return;
  const float base = cost;
  std::vector<Vec3> joined;
  joined.reserve(points.size() + next.points.size() - 1);
  // Stops before the last point of next, its start, which this path already holds as element 0. If
  // this path costs 10 and next 4, the new front has z 14.
  for (size_t i = 0; i + 1 < next.points.size(); ++i) {
    const Vec3& p = next.points[i];
    joined.emplace_back(p.x, p.y, p.z + base);
  }
  joined.insert(joined.end(), points.begin(), points.end());
  points = std::move(joined);
  cost = points.front().z;
}

void ePathBuffer::RemoveDuplicates() {
  if (!IsUsable()) return;
  std::vector<Vec3> kept;
  kept.reserve(points.size());
  kept.push_back(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const Vec3& previous = points[i - 1];
    if (points[i].x != previous.x || points[i].y != previous.y) kept.push_back(points[i]);
  }
  // When all points coincide only one is kept, and the path stays as it was to remain usable.
  if (kept.size() > 1) points = std::move(kept);
}

bool ePathBuffer::GetPointAtDistance(float distance, Vec2& out) const {
  if (!IsUsable()) return false;
  // A distance before the start is the start.
  if (distance < 0.0f) distance = 0.0f;
  float walked = 0.0f;
  // From the start (the last element) towards the target.
  for (size_t i = points.size() - 1; i > 0; --i) {
    const Vec3& from = points[i];
    const Vec3& to = points[i - 1];
    const float length = PlaneDistance(from, to);
    // Skipping empty segments avoids a division by zero below.
    if (length <= 0.0f) continue;
    if (distance < walked + length) {
      const float t = (distance - walked) / length;
      out = Vec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
      return true;
    }
    walked += length;
  }
  return false;
}

float ePathBuffer::GetLength() const {
  if (!IsUsable()) return 0.0f;
  float length = 0.0f;
  for (size_t i = points.size() - 1; i > 0; --i) length += PlaneDistance(points[i], points[i - 1]);
  return length;
}

}  // namespace Pather
