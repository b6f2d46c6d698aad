// A segment in space: the core of a capsule. Points along it are addressed by
// their distance from the start (0 at start, length at end).
#pragma once

#include "math/vec3.h"

struct Segment3 {
  Vec3 start;
  Vec3 end;
  Vec3 direction;  // unit vector from start to end
  float length = 0.0f;
};
