#include "math/segment2.h"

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

float Segment2::DistanceSquared(const Segment2& a, const Segment2& b) {
  Vec2 w;
  b.start.Minus(w, a.start);
  const float c = DotProduct(a.direction, b.direction);
  const float d = DotProduct(a.direction, w);
  const float e = DotProduct(b.direction, w);
  const float denom = 1.0f - c * c;

  float s = 0.0f;
  bool interior = false;
  if (std::fabs(denom) >= GEOM_EPSILON) {
    s = (d - c * e) / denom;
    if (s < 0.0f) {
      s = 0.0f;
    } else if (s > a.length) {
      s = a.length;
    } else {
      interior = true;
    }
  }

  float t = c * s - e;
  if (t < 0.0f) {
    t = 0.0f;
    s = d;
    ClampFloat(s, 0.0f, a.length);
  } else if (t > b.length) {
    t = b.length;
    s = b.length * c + d;
    ClampFloat(s, 0.0f, a.length);
  } else if (interior) {
    // Both closest points of the two lines lie on the segments: in the plane
    // that is where the segments cross.
    return 0.0f;
  }

  w.AddScaled(b.direction, t);
  w.AddScaled(a.direction, -s);
  return w.LengthSquared();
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
