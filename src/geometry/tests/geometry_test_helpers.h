// Small builders and comparisons shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "geometry/bounding_area.h"
#include "geometry/rect3.h"
#include "geometry/segment3.h"
#include "geometry/trace_volume.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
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

// A quarter turn in radians, for TurnZ.
constexpr float kQuarterTurn = 1.5707964f;

// A turn by angle (radians) about z followed by the translation.
inline Mat34 TurnZ(float angle, const Vec3& t) {
  Mat34 m;
  Mat3::RotationZ(m, angle);
  m.T = t;
  return m;
}

}  // namespace GeometryTest

#include <random>

namespace GeometryTest {

// A random rigid placement: a rotation from a uniformly drawn unit
// quaternion, and a translation within reach on each axis.
inline Mat34 RandomPlacement(std::mt19937& random, float reach) {
  std::normal_distribution<float> normal(0.0f, 1.0f);
  float w = normal(random), x = normal(random), y = normal(random), z = normal(random);
  const float length = std::sqrt(w * w + x * x + y * y + z * z);
  w /= length;
  x /= length;
  y /= length;
  z /= length;
  Mat34 m;
  // Rows: the images of the local axes.
  m.R0 = Vec3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
  m.R1 = Vec3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
  m.R2 = Vec3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
  std::uniform_real_distribution<float> offset(-reach, reach);
  m.T = Vec3(offset(random), offset(random), offset(random));
  return m;
}

// The world point in the frame of the rigid placement, computed from its
// rows directly.
inline Vec3 LocalOf(const Mat34& m, const Vec3& p) {
  const Vec3 d(p.x - m.T.x, p.y - m.T.y, p.z - m.T.z);
  return Vec3(d.x * m.R0.x + d.y * m.R0.y + d.z * m.R0.z, d.x * m.R1.x + d.y * m.R1.y + d.z * m.R1.z,
              d.x * m.R2.x + d.y * m.R2.y + d.z * m.R2.z);
}

// A polygon area of the given corners, centre and radius.
inline eBoundingPolygon2 Polygon(std::initializer_list<Vec2> points, const Vec2& centre, float radius) {
  eBoundingPolygon2 p;
  const std::vector<Vec2> v(points);
  p.outline.Init(v, centre);
  p.radius = radius;
  return p;
}

// A rigid placement with its inverse.
inline TraceVolume::ePlacementPair Pair(const Mat34& world) {
  TraceVolume::ePlacementPair pair;
  pair.world = world;
  EXPECT_TRUE(InvertMat34(pair.inverse, world));
  return pair;
}

}  // namespace GeometryTest
