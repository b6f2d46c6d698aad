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

Vec3& Vec3::ClampLength(float max) {
  const float q = LengthSquared();
  if (q > max * max) Scale(max / std::sqrt(q));
  return *this;
}

