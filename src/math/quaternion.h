// Unit quaternions for orientations, stored (and written to files) in the
// order w, x, y, z. They pair with the row-vector matrices of mat3.h: the
// matrix of (w, x, y, z) has the rows
//   (2(w^2 + x^2) - 1, 2(wz + xy),        2(xz - wy))
//   (2(xy - wz),        2(w^2 + y^2) - 1, 2(wx + yz))
//   (2(wy + xz),        2(yz - wx),        2(w^2 + z^2) - 1)
// and q and -q give the same matrix.
#pragma once

#include "math/mat3.h"
#include "math/vec3.h"

struct Quat {
  float w = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Quat() = default;
  constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  static const Quat Identity;  // (1, 0, 0, 0)

  // The quaternion of a rotation matrix, from the trace when it is not
  // negative, else from the largest diagonal element. Its w has the opposite
  // sign of the textbook form (the identity gives (-1, 0, 0, 0)); with the
  // row-vector matrices that is the quaternion whose ToMatrix is m.
  static Quat FromMatrix(const Mat3& m);
  // (cos(angle / 2), sin(angle / 2) * axis). With normalise the axis is made
  // of unit length first (the z axis when its squared length is not above
  // GEOM_EPSILON_SQ).
  static Quat FromAxisAngle(float angle, const Vec3& axis, bool normalise);
  // The Hamilton product a b.
  static Quat Multiply(const Quat& a, const Quat& b);
  // Blends a towards b by t along the shorter arc (a is negated when a . b is
  // negative), normalised. Close quaternions (a . b above 0.95) blend
  // linearly; otherwise the weights are sin((1 - t) h) / sin(h) and
  // sin(t h) / sin(h) with h half the angle acos(a . b).
  static Quat Interpolate(const Quat& a, const Quat& b, float t);

  // The rotation matrix above; q need not be normalised exactly.
  Mat3& ToMatrix(Mat3& m) const;

  static float Dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }
};

inline constexpr Quat Quat::Identity{1.0f, 0.0f, 0.0f, 0.0f};

static_assert(sizeof(Quat) == 4 * sizeof(float), "Quat is w, x, y, z");
