// Small builders and comparisons shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "geometry/rect3.h"
#include "geometry/segment3.h"
#include "testsupport/math_near.h"

namespace GeometryTest {

using TestSupport::Near;

inline Segment3 MakeSegment(const Vec3& start, const Vec3& end) {
  Segment3 s;
  s.start = start;
  s.end = end;
  Vec3 d;
  end.Minus(d, start);
  s.length = s.direction.SetLength(d, 1.0f);
  return s;
}

// axis0 and axis1 must be orthonormal; the normal is axis0 x axis1.
inline Rect3 MakeRect(const Vec3& origin, const Vec3& axis0, float length, const Vec3& axis1, float width) {
  Rect3 r;
  r.length = length;
  r.width = width;
  r.frame.R0 = axis0;
  r.frame.R1 = axis1;
  r.frame.R2.SetCross(axis0, axis1);
  r.frame.T = origin;
  return r;
}

inline Mat34 Translation(const Vec3& t) {
  Mat34 m;
  static_cast<Mat3&>(m) = Mat3::Identity;
  m.T = t;
  return m;
}

// A turn by angle (radians) about z followed by the translation.
inline Mat34 TurnZ(float angle, const Vec3& t) {
  Mat34 m;
  Mat3::RotationZ(m, angle);
  m.T = t;
  return m;
}

}  // namespace GeometryTest
