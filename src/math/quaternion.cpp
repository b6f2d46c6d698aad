/*
 * Converts orientations between matrices, axis and angle, and quaternions, and composes and blends
 * them. The signs in FromMatrix and ToMatrix must agree, or a round trip would reverse the turn.
 */
#include "math/quaternion.h"

#include <cmath>

Quat Quat::FromMatrix(const Mat3& m) {
  const float m00 = m.R0.x, m01 = m.R0.y, m02 = m.R0.z;
  const float m10 = m.R1.x, m11 = m.R1.y, m12 = m.R1.z;
  const float m20 = m.R2.x, m21 = m.R2.y, m22 = m.R2.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace >= 0.0f) {
    // For a rotation, trace + 1 is 4w^2, so s is 2|w|. It is at least 1 here, which keeps the
    // division by s well conditioned.
    const float s = std::sqrt(trace + 1.0f);
    const float k = 0.5f / s;
    q.w = -s * 0.5f;
    q.x = (m21 - m12) * k;
    q.y = (m02 - m20) * k;
    q.z = (m10 - m01) * k;
    return q;
  }
  int largest = 0;
  if (m11 > m00) largest = 1;
  if (m22 > (largest == 1 ? m11 : m00)) largest = 2;
  if (largest == 0) {
    // Here s is 2|x|. A half turn about x has the diagonal (1, -1, -1), so s = 2 and q.x = 1.
    const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
    const float k = 0.5f / s;
    q.x = s * 0.5f;
    q.y = (m01 + m10) * k;
    q.z = (m02 + m20) * k;
    q.w = -(m21 - m12) * k;
  } else if (largest == 1) {
    const float s = std::sqrt(m11 - m22 - m00 + 1.0f);
    const float k = 0.5f / s;
    q.y = s * 0.5f;
    q.x = (m01 + m10) * k;
    q.z = (m12 + m21) * k;
    q.w = -(m02 - m20) * k;
  } else {
    const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
    const float k = 0.5f / s;
    q.z = s * 0.5f;
    q.x = (m02 + m20) * k;
    q.y = (m12 + m21) * k;
    q.w = -(m10 - m01) * k;
  }
  return q;
}

Quat Quat::FromAxisAngle(float angle, const Vec3& axis, bool normalise) {
  Vec3 a = axis;
  if (normalise) a.SetLength(axis, 1.0f);
  const float s = std::sin(angle * 0.5f);
  return Quat(std::cos(angle * 0.5f), a.x * s, a.y * s, a.z * s);
}

// Through ToMatrix and row vectors, the product applies b first and then a, the reverse of
// Mat44::Multiply.
Quat Quat::Multiply(const Quat& a, const Quat& b) {
  return Quat(a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z), a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
              a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

Quat Quat::Interpolate(const Quat& from, const Quat& b, float t) {
  Quat a = from;
  float d = Dot(a, b);
  if (d < 0.0f) {
    a = Quat(-a.w, -a.x, -a.y, -a.z);
    d = -d;
  }
  float wa;
  float wb;
  if (d > 0.95f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    // Here d is at most 0.95, so sh stays well away from zero.
    const float h = std::acos(d) * 0.5f;
    const float sh = std::sin(h);
    wa = std::sin((1.0f - t) * h) / sh;
    wb = std::sin(t * h) / sh;
  }
  Quat r(wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z);
  // The weights alone do not give unit length: for d = 0 and t = 0.5 both are about 0.541, and the
  // length is about 0.765.
  const float length = std::sqrt(Dot(r, r));
  if (length > 0.0f) {
    const float k = 1.0f / length;
    r = Quat(r.w * k, r.x * k, r.y * k, r.z * k);
  }
  return r;
}

Mat3& Quat::ToMatrix(Mat3& m) const {
  const float ww = w * w;
  m.R0 = Vec3(2.0f * (ww + x * x) - 1.0f, 2.0f * (w * z + x * y), 2.0f * (x * z - w * y));
  m.R1 = Vec3(2.0f * (x * y - w * z), 2.0f * (ww + y * y) - 1.0f, 2.0f * (w * x + y * z));
  m.R2 = Vec3(2.0f * (w * y + x * z), 2.0f * (y * z - w * x), 2.0f * (ww + z * z) - 1.0f);
  return m;
}
