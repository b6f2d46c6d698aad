// Linear interpolation of per-corner values over a triangle: the values at the
// three corners define a linear function of the two coordinates that the
// triangle's plane does not depend on most.
#pragma once

#include "geometry/csg_plane3.h"
#include "math/mat3.h"
#include "math/vec2.h"
#include "math/vec3.h"

class TriangleInterpolator {
 public:
  // Prepares the interpolation over the triangle a, b, c; the evaluation
  // point becomes a.
  void Init(const Vec3& a, const Vec3& b, const Vec3& c);

  // Evaluation point = (x, y) lifted vertically onto the triangle's plane. A
  // vertical plane has no such height: the height becomes 1e38.
  void SetPoint2(const Vec2& p);

  // The value at the evaluation point of the linear function that takes
  // values.x at a, values.y at b and values.z at c. A triangle that is
  // degenerate seen along its dropped axis (see IsValid) has no such
  // function: the result is 0.
  float Evaluate(const Vec3& values) const;

  // Whether Init found a usable triangle (its projection along the dropped
  // axis has an area).
  bool IsValid() const { return valid_ != 0; }
  // The coordinate axis left out of the interpolation (0 x, 1 y, 2 z), the one
  // the plane normal leans on most.
  int DroppedAxis() const { return droppedAxis_; }
  const eCSGPlane3& Plane() const { return plane_; }

 private:
  Mat3 solve_;  // inverse of the corner matrix
  eCSGPlane3 plane_;
  float point_[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w of the evaluation point
  int droppedAxis_ = -1;
  int valid_ = 0;
};
