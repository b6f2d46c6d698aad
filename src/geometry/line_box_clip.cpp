/*
 * Clips a line against a box by meeting it with each face plane and keeping the points that lie
 * within that face. Init must precede each Run for a new line, since Run only widens the range.
 */
#include "geometry/line_box_clip.h"

#include <cmath>

#include "math/math_constants.h"

namespace {

inline float Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

void LineBoxClip::Init(const Vec3& start_, const Vec3& direction_, const Box3& box_) {
  hit = false;
  tmin = 1e38f;
  tmax = -1e38f;
  start = start_;
  direction = direction_;
  box = box_;
}

bool LineBoxClip::Run() {
  for (int axis = 0; axis < 3; ++axis) {
    const float along = Axis(direction, axis);
    if (!(std::fabs(along) > GEOM_EPSILON)) continue;
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const float faces[2] = {Axis(box.min, axis), Axis(box.max, axis)};
    for (const float face : faces) {
      // With faces at x = 0 and 2, a start at -1 and direction 1, t is 1 and 3. A start inside the
      // box gives a negative tmin.
      const float t = (face - Axis(start, axis)) / along;
      const float pu = Axis(start, u) + t * Axis(direction, u);
      const float pv = Axis(start, v) + t * Axis(direction, v);
      if (pu >= Axis(box.min, u) && pu <= Axis(box.max, u) && pv >= Axis(box.min, v) && pv <= Axis(box.max, v)) {
        hit = true;
        if (t < tmin) tmin = t;
        if (t > tmax) tmax = t;
      }
    }
  }
  return hit;
}
