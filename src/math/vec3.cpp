#include "math/vec3.h"

#include <cfloat>
#include <cmath>

#include "math/math_constants.h"

Vec3& Vec3::DivideTo(Vec3& out, float s) const {
  // Below the smallest normal float the reciprocal may overflow; dividing by
  // such a value gives no usable result, so the vector collapses to zero.
  if (!(std::fabs(s) >= FLT_MIN)) {
    out = Zero;
    return out;
  }
  const float r = 1.0f / s;
  out.x = x * r;
  out.y = y * r;
  out.z = z * r;
  return out;
}

float Vec3::Length() const { return std::sqrt(LengthSquared()); }

float Vec3::SetLength(const Vec3& v, float len) {
  const float q = v.LengthSquared();
  if (q > GEOM_EPSILON_SQ) {
    const float old = std::sqrt(q);
    const float k = len / old;
    x = v.x * k;
    y = v.y * k;
    z = v.z * k;
    return old;
  }
  *this = Vec3(0.0f, 0.0f, len);
  return 0.0f;
}

Vec3& Vec3::ClampLength(float max) {
  const float q = LengthSquared();
  if (q > max * max) Scale(max / std::sqrt(q));
  return *this;
}

void ScaleToLength(Vec3& out, const Vec3& v, float len) { out.SetLength(v, len); }
