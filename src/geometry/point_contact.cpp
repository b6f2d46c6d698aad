/*
 * Measures a point against a line or a plane by projecting it onto the shape.
 */
#include "geometry/point_contact.h"

#include "math/math_constants.h"

bool PointContact::FromLine(const Vec3& origin, const Vec3& direction, const Vec3& p, PointContact& out) {
  Vec3 rel;
  p.Minus(rel, origin);
  const float along = DotProduct(rel, direction);
  out.pointOnShape.SetAddScaled(origin, direction, along);
  Vec3 v;
  p.Minus(v, out.pointOnShape);
  // A near-zero offset has no usable direction to normalise, hence the fixed one below.
  if (v.LengthSquared() > GEOM_EPSILON_SQ) {
    out.distance = out.direction.SetLength(v, 1.0f);
  } else {
    out.direction = Vec3::UnitZ;
    out.distance = 0.0f;
  }
  out.queryPoint = p;
  return false;
}

bool PointContact::FromPlane(const Plane3& plane, const Vec3& p, PointContact& out) {
  out.distance = plane.Evaluate(p);
  out.direction = plane.normal;
  // The signed distance works from both sides: at -2 the point moves 2 units along the normal.
  out.pointOnShape.SetAddScaled(p, plane.normal, -out.distance);
  out.queryPoint = p;
  return out.distance < 0.0f;
}
