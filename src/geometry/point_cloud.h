// The vertices of an entity's geometry as a cloud of points, and the fitting
// of a ground footprint around them: the axis box, a circle, or an oriented
// rectangle found by trying turns of a quarter circle.
#pragma once

#include <vector>

#include "math/mat34.h"
#include "math/range.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eBoundingBox3;
class eBoundingCircle2;
class eBoundingObb2;

class PointCloud {
 public:
  std::vector<Vec3> points;

  // Replaces every point by its coordinates in the frame m. A frame whose
  // linear part cannot be inverted (|determinant| not above GEOM_EPSILON)
  // leaves the points as they are and returns false.
  [[nodiscard]] bool TransformToLocal(const Mat34& m);
  // The axis box of the points; the point box at the origin for no points.
  void GetBox(eBoundingBox3& out) const;
  // [min, max] of p . u and of p . (u.y, -u.x) over the (x, y) of the
  // points; u is a unit vector. Both are [0, 0] for no points.
  void ProjectRanges(const Vec2& u, tRange<float>& along, tRange<float>& across) const;
  // The largest distance of a point from the z axis; 0 for no points.
  float MaxRadius2() const;
  // Tries count turns evenly spread over a quarter circle (0 up to, not
  // including, 90 degrees) and writes the box of the smallest area into out;
  // returns that area, or 1e38 without writing when count < 1.
  float FitObb2(eBoundingObb2& out, int count) const;
  // The circle around the mean of the points' (x, y) reaching the farthest
  // one; returns its area. No points give radius 0 at (0, 0) and area 0.
  float FitCircle2(eBoundingCircle2& out) const;
};
