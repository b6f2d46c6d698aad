// Linear 3x3 transform, stored as three rows. Vectors are rows and multiply
// from the left: v maps to v.x * R0 + v.y * R1 + v.z * R2, so applying A and
// then B is the product A * B.
#pragma once

#include "math/vec3.h"

struct RotationScale;

struct Mat3 {
  Vec3 R0;
  Vec3 R1;
  Vec3 R2;

  static const Mat3 Identity;

  // Fills m with a turn by +angle (radians) about z: rows (cos, sin, 0),
  // (-sin, cos, 0), (0, 0, 1).
  static Mat3& RotationZ(Mat3& m, float angle);

  // Every element times s.
  Mat3& Scale(float s);

  // out = (R0 . v, R1 . v, R2 . v): v multiplied by the transpose, which for a
  // rotation is the inverse rotation (RotateVector is the forward one). out
  // may be v.
  static Vec3& Transform(Vec3& out, const Mat3& m, const Vec3& v);

  // Turn the columns of every row in place, with c and s the cosine and sine
  // of the angle: X turns (y, z) to (c y - s z, s y + c z), Z turns (x, y) to
  // (c x - s y, s x + c y), and Y turns (x, z) to (c x + s z, c z - s x).
  // m.RotateZ(a) equals m times RotationZ(a).
  Mat3& RotateX(float angle);
  Mat3& RotateY(float angle);
  Mat3& RotateZ(float angle);

  // The matrix of an angles-and-scale record (see rotation_scale.h):
  // RotationZ(angle1) * RotationY(angle2) * RotationZ(angle3), every row times
  // the scale, with RotationY(t) the rows (cos t, 0, -sin t), (0, 1, 0),
  // (sin t, 0, cos t):
  //   ( c1 c2 c3 - s1 s3,  c1 c2 s3 + s1 c3, -c1 s2)
  //   (-s1 c2 c3 - c1 s3, -s1 c2 s3 + c1 c3,  s1 s2)
  //   ( s2 c3,             s2 s3,             c2   )
  Mat3& SetRotationScale(const RotationScale& r);

  // The inverse split of SetRotationScale. The scale is the length of R0; a
  // row too short to normalise (squared length not above GEOM_EPSILON_SQ)
  // counts as the z axis of length 0. When angle2 is within 0.00001 of zero
  // only the sum angle1 + angle3 is defined: it goes to angle1 (brought into
  // -pi..pi) and angle3 becomes 0. Returns true when the matrix has a uniform
  // scale: R1 and R2 as long as R0 within 0.00001.
  static bool GetRotationScale(const Mat3& m, RotationScale& r);
};

inline constexpr Mat3 Mat3::Identity{Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};

static_assert(sizeof(Mat3) == 9 * sizeof(float), "Mat3 is nine floats, row by row");

// The value form of Mat3::Transform: M v for a matrix stored by rows.
inline Vec3 Transformed(const Mat3& m, const Vec3& v) {
  Vec3 out;
  return Mat3::Transform(out, m, v);
}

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
