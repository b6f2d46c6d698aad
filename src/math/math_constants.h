// Tolerances shared by the geometry code. Each test says which one it uses.
#pragma once

inline constexpr float GEOM_EPSILON = 0.00001f;
// Squared in single precision on purpose: comparisons against squared lengths
// must see exactly this float.
inline constexpr float GEOM_EPSILON_SQ = GEOM_EPSILON * GEOM_EPSILON;
