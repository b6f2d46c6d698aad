// Linear 3x3 transform, stored as three rows. Vectors are rows and multiply
// from the left: v maps to v.x * R0 + v.y * R1 + v.z * R2, so applying A and
// then B is the product A * B.
#pragma once

#include "geometry/math/vec3.h"

struct Mat3 {
  Vec3 R0;
  Vec3 R1;
  Vec3 R2;

  static const Mat3 Identity;

  // Fills m with a turn by +angle (radians) about z: rows (cos, sin, 0),
  // (-sin, cos, 0), (0, 0, 1).
  static Mat3& RotationZ(Mat3& m, float angle);
};

inline constexpr Mat3 Mat3::Identity{Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};

static_assert(sizeof(Mat3) == 9 * sizeof(float), "Mat3 is nine floats, row by row");

// out = v.x * R0 + v.y * R1 + v.z * R2. Also takes a Mat34, whose translation
// it ignores. out may be v.
inline Vec3& RotateVector(Vec3& out, const Vec3& v, const Mat3& m) {
  const Vec3 r(v.x * m.R0.x + v.y * m.R1.x + v.z * m.R2.x, v.x * m.R0.y + v.y * m.R1.y + v.z * m.R2.y,
               v.x * m.R0.z + v.y * m.R1.z + v.z * m.R2.z);
  out = r;
  return out;
}

// dst = the full inverse of src (src need not be orthonormal). When the
// determinant's magnitude is not above GEOM_EPSILON, returns false and leaves
// dst as it was.
bool InvertMat3(Mat3& dst, const Mat3& src);
