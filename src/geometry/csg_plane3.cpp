/*
 * Measures points and rays against a plane through normal . p + d, which is positive on the side
 * the normal faces.
 */
#include "geometry/csg_plane3.h"

#include <cmath>

int eCSGObject::Classify(const Vec3& /*p*/, Classification& /*out*/) const { return 0; }

eCSGPlane3& eCSGPlane3::FromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
  Plane3::NormalFromPoints(normal, d, a, b, c);
  return *this;
}

int eCSGPlane3::Classify(const Vec3& p, Classification& out) const {
  out.normal = normal;
  out.value = Evaluate(p);
  return out.value < 0.0f ? 1 : 0;
}

float eCSGPlane3::RayDistance(const Vec3& origin, const Vec3& direction, const eCSGPlane3& plane) {
  const float along = DotProduct(plane.normal, direction);
  if (std::fabs(along) < 0.0001f) return 1e38f;
  // Normal (0, 0, 1), d = -5, origin z = 2, direction z = 1 gives 3; a negative result lies behind
  // the origin.
  return (-plane.d - DotProduct(plane.normal, origin)) / along;
}
