// Axis-aligned box; both corners are inside it.
#pragma once

#include "math/mat34.h"
#include "math/vec3.h"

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

  // Grows the box to take in p. Per axis at most one bound moves (see
  // ExpandMinMax), so a box whose minimum lies above its maximum only ever
  // has its minimum pulled down.
  Box3& Extend(const Vec3& p);
  // Per axis the smaller minimum and the larger maximum of the two boxes.
  Box3& Merge(const Box3& b);

  // Whether the boxes meet; touching boxes count.
  static bool Overlaps(const Box3& a, const Box3& b);
  // Squared distance from p to the box; 0 when p is inside.
  static float DistanceSquared(const Box3& box, const Vec3& p);
  // The eight corners of the box mapped by m, in the order (min x, min y,
  // min z), (max, min, min), (max, max, min), (min, max, min), (min, max,
  // max), (min, min, max), (max, min, max), (max, max, max): each corner is
  // the previous one plus or minus one mapped edge.
  static void TransformedCorners(const Box3& box, Vec3 (&out)[8], const Mat34& m);
};

static_assert(sizeof(Box3) == 6 * sizeof(float), "Box3 is the minimum corner, then the maximum corner");
