#include "geometry/closest_point.h"

#include <cmath>

#include "geometry/csg_plane3.h"

namespace Geometry {

float ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& c) {
  Vec3 ab, ap;
  b.Minus(ab, a);
  p.Minus(ap, a);
  const float t = DotProduct(ap, ab) / ab.LengthSquared();
  if (t > 1.0f) {
    c = b;
  } else if (t >= 0.0f) {
    c.SetAddScaled(a, ab, t);
  } else {
    // Behind a, or no t at all for a segment of length 0.
    c = a;
  }
  return std::sqrt(Vec3::DistanceSquared(c, p));
}

float ClosestPointOnTriangle(const Vec3& p, const Vec3& q0, const Vec3& q1, const Vec3& q2, Vec3& c) {
  eCSGPlane3 plane;
  plane.FromPoints(q2, q1, q0);
  const float s = plane.Evaluate(p);

  // Each edge plane holds the edge and the face normal; its normal points
  // away from the triangle.
  const Vec3* corners[3] = {&q0, &q1, &q2};
  for (int i = 0; i < 3; ++i) {
    const Vec3& from = *corners[i];
    const Vec3& to = *corners[(i + 1) % 3];
    Vec3 edge, normal, rel;
    from.Minus(edge, to);
    normal.SetCross(edge, plane.normal);
    p.Minus(rel, from);
    if (DotProduct(normal, rel) > 0.0f) return ClosestPointOnSegment(from, to, p, c);
  }
  c.SetAddScaled(p, plane.normal, -s);
  return s;
}

}  // namespace Geometry
