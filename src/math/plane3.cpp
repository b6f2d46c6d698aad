/*
 * Derives a plane from three points and tests whether a box lies wholly behind one.
 */
#include "math/plane3.h"

#include <cmath>

#include "math/math_constants.h"

void Plane3::NormalFromPoints(Vec3& normal, float& d, const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 ab;
  Vec3 ac;
  b.Minus(ab, a);
  c.Minus(ac, a);
  Vec3 n;
  n.SetCross(ab, ac);
  // The length of n is twice the triangle's area, so very small triangles take the fallback too.
  if (n.LengthSquared() > GEOM_EPSILON_SQ) {
    n.SetLength(n, 1.0f);
  } else {
    n = Vec3::UnitZ;
  }
  normal = n;
  d = -DotProduct(n, a);
}

Plane3& Plane3::FromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
  NormalFromPoints(normal, d, a, b, c);
  return *this;
}

bool Plane3::BoxBehind(const Box3& box) const {
  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  // The farthest a corner reaches along the normal. With normal UnitZ, d = -5 and z from 0 to 4,
  // -3 + 2 = -1: behind.
  const float reach = std::fabs(normal.x) * half.x + std::fabs(normal.y) * half.y + std::fabs(normal.z) * half.z;
  return Evaluate(centre) + reach < 0.0f;
}
