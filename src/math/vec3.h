// 3D point or direction; z is up.
#pragma once

#include <cmath>

#include "math/math_constants.h"
#include "math/vec2.h"

struct Mat44;

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static const Vec3 Zero;
  static const Vec3 One;
  static const Vec3 UnitX;
  static const Vec3 UnitY;
  static const Vec3 UnitZ;
  static const Vec3 NegUnitX;
  static const Vec3 NegUnitY;
  static const Vec3 NegUnitZ;

  // out = this + v.
  Vec3& Plus(Vec3& out, const Vec3& v) const {
    out.x = x + v.x;
    out.y = y + v.y;
    out.z = z + v.z;
    return out;
  }
  // out = this - v.
  Vec3& Minus(Vec3& out, const Vec3& v) const {
    out.x = x - v.x;
    out.y = y - v.y;
    out.z = z - v.z;
    return out;
  }
  Vec3& Add(const Vec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  Vec3& Scale(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // this = v * s.
  Vec3& SetScaled(const Vec3& v, float s) {
    x = v.x * s;
    y = v.y * s;
    z = v.z * s;
    return *this;
  }
  // this = a + b * s.
  Vec3& SetAddScaled(const Vec3& a, const Vec3& b, float s) {
    x = a.x + b.x * s;
    y = a.y + b.y * s;
    z = a.z + b.z * s;
    return *this;
  }
  // out = this * (1 / s). A divisor too small for its reciprocal to be finite
  // (zero included) has no result: out becomes Zero.
  Vec3& DivideTo(Vec3& out, float s) const;

  // this = a x b. a or b may be this vector.
  Vec3& SetCross(const Vec3& a, const Vec3& b) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
    return *this;
  }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const;

  // this = v scaled to length len; returns the old length of v. A vector whose
  // squared length is not above GEOM_EPSILON_SQ becomes UnitZ * len and 0 is
  // returned. v may be this vector.
  float SetLength(const Vec3& v, float len) {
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

  static float DistanceSquared(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
  }

  // Projective transform of this point by m, in place (see ProjectPoint).
  Vec3& TransformProjective(const Mat44& m);

  // out = -this (also used on the three coefficients of a 2D line).
  Vec3& Negated(Vec3& out) const {
    out.x = -x;
    out.y = -y;
    out.z = -z;
    return out;
  }
  // When the squared length exceeds max * max, scales this vector to length
  // max (the direction is kept); otherwise leaves it.
  Vec3& ClampLength(float max);
  // Scales this in place to length len; returns the old length. Falls back
  // like SetLength: a vector too short to scale becomes (0, 0, len), 0 is
  // returned.
  float ScaleToLength(float len) { return SetLength(*this, len); }

  // Squared distance between a and b on the map plane (z of a ignored).
  static float DistanceSquaredXY(const Vec3& a, const Vec2& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
  }
};

inline constexpr Vec3 Vec3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::One{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 Vec3::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::UnitZ{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 Vec3::NegUnitX{-1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::NegUnitY{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 Vec3::NegUnitZ{0.0f, 0.0f, -1.0f};

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is copied as three 32-bit words");

// out = v * s.
inline Vec3& ScaleVec3(Vec3& out, const Vec3& v, float s) { return out.SetScaled(v, s); }

// As Vec3::SetLength into out; v is left alone unless it is out.
inline void ScaleToLength(Vec3& out, const Vec3& v, float len) { out.SetLength(v, len); }

inline float DotProduct(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Value forms of Minus, Negated and SetCross, for expressions.
inline Vec3 Difference(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 Opposite(const Vec3& v) { return Vec3(-v.x, -v.y, -v.z); }
inline Vec3 CrossProduct(const Vec3& a, const Vec3& b) {
  Vec3 out;
  return out.SetCross(a, b);
}
