// Axis-aligned rectangle on the map plane; both corners are inside it.
#pragma once

#include "geometry/math/vec2.h"

struct Box2 {
  Vec2 min;
  Vec2 max;

  constexpr Box2() = default;
  constexpr Box2(const Vec2& min_, const Vec2& max_) : min(min_), max(max_) {}
};

static_assert(sizeof(Box2) == 4 * sizeof(float), "Box2 is min.x, min.y, max.x, max.y");
