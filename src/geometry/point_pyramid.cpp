/*
 * Keeps points in the finest cells of a four-way tree and finds those near a given position.
 * Insert and Remove change one leaf, then refresh the radius of its cell and of each ancestor.
 * Query relies on those radii as it descends from level 0, dropping whole branches and testing
 * single points only in the leaves it reaches.
 */
#include "geometry/point_pyramid.h"

#include <cmath>

namespace SpatialPyramid {

namespace {

float DistanceSquared(const Vec2& a, float x, float y) {
  const float dx = a.x - x;
  const float dy = a.y - y;
  return dx * dx + dy * dy;
}

}  // namespace

void ePointPyramid::Insert(int32_t id, const Vec2& position) {
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  LeafAt(x, y).entries.push_back(Point::eEntry{id, position.x, position.y});
  UpdateRadius(x, y);
}

void ePointPyramid::Remove(int32_t id, const Vec2& position) {
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  std::vector<Point::eEntry>& entries = LeafAt(x, y).entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->id != id) continue;
    entries.erase(it);
    UpdateRadius(x, y);
    return;
  }
}

void ePointPyramid::UpdateRadius(int32_t x, int32_t y) {
  {
    const Vec2 centre = CellCentre(finest_, x, y);
    float radius = 0.0f;
    // Measured afresh from the entries present, so the radius can shrink after a removal; an empty
    // leaf gets 0.
    for (const Point::eEntry& e : LeafAt(x, y).entries)
      radius = std::fmax(radius, std::sqrt(DistanceSquared(centre, e.x, e.y)));
    NodeAt(finest_, x, y).radius = radius;
  }
  // Runs from fine to coarse because each parent reads its children's radii. The distance to a
  // child's centre plus that child's radius bounds the points below it: 5 and 3 give 8.
  for (int32_t level = finest_ - 1; level >= 0; --level) {
    x >>= 1;
    y >>= 1;
    const Vec2 centre = CellCentre(level, x, y);
    float radius = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t cx = 2 * x + (k & 1);
      const int32_t cy = 2 * y + (k >> 1 & 1);
      const Vec2 child = CellCentre(level + 1, cx, cy);
      radius =
          std::fmax(radius, std::sqrt(DistanceSquared(centre, child.x, child.y)) + NodeAt(level + 1, cx, cy).radius);
    }
    NodeAt(level, x, y).radius = radius;
  }
}

void ePointPyramid::Query(std::vector<Point::eEntry>& results, const Vec2& centre, float radius) const {
  if (levels_ <= 0) return;
  Collect(results, 0, 0, 0, centre, radius);
}

void ePointPyramid::Collect(std::vector<Point::eEntry>& results, int32_t level, int32_t x, int32_t y,
                            const Vec2& centre, float radius) const {
  const Vec2 cell = CellCentre(level, x, y);
  const float reach = NodeAt(level, x, y).radius + radius;
  // By the triangle inequality a match is nearer to the cell's centre than reach, so a branch at
  // exactly that distance holds none.
  if (!(reach * reach > DistanceSquared(cell, centre.x, centre.y))) return;
  if (level == finest_) {
    for (const Point::eEntry& e : LeafAt(x, y).entries) {
      if (DistanceSquared(centre, e.x, e.y) < radius * radius) results.push_back(e);
    }
    return;
  }
  for (int32_t k = 0; k < 4; ++k) Collect(results, level + 1, 2 * x + (k & 1), 2 * y + (k >> 1 & 1), centre, radius);
}

}  // namespace SpatialPyramid
