// 2D point or direction on the map plane.
#pragma once

class eSDLReader;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  static const Vec2 Zero;
  static const Vec2 One;
  static const Vec2 UnitX;
  static const Vec2 UnitY;
  static const Vec2 NegUnitX;
  static const Vec2 NegUnitY;

  Vec2& Set(float x_, float y_) {
    x = x_;
    y = y_;
    return *this;
  }
  Vec2& Assign(const Vec2& v) {
    x = v.x;
    y = v.y;
    return *this;
  }
  // out = this - v.
  Vec2& Minus(Vec2& out, const Vec2& v) const {
    out.x = x - v.x;
    out.y = y - v.y;
    return out;
  }
  // this = v * s.
  Vec2& SetScaled(const Vec2& v, float s) {
    x = v.x * s;
    y = v.y * s;
    return *this;
  }
  float LengthSquared() const { return x * x + y * y; }

  // this = v scaled to length len; returns the old length of v. A vector whose
  // squared length is not above GEOM_EPSILON (the plain epsilon) becomes
  // UnitX, unscaled, and 0 is returned. v may be this vector.
  float SetLength(const Vec2& v, float len);

  // out = -this.
  Vec2& Negated(Vec2& out) const {
    out.x = -x;
    out.y = -y;
    return out;
  }
  // out = v * s.
  static Vec2& Scale(Vec2& out, const Vec2& v, float s) {
    out.x = v.x * s;
    out.y = v.y * s;
    return out;
  }
  // this += v * s.
  Vec2& AddScaled(const Vec2& v, float s) {
    x += v.x * s;
    y += v.y * s;
    return *this;
  }
  // Scales this in place to length len; returns the old length. Falls back
  // like SetLength: a short vector becomes UnitX (unscaled) and 0 is returned.
  float ScaleToLength(float len) { return SetLength(*this, len); }

  // Up to two numbers from a text data file: both 0, then x when a number
  // follows, then y when another number follows; anything else is left
  // unread. Defined with the reader (io/sdl_vec2.cpp): callers link io.
  Vec2& Load(eSDLReader& reader);
};

inline constexpr Vec2 Vec2::Zero{0.0f, 0.0f};
inline constexpr Vec2 Vec2::One{1.0f, 1.0f};
inline constexpr Vec2 Vec2::UnitX{1.0f, 0.0f};
inline constexpr Vec2 Vec2::UnitY{0.0f, 1.0f};
inline constexpr Vec2 Vec2::NegUnitX{-1.0f, 0.0f};
inline constexpr Vec2 Vec2::NegUnitY{0.0f, -1.0f};

static_assert(sizeof(Vec2) == 2 * sizeof(float), "Vec2 is copied as two 32-bit words");

// out = v * s, the factor given first.
inline Vec2& ScaledVec2(Vec2& out, float s, const Vec2& v) { return Vec2::Scale(out, v, s); }

inline float DotProduct(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
