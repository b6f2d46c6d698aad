// Tolerances shared by the geometry code (each test says which one it uses),
// and the circle's constants in single precision.
#pragma once

inline constexpr float MATH_PI = 3.14159265358979f;
inline constexpr float MATH_HALF_PI = MATH_PI / 2.0f;

inline constexpr float GEOM_EPSILON = 0.00001f;
// Squared in single precision on purpose: comparisons against squared lengths
// must see exactly this float.
inline constexpr float GEOM_EPSILON_SQ = GEOM_EPSILON * GEOM_EPSILON;
