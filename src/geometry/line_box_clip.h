// The parameter range over which an infinite line start + t * direction runs
// through an axis-aligned box.
#pragma once

#include "math/box3.h"
#include "math/vec3.h"

struct LineBoxClip {
  bool hit = false;
  float tmin = 1e38f;   // entry parameter
  float tmax = -1e38f;  // exit parameter
  // The line and the box are copied, so a clip never refers to a caller's
  // temporaries.
  Vec3 start;
  Vec3 direction;
  Box3 box;

  // Resets the range and the hit flag for a new line and box.
  void Init(const Vec3& start_, const Vec3& direction_, const Box3& box_);

  // Whether the line meets a face of the box; tmin and tmax then hold the
  // smallest and largest face parameters. Faces the line runs parallel to
  // (direction component not above GEOM_EPSILON) take no part.
  bool Run();
};
