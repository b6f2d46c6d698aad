// Affine transform: the linear rows R0, R1, R2 (a Mat3, usable wherever only
// the linear part matters) followed by the translation T. A point p maps to
// p.x * R0 + p.y * R1 + p.z * R2 + T; a direction maps without T.
#pragma once

#include "math/mat3.h"
#include "math/vec3.h"

struct Mat34 : Mat3 {
  Vec3 T;

  // The identity rows with a zero translation.
  static const Mat34 Identity;
};

inline constexpr Mat34 Mat34::Identity{Mat3::Identity, Vec3::Zero};

static_assert(sizeof(Mat34) == 12 * sizeof(float), "Mat34 is the nine linear floats, then the translation");

// out = p.x * R0 + p.y * R1 + p.z * R2 + T. out may be p.
inline Vec3& TransformPoint(Vec3& out, const Vec3& p, const Mat34& m) {
  const Vec3 r(p.x * m.R0.x + p.y * m.R1.x + p.z * m.R2.x + m.T.x, p.x * m.R0.y + p.y * m.R1.y + p.z * m.R2.y + m.T.y,
               p.x * m.R0.z + p.y * m.R1.z + p.z * m.R2.z + m.T.z);
  out = r;
  return out;
}

// The point p in the local frame of the rigid transform m: Mat3::Transform of
// m's rotation applied to p - m.T. out may be p.
Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p);

// dst = a * b: the transform that applies a first, then b.
Mat34& MultiplyMat34(Mat34& dst, const Mat34& a, const Mat34& b);

// dst = the inverse of src, so that it maps TransformPoint(p, src) back to p.
// Fails like InvertMat3 (false, dst untouched) on a near-singular linear part.
bool InvertMat34(Mat34& dst, const Mat34& src);
