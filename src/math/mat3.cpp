#include "math/mat3.h"

#include <cmath>
#include <initializer_list>

#include "math/math_constants.h"

namespace {

// (p, q) becomes (c p - s q, s p + c q) in every row.
void TurnColumns(Mat3& m, float Vec3::*p, float Vec3::*q, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (Vec3* row : {&m.R0, &m.R1, &m.R2}) {
    const float a = row->*p;
    const float b = row->*q;
    row->*p = c * a - s * b;
    row->*q = s * a + c * b;
  }
}

}  // namespace

Mat3& Mat3::RotationZ(Mat3& m, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  m.R0 = Vec3(c, s, 0.0f);
  m.R1 = Vec3(-s, c, 0.0f);
  m.R2 = Vec3(0.0f, 0.0f, 1.0f);
  return m;
}

Mat3& Mat3::Scale(float s) {
  R0.Scale(s);
  R1.Scale(s);
  R2.Scale(s);
  return *this;
}

Vec3& Mat3::Transform(Vec3& out, const Mat3& m, const Vec3& v) {
  const Vec3 r(DotProduct(m.R0, v), DotProduct(m.R1, v), DotProduct(m.R2, v));
  out = r;
  return out;
}

Mat3& Mat3::RotateX(float angle) {
  TurnColumns(*this, &Vec3::y, &Vec3::z, angle);
  return *this;
}

// (x, z) to (c x + s z, c z - s x) is the same turn of the pair (z, x).
Mat3& Mat3::RotateY(float angle) {
  TurnColumns(*this, &Vec3::z, &Vec3::x, angle);
  return *this;
}

Mat3& Mat3::RotateZ(float angle) {
  TurnColumns(*this, &Vec3::x, &Vec3::y, angle);
  return *this;
}

bool InvertMat3(Mat3& dst, const Mat3& src) {
  const float m0 = src.R0.x, m1 = src.R0.y, m2 = src.R0.z;
  const float m3 = src.R1.x, m4 = src.R1.y, m5 = src.R1.z;
  const float m6 = src.R2.x, m7 = src.R2.y, m8 = src.R2.z;

  const float c0 = m4 * m8 - m7 * m5;
  const float det = c0 * m0 - (m8 * m3 - m5 * m6) * m1 + (m7 * m3 - m4 * m6) * m2;
  if (!(std::fabs(det) > GEOM_EPSILON)) {
    return false;
  }
  const float r = 1.0f / det;
  // Cofactors, transposed, over the determinant.
  dst.R0 = Vec3(c0 * r, -r * (m1 * m8 - m7 * m2), r * (m1 * m5 - m2 * m4));
  dst.R1 = Vec3(-r * (m3 * m8 - m6 * m5), r * (m0 * m8 - m6 * m2), -r * (m0 * m5 - m3 * m2));
  dst.R2 = Vec3(r * (m7 * m3 - m6 * m4), -r * (m7 * m0 - m6 * m1), r * (m4 * m0 - m3 * m1));
  return true;
}
