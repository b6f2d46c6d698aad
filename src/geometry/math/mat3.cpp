/*
 * Builds a rotation about z and inverts a general 3x3 matrix by cofactors.
 */
#include "geometry/math/mat3.h"

#include <cmath>

#include "geometry/math/math_constants.h"

Mat3& Mat3::RotationZ(Mat3& m, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  m.R0 = Vec3(c, s, 0.0f);
  m.R1 = Vec3(-s, c, 0.0f);
  m.R2 = Vec3(0.0f, 0.0f, 1.0f);
  return m;
}

bool InvertMat3(Mat3& dst, const Mat3& src) {
  // Copying the elements first lets dst be the same matrix as src.
  const float m0 = src.R0.x, m1 = src.R0.y, m2 = src.R0.z;
  const float m3 = src.R1.x, m4 = src.R1.y, m5 = src.R1.z;
  const float m6 = src.R2.x, m7 = src.R2.y, m8 = src.R2.z;

  const float c0 = m4 * m8 - m7 * m5;
  const float det = c0 * m0 - (m8 * m3 - m5 * m6) * m1 + (m7 * m3 - m4 * m6) * m2;
  // Written negated so that a NaN determinant fails too; nothing has been stored in dst yet.
  if (!(std::fabs(det) > GEOM_EPSILON)) {
    return false;
  }
  // For the diagonal 2, 4, 5 the determinant is 40 and c0 is 20, so the first element becomes 0.5.
  const float r = 1.0f / det;
  // Cofactors, transposed, over the determinant.
  dst.R0 = Vec3(c0 * r, -r * (m1 * m8 - m7 * m2), r * (m1 * m5 - m2 * m4));
  dst.R1 = Vec3(-r * (m3 * m8 - m6 * m5), r * (m0 * m8 - m6 * m2), -r * (m0 * m5 - m3 * m2));
  dst.R2 = Vec3(r * (m7 * m3 - m6 * m4), -r * (m7 * m0 - m6 * m1), r * (m4 * m0 - m3 * m1));
  return true;
}
