// Axis-aligned rectangle on the map plane; both corners are inside it.
#pragma once

#include "math/vec2.h"

struct Segment2;

struct Box2 {
  Vec2 min;
  Vec2 max;

  constexpr Box2() = default;
  constexpr Box2(const Vec2& min_, const Vec2& max_) : min(min_), max(max_) {}

  // Squared distance between the segment and the rectangle; 0 when they meet.
  static float SegmentDistanceSquared(const Box2& box, const Segment2& segment);
};

static_assert(sizeof(Box2) == 4 * sizeof(float), "Box2 is min.x, min.y, max.x, max.y");
