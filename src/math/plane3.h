// A plane in space: the signed distance of p is normal . p + d, positive on
// the side the normal points to.
#pragma once

#include "math/box3.h"
#include "math/vec3.h"

struct Plane3 {
  Vec3 normal;
  float d = 0.0f;

  // The plane through a, b and c, its normal (b - a) x (c - a) normalised.
  // Collinear or coincident points leave no normal: it becomes UnitZ, and the
  // plane runs through a.
  Plane3& FromPoints(const Vec3& a, const Vec3& b, const Vec3& c);

  float Evaluate(const Vec3& p) const { return DotProduct(normal, p) + d; }

  // Whether the whole box lies strictly on the negative side.
  bool BoxBehind(const Box3& box) const;

  // The normal and offset of the plane through three points, as FromPoints
  // computes them; shared with the clipping plane.
  static void NormalFromPoints(Vec3& normal, float& d, const Vec3& a, const Vec3& b, const Vec3& c);
};
