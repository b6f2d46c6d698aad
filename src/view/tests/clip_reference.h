// An exact clip for the clipper and terrain-cut tests, written apart from
// the clipper: a polygon cut by the half-planes of a convex polygon, one
// edge at a time, in double; and the area of what is left. The clipper's
// pieces are measured against it.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "geometry/polygon2.h"
#include "math/vec2.h"

namespace ViewTests {

struct eExactPoint {
  double x = 0;
  double y = 0;
};
using eExactPolygon = std::vector<eExactPoint>;

inline eExactPolygon ExactOf(std::span<const Vec2> points) {
  eExactPolygon out;
  for (const Vec2& p : points) out.push_back({p.x, p.y});
  return out;
}

// The clip polygon's corners, counter-clockwise.
inline eExactPolygon ExactOf(const ePolygon2& polygon) {
  eExactPolygon out;
  for (int i = 0; i < polygon.Count(); ++i) out.push_back({polygon.Vertex(i).x, polygon.Vertex(i).y});
  return out;
}

// The area, whatever the winding.
inline double ExactArea(const eExactPolygon& polygon) {
  double twice = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const eExactPoint& a = polygon[i];
    const eExactPoint& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

// The part of `subject` left of every edge of the counter-clockwise convex
// polygon `by`.
inline eExactPolygon ExactClip(eExactPolygon subject, const eExactPolygon& by) {
  for (size_t e = 0; e < by.size() && !subject.empty(); ++e) {
    const eExactPoint& a = by[e];
    const eExactPoint& b = by[(e + 1) % by.size()];
    auto side = [&](const eExactPoint& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    eExactPolygon kept;
    for (size_t i = 0; i < subject.size(); ++i) {
      const eExactPoint& p = subject[i];
      const eExactPoint& q = subject[(i + 1) % subject.size()];
      const double sp = side(p);
      const double sq = side(q);
      if (sp >= 0) kept.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        kept.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
      }
    }
    subject.swap(kept);
  }
  return subject;
}

// The area of the triangle a, b, c inside the polygon.
inline double ExactAreaInside(const Vec2& a, const Vec2& b, const Vec2& c, const ePolygon2& polygon) {
  const Vec2 corners[3] = {a, b, c};
  return ExactArea(ExactClip(ExactOf(corners), ExactOf(polygon)));
}

inline double ExactTriangleArea(const Vec2& a, const Vec2& b, const Vec2& c) {
  const Vec2 corners[3] = {a, b, c};
  return ExactArea(ExactOf(corners));
}

}  // namespace ViewTests
