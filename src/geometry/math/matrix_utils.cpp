/*
 * Implements the shared matrix helpers for row vectors. The three axis turns differ only in the
 * pair of columns they hand to TurnColumns, and the point and direction transforms differ only in
 * the w they hand to TransformVec4. Results are built in a local before out is written, so out may
 * be the input vector.
 */
#include "geometry/math/matrix_utils.h"

#include <cmath>
#include <initializer_list>

Mat3& ScaleMat3(Mat3& m, float s) {
  m.R0.Scale(s);
  m.R1.Scale(s);
  m.R2.Scale(s);
  return m;
}

Vec3& TransformByRows(Vec3& out, const Mat3& m, const Vec3& v) {
  const Vec3 r(DotProduct(m.R0, v), DotProduct(m.R1, v), DotProduct(m.R2, v));
  out = r;
  return out;
}

namespace {

// (p, q) becomes (c p - s q, s p + c q) in every row.
void TurnColumns(Mat3& m, float Vec3::*p, float Vec3::*q, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (Vec3* row : {&m.R0, &m.R1, &m.R2}) {
    // Both old values are needed for both results, so they are read before either is overwritten.
    const float a = row->*p;
    const float b = row->*q;
    row->*p = c * a - s * b;
    row->*q = s * a + c * b;
  }
}

}  // namespace

Mat3& RotateMat3X(Mat3& m, float angle) {
  TurnColumns(m, &Vec3::y, &Vec3::z, angle);
  return m;
}

// (x, z) to (c x + s z, c z - s x) is the same turn of the pair (z, x).
Mat3& RotateMat3Y(Mat3& m, float angle) {
  TurnColumns(m, &Vec3::z, &Vec3::x, angle);
  return m;
}

Mat3& RotateMat3Z(Mat3& m, float angle) {
  TurnColumns(m, &Vec3::x, &Vec3::y, angle);
  return m;
}

Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p) {
  Vec3 local;
  // The translation comes off before the turn back, the reverse of the forward order. Multiplying
  // by the transpose undoes only a pure rotation, not a scale.
  p.Minus(local, m.T);
  return TransformByRows(out, m, local);
}

Mat44& ClearTranslationAndW(Mat44& m) {
  // Elements 3, 7 and 11 are the w column, 12 to 14 the translation row.
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  m.m[15] = 1.0f;
  return m;
}

Vec4& TransformVec4(Vec4& out, const Vec4& v, const Mat44& mat) {
  const float* m = mat.m;
  const Vec4 r(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
               v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
               v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
  out = r;
  return out;
}

Vec4& TransformDirection(Vec4& out, const Vec3& v, const Mat44& m) {
  // With w = 0 the translation row contributes nothing; TransformPoint's w = 1 adds it once.
  return TransformVec4(out, Vec4(v.x, v.y, v.z, 0.0f), m);
}

Vec4& TransformPoint(Vec4& out, const Vec3& v, const Mat44& m) {
  return TransformVec4(out, Vec4(v.x, v.y, v.z, 1.0f), m);
}
