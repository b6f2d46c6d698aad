// Projective 4x4 transform, sixteen floats row by row in the layout the
// graphics device takes: a point is the row (x, y, z, 1) multiplied from the
// left. The w column is m[3], m[7], m[11], m[15]; the translation row is
// m[12], m[13], m[14].
#pragma once

#include "math/mat3.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

struct Mat44 {
  float m[16] = {};

  static const Mat44 Identity;

  // dst = the inverse of src by Gauss-Jordan elimination with partial
  // pivoting. When a pivot's magnitude falls below 1e-10 the matrix counts as
  // singular: returns false and dst is left as it was.
  static bool Invert(Mat44& dst, const Mat44& src);

  // dst = a * b: with row vectors, the transform that applies a first, then
  // b. dst may be a or b.
  static Mat44& Multiply(Mat44& dst, const Mat44& a, const Mat44& b);

  // The affine transform as a 4x4 matrix: its rows with a 0 beside each
  // linear row and a 1 beside the translation.
  static Mat44& FromMat34(Mat44& dst, const Mat34& m);

  // x, y, z of dst = row * m, the row's fourth component weighting m's
  // translation; dst's fourth component is the row's. dst may be row.
  static void TransformRow(float (&dst)[4], const float (&row)[4], const Mat34& m);

  // Drops the translation and the w column: m03, m13, m23, m30, m31, m32
  // become 0 and m33 becomes 1.
  static Mat44& ClearTranslationAndW(Mat44& mat);

  // out = the row v times mat. TransformDirection takes (x, y, z, 0),
  // TransformPoint (x, y, z, 1); neither divides by w (ProjectPoint does).
  // out may be v.
  static Vec4& TransformVec4(Vec4& out, const Vec4& v, const Mat44& mat);
  static Vec4& TransformDirection(Vec4& out, const Vec3& v, const Mat44& mat);
  static Vec4& TransformPoint(Vec4& out, const Vec3& v, const Mat44& mat);

  // The small steps the shadow map's fit is built from. Scaling: the
  // diagonal (v.x, v.y, v.z, 1). RotateZ: m times a turn about z, so in
  // every row (x, y) becomes (c x - s y, s x + c y). ScaleXY: the x and y
  // columns times s.x and s.y. MultiplyMat3: every row's (x, y, z) of a
  // times r, its fourth element kept (the translation row too); out may be
  // a. TransformByMat3: (v.x, v.y, v.z) times r, w kept; out may be v.
  static Mat44& Scaling(Mat44& out, const Vec3& v);
  static Mat44& RotateZ(Mat44& m, float angle);
  static Mat44& ScaleXY(Mat44& m, const Vec2& s);
  static Mat44& MultiplyMat3(Mat44& out, const Mat44& a, const Mat3& r);
  static Vec4& TransformByMat3(Vec4& out, const Vec4& v, const Mat3& r);
};

inline constexpr Mat44 Mat44::Identity{
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

static_assert(sizeof(Mat44) == 16 * sizeof(float), "Mat44 is sixteen floats, row by row");

// out = (p, 1) * m divided by its w. A w closer to zero than GEOM_EPSILON is
// replaced by +GEOM_EPSILON when positive and by -GEOM_EPSILON otherwise
// (exact zero included), so the division always has a result. out may be p.
Vec3& ProjectPoint(Vec3& out, const Vec3& p, const Mat44& m);
