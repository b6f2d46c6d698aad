#include "math/segment2.h"

#include <algorithm>
#include <cmath>

#include "math/math_constants.h"
#include "math/min_max.h"
#include "math/vec2.h"

Segment2& Segment2::Init(const Vec2& start_, const Vec2& end_) {
  start = start_;
  end = end_;
  Vec2 d;
  end.Minus(d, start);
  const float q = d.LengthSquared();
  if (q > GEOM_EPSILON) {
    length = std::sqrt(q);
    direction.Set(d.x / length, d.y / length);
  } else {
    direction = Vec2::UnitX;
    length = 0.0f;
  }
  return *this;
}

Segment2& Segment2::InitFromSegment3(const Vec3& start3, const Vec3& end3) {
  start.Set(start3.x, start3.y);
  end.Set(end3.x, end3.y);
  Vec2 d;
  end.Minus(d, start);
  length = std::sqrt(d.LengthSquared());
  if (length > GEOM_EPSILON) {
    direction.Set(d.x / length, d.y / length);
  } else {
    direction = Vec2::UnitX;
  }
  return *this;
}

float Segment2::PointDistanceSquared(const Vec2& p) const {
  Vec2 w;
  p.Minus(w, start);
  float t = DotProduct(w, direction);
  ClampFloat(t, 0.0f, length);
  w.AddScaled(direction, -t);
  return w.LengthSquared();
}

namespace {

struct Point2d {
  double x;
  double y;
};

// The far end of a segment as its queries see it: start + direction * length.
Point2d FarEnd(const Segment2& s) {
  return {s.start.x + static_cast<double>(s.direction.x) * s.length,
          s.start.y + static_cast<double>(s.direction.y) * s.length};
}

// (b - a) x (c - a).
double Turn(const Point2d& a, const Point2d& b, const Point2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Squared distance from p to the segment a..b (a point when a = b).
double PointSegmentSquared(const Point2d& p, const Point2d& a, const Point2d& b) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double apx = p.x - a.x;
  const double apy = p.y - a.y;
  const double q = abx * abx + aby * aby;
  double t = q > 0.0 ? (apx * abx + apy * aby) / q : 0.0;
  t = std::min(std::max(t, 0.0), 1.0);
  const double dx = apx - t * abx;
  const double dy = apy - t * aby;
  return dx * dx + dy * dy;
}

}  // namespace

float Segment2::DistanceSquared(const Segment2& a, const Segment2& b) {
  // In the plane two segments either cross, or the nearest pair of their
  // points has an end of one of them: the least of the four end-to-segment
  // distances. Measured in double, with no division by how far from parallel
  // the segments are, it is exact to rounding and the same in either order.
  const Point2d a0{a.start.x, a.start.y};
  const Point2d a1 = FarEnd(a);
  const Point2d b0{b.start.x, b.start.y};
  const Point2d b1 = FarEnd(b);
  const double o1 = Turn(a0, a1, b0);
  const double o2 = Turn(a0, a1, b1);
  const double o3 = Turn(b0, b1, a0);
  const double o4 = Turn(b0, b1, a1);
  if (((o1 < 0.0 && o2 > 0.0) || (o1 > 0.0 && o2 < 0.0)) && ((o3 < 0.0 && o4 > 0.0) || (o3 > 0.0 && o4 < 0.0))) {
    return 0.0f;
  }
  const double best = std::min(std::min(PointSegmentSquared(a0, b0, b1), PointSegmentSquared(a1, b0, b1)),
                               std::min(PointSegmentSquared(b0, a0, a1), PointSegmentSquared(b1, a0, a1)));
  return static_cast<float>(best);
}

namespace Line2 {

bool Intersect(const Vec2& p0, const Vec2& da, const Vec2& p1, const Vec2& db, float& s, float& t) {
  const float k = da.y * db.x - da.x * db.y;
  if (std::fabs(k) < GEOM_EPSILON) {
    s = 0.0f;
    t = 0.0f;
    return false;
  }
  const float dx = p1.x - p0.x;
  const float dy = p1.y - p0.y;
  s = (db.x * dy - db.y * dx) / k;
  t = (da.x * dy - da.y * dx) / k;
  return true;
}

}  // namespace Line2
