#include "math/rotation_scale.h"

#include <cmath>

#include "math/math_constants.h"

// The two Mat3 operations on the record live here, with the record.

Mat3& Mat3::SetRotationScale(const RotationScale& r) {
  const float c1 = std::cos(r.angle1), s1 = std::sin(r.angle1);
  const float c2 = std::cos(r.angle2), s2 = std::sin(r.angle2);
  const float c3 = std::cos(r.angle3), s3 = std::sin(r.angle3);
  R0 = Vec3(c1 * c2 * c3 - s1 * s3, c1 * c2 * s3 + s1 * c3, -c1 * s2);
  R1 = Vec3(-s1 * c2 * c3 - c1 * s3, -s1 * c2 * s3 + c1 * c3, s1 * s2);
  R2 = Vec3(s2 * c3, s2 * s3, c2);
  return Scale(r.scale);
}

bool Mat3::GetRotationScale(const Mat3& matrix, RotationScale& r) {
  Mat3 m;
  const float length0 = m.R0.SetLength(matrix.R0, 1.0f);
  const float length1 = m.R1.SetLength(matrix.R1, 1.0f);
  const float length2 = m.R2.SetLength(matrix.R2, 1.0f);
  r.scale = length0;

  // Undo the last turn about z, which brings R2 into the (x, z) plane, then
  // the turn about y, which brings it onto the z axis; R0 is then the first
  // turn about z alone.
  r.angle3 = std::atan2(m.R2.y, m.R2.x);
  m.RotateZ(-r.angle3);
  r.angle2 = std::atan2(m.R2.x, m.R2.z);
  m.RotateY(-r.angle2);
  r.angle1 = std::atan2(m.R0.y, m.R0.x);

  if (std::fabs(r.angle2) < GEOM_EPSILON) {
    // Without the turn about y both z turns are one: keep their sum.
    constexpr float kPi = 3.1415927f;
    float sum = r.angle1 + r.angle3;
    if (sum > kPi) {
      sum -= 2.0f * kPi;
    } else if (sum < -kPi) {
      sum += 2.0f * kPi;
    }
    r.angle1 = sum;
    r.angle3 = 0.0f;
  }
  return std::fabs(length1 - length0) <= GEOM_EPSILON && std::fabs(length2 - length0) <= GEOM_EPSILON;
}

RotationScale& AnglesToDegrees(RotationScale& r) {
  r.angle1 *= 57.29578f;
  r.angle2 *= 57.29578f;
  r.angle3 *= 57.29578f;
  return r;
}

RotationScale& AnglesToRadians(RotationScale& r) {
  r.angle1 *= 0.017453292f;
  r.angle2 *= 0.017453292f;
  r.angle3 *= 0.017453292f;
  return r;
}
