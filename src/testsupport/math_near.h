// Tolerant comparisons of the math types for tests, with a message that shows
// both values when they differ.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "math/mat3.h"
#include "math/quaternion.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace TestSupport {

// The tolerance of a comparison that names none.
inline constexpr float kTol = 1e-5f;

// Each component is checked on its own against an inclusive bound, so the tolerance is per axis
// and not a distance: with tol 0.1, (0.09, 0.09, 0.09) is near the zero vector although it lies
// about 0.156 away. A NaN makes its comparison false and so ends in the failure.
inline ::testing::AssertionResult Near(const Vec3& got, const Vec3& want, float tol = kTol) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

inline ::testing::AssertionResult Near(const Vec2& got, const Vec2& want, float tol = kTol) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << "), want (" << want.x << ", " << want.y
                                       << ")";
}

inline ::testing::AssertionResult Near(const Mat3& got, const Mat3& want, float tol = kTol) {
  // Only the first element spells out std::tuple: it settles the type of the list, and the two
  // braced ones convert to it.
  for (const auto& [g, w, name] :
       {std::tuple{got.R0, want.R0, "R0"}, {got.R1, want.R1, "R1"}, {got.R2, want.R2, "R2"}}) {
    // The first row that differs ends the comparison, and its name is added to the row's message,
    // as in "... in R1".
    if (auto r = Near(g, w, tol); !r) return r << " in " << name;
  }
  return ::testing::AssertionSuccess();
}

// Compares components, not rotations: q and -q turn a vector the same way, yet (1, 0, 0, 0) and
// (-1, 0, 0, 0) are not near here. The message lists w first.
inline ::testing::AssertionResult Near(const Quat& got, const Quat& want, float tol = kTol) {
  if (std::fabs(got.w - want.w) <= tol && std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
      std::fabs(got.z - want.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.w << ", " << got.x << ", " << got.y << ", " << got.z
                                       << "), want (" << want.w << ", " << want.x << ", " << want.y << ", " << want.z
                                       << ")";
}

}  // namespace TestSupport
