// Where a point stands relative to a line or a plane: the direction from the
// shape towards the point, the distance, and the nearest point of the shape.
#pragma once

#include "math/plane3.h"
#include "math/vec3.h"

struct PointContact {
  Vec3 direction;  // unit, from the shape towards the point
  float distance = 0.0f;
  Vec3 pointOnShape;
  Vec3 queryPoint;

  // The line through origin along the unit direction. A point on the line has
  // distance 0 and the direction UnitZ. Returns false: a line has no inside.
  static bool FromLine(const Vec3& origin, const Vec3& direction, const Vec3& p, PointContact& out);

  // The signed distance from the plane (negative behind it) with the plane's
  // normal as direction. Returns true when the point lies behind the plane.
  static bool FromPlane(const Plane3& plane, const Vec3& p, PointContact& out);
};
