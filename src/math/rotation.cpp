#include "math/rotation.h"

#include <algorithm>
#include <cmath>

#include "math/math_constants.h"

namespace {

// A unit vector perpendicular to dir, for when the caller's own choice
// degenerates: UnitZ flattened against dir (exactly UnitZ when dir is
// horizontal), or UnitX flattened against dir when dir is near vertical.
Vec3 PerpendicularTo(const Vec3& dir) {
  const float q = dir.LengthSquared();
  if (!(q > GEOM_EPSILON_SQ)) {
    return Vec3::UnitZ;
  }
  Vec3 d;
  d.SetScaled(dir, 1.0f / std::sqrt(q));
  Vec3 w;
  w.SetAddScaled(Vec3::UnitZ, d, -d.z);
  if (w.LengthSquared() <= 0.5f) {
    w.SetAddScaled(Vec3::UnitX, d, -d.x);
  }
  w.SetLength(w, 1.0f);
  return w;
}

}  // namespace

Mat3& MakeAxisAngleRotation(Mat3& m, const Vec3& axis, float angle) {
  const float x = axis.x, y = axis.y, z = axis.z;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  m.R0 = Vec3(c + t * x * x, t * x * y - s * z, t * x * z + s * y);
  m.R1 = Vec3(t * x * y + s * z, c + t * y * y, t * y * z - s * x);
  m.R2 = Vec3(t * x * z - s * y, t * y * z + s * x, c + t * z * z);
  return m;
}

Mat3& BuildBasisFromDirection(Mat3& m, const Vec3& dir, const Vec3& hint) {
  const Vec3 d = dir;
  Vec3 up = hint;
  if (std::fabs(up.x - d.x) <= GEOM_EPSILON && std::fabs(up.y - d.y) <= GEOM_EPSILON &&
      std::fabs(up.z - d.z) <= GEOM_EPSILON) {
    up = std::fabs(d.x) > std::fabs(d.z) ? Vec3::UnitZ : Vec3::UnitX;
  }
  Vec3 w;
  w.SetAddScaled(up, d, -DotProduct(d, up));
  const float q = w.LengthSquared();
  Vec3 r0;
  if (q > GEOM_EPSILON_SQ) {
    const float len = std::sqrt(q);
    r0 = Vec3(w.x / len, w.y / len, w.z / len);
  } else {
    r0 = PerpendicularTo(d);
  }
  m.R2 = d;
  m.R0 = r0;
  m.R1.SetCross(d, r0);
  return m;
}

Mat34& RotationBetween(Mat34& m, const Vec3& a, const Vec3& b) {
  const float cos_theta = std::clamp(DotProduct(a, b), -1.0f, 1.0f);
  const float theta = std::acos(cos_theta);
  Vec3 axis;
  axis.SetCross(b, a);
  const float q = axis.LengthSquared();
  if (q > GEOM_EPSILON_SQ) {
    axis.Scale(1.0f / std::sqrt(q));
  } else if (cos_theta < 0.0f) {
    // Opposite directions: any axis perpendicular to a turns it onto b.
    axis = PerpendicularTo(a);
  } else {
    // Same direction: the angle is zero, so the axis does not matter.
    axis = Vec3::UnitZ;
  }
  MakeAxisAngleRotation(m, axis, theta);
  m.T = Vec3::Zero;
  return m;
}

namespace Geometry {

Mat34& BasisFromAxis(Mat34& m, const Vec3& d, const Vec3& up) {
  BuildBasisFromDirection(m, d, up);
  m.T = Vec3::Zero;
  return m;
}

}  // namespace Geometry
