// A rectangle in space: the core of a lozenge. Its points are
// origin + s * axis0 + t * axis1 for s in [0, length] and t in [0, width];
// (s, t) are the rectangle coordinates of such a point.
#pragma once

#include "math/mat34.h"
#include "math/vec3.h"

struct Rect3 {
  float length = 0.0f;  // extent along axis0
  float width = 0.0f;   // extent along axis1
  // Rows axis0, axis1, normal (orthonormal); the translation is the origin,
  // the corner at rectangle coordinates (0, 0).
  Mat34 frame;

  const Vec3& Axis0() const { return frame.R0; }
  const Vec3& Axis1() const { return frame.R1; }
  const Vec3& Normal() const { return frame.R2; }
  const Vec3& Origin() const { return frame.T; }

  // out = (axis0 . v, axis1 . v, normal . v). Applied to p - origin it gives
  // the local coordinates of the point p. out may be v.
  Vec3& ToLocal(Vec3& out, const Vec3& v) const {
    const Vec3 r(v.x * frame.R0.x + v.y * frame.R0.y + v.z * frame.R0.z,
                 v.x * frame.R1.x + v.y * frame.R1.y + v.z * frame.R1.z,
                 v.x * frame.R2.x + v.y * frame.R2.y + v.z * frame.R2.z);
    out = r;
    return out;
  }

  // out = base + a * u + b * v: the point of a rectangle (or plane) spanned
  // by u and v at the coordinates (a, b). out may alias any input.
  static Vec3& PointAt(Vec3& out, const Vec3& base, const Vec3& u, float a, const Vec3& v, float b) {
    const Vec3 r(base.x + a * u.x + b * v.x, base.y + a * u.y + b * v.y, base.z + a * u.z + b * v.z);
    out = r;
    return out;
  }
  // The point of this rectangle at rectangle coordinates (s, t).
  Vec3 PointAt(float s, float t) const {
    Vec3 out;
    return PointAt(out, frame.T, frame.R0, s, frame.R1, t);
  }
};
