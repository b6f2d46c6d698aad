// Axis-aligned box; both corners are inside it.
#pragma once

#include "geometry/math/vec3.h"

// Holds the two corners exactly as given: nothing here orders them, so the caller must keep min at
// or below max.
struct Box3 {
  Vec3 min;
  Vec3 max;

  constexpr Box3() = default;
  constexpr Box3(const Vec3& min_, const Vec3& max_) : min(min_), max(max_) {}

  Box3& Assign(const Box3& b) {
    min = b.min;
    max = b.max;
    return *this;
  }
};

static_assert(sizeof(Box3) == 6 * sizeof(float), "Box3 is the minimum corner, then the maximum corner");
