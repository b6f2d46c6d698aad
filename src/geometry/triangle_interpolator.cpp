/*
 * Fits a linear function through three corner values and evaluates it at one point. Init inverts
 * the corner matrix and must run first; SetPoint2 may then move the point, and Evaluate combines
 * both with the values.
 */
#include "geometry/triangle_interpolator.h"

#include <cmath>

namespace {

inline float& Row(Mat3& m, int axis, int column) {
  Vec3& row = axis == 0 ? m.R0 : (axis == 1 ? m.R1 : m.R2);
  return column == 0 ? row.x : (column == 1 ? row.y : row.z);
}

inline float Element(const Mat3& m, int row, int column) {
  const Vec3& r = row == 0 ? m.R0 : (row == 1 ? m.R1 : m.R2);
  return column == 0 ? r.x : (column == 1 ? r.y : r.z);
}

}  // namespace

void TriangleInterpolator::Init(const Vec3& a, const Vec3& b, const Vec3& c) {
  plane_.FromPoints(a, b, c);

  Mat3 m{Vec3(a.x, b.x, c.x), Vec3(a.y, b.y, c.y), Vec3(a.z, b.z, c.z)};

  const float nx = std::fabs(plane_.normal.x);
  const float ny = std::fabs(plane_.normal.y);
  const float nz = std::fabs(plane_.normal.z);
  // On equal components z wins over the others, and y over x.
  if (nz >= nx && nz >= ny) {
    droppedAxis_ = 2;
  } else if (nx <= ny && nz <= ny) {
    droppedAxis_ = 1;
  } else {
    droppedAxis_ = 0;
  }
  // Ones in the dropped row turn that unknown into a constant term.
  Row(m, droppedAxis_, 0) = 1.0f;
  Row(m, droppedAxis_, 1) = 1.0f;
  Row(m, droppedAxis_, 2) = 1.0f;

  valid_ = InvertMat3(solve_, m) ? 1 : 0;

  point_[0] = a.x;
  point_[1] = a.y;
  point_[2] = a.z;
  point_[3] = 1.0f;
}

void TriangleInterpolator::SetPoint2(const Vec2& p) {
  point_[0] = p.x;
  point_[1] = p.y;
  point_[2] = eCSGPlane3::RayDistance(Vec3(p.x, p.y, 0.0f), Vec3::UnitZ, plane_);
  point_[3] = 1.0f;
}

float TriangleInterpolator::Evaluate(const Vec3& values) const {
  if (!valid_) return 0.0f;
  // w = values * M^-1: the coefficients of the linear function; the one on
  // the dropped axis is its constant term.
  const float v[3] = {values.x, values.y, values.z};
  float result = 0.0f;
  for (int j = 0; j < 3; ++j) {
    // With z dropped, corners (0, 0), (1, 0), (0, 1) and values 1, 3, 5 give w = (2, 4, 1), so the
    // point (0.5, 0.5) yields 1 + 2 + 1 = 4.
    const float w = v[0] * Element(solve_, 0, j) + v[1] * Element(solve_, 1, j) + v[2] * Element(solve_, 2, j);
    result += w * (j == droppedAxis_ ? point_[3] : point_[j]);
  }
  return result;
}
