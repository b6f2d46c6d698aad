// Homogeneous row 4-vector: the operand and result of the 4x4 transforms
// (see mat44.h).
#pragma once

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static const Vec4 Zero;
  static const Vec4 UnitX;
  static const Vec4 UnitY;
  static const Vec4 UnitZ;
};

inline constexpr Vec4 Vec4::Zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::UnitX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::UnitY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::UnitZ{0.0f, 0.0f, 1.0f, 0.0f};

static_assert(sizeof(Vec4) == 4 * sizeof(float), "Vec4 is four floats");
