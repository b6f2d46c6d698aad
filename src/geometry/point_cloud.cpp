/*
 * Moves a cloud of points into a local frame and fits ground footprints around it. The rectangle
 * fit projects the cloud on a turned pair of axes for each trial and keeps the smallest area,
 * while the circle fit works from the mean point. The fits read only x and y and leave the points
 * unchanged.
 */
#include "geometry/point_cloud.h"

#include <cmath>

#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "math/math_constants.h"

namespace {

constexpr float kNoArea = 1e38f;

// Needs a range already seeded with a real value, since one call moves at most one end.
void Widen(tRange<float>& range, float value) {
  if (value < range.min) {
    range.min = value;
  } else if (value > range.max) {
    range.max = value;
  }
}

}  // namespace

bool PointCloud::TransformToLocal(const Mat34& m) {
  Mat34 inverse;
  // Inverting before the loop means a failure leaves no point half converted.
  if (!InvertMat34(inverse, m)) return false;
  for (Vec3& p : points) TransformPoint(p, p, inverse);
  return true;
}

void PointCloud::GetBox(eBoundingBox3& out) const {
  if (points.empty()) {
    out = Box3(Vec3::Zero, Vec3::Zero);
    return;
  }
  Box3 box(points[0], points[0]);
  for (size_t i = 1; i < points.size(); ++i) box.Extend(points[i]);
  out = box;
}

void PointCloud::ProjectRanges(const Vec2& u, tRange<float>& along, tRange<float>& across) const {
  along = tRange<float>();
  across = tRange<float>();
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& p = points[i];
    const float a = p.x * u.x + p.y * u.y;
    // The second axis is u turned a quarter clockwise. For u = (1, 0) the point (3, 2) gives along
    // 3 and across -2.
    const float c = p.x * u.y - p.y * u.x;
    if (i == 0) {
      // Seeding from the first point keeps the origin out of the ranges when the cloud lies away
      // from it.
      along = tRange<float>(a, a);
      across = tRange<float>(c, c);
    } else {
      Widen(along, a);
      Widen(across, c);
    }
  }
}

float PointCloud::MaxRadius2() const {
  float farthest = 0.0f;
  for (const Vec3& p : points) farthest = std::fmax(farthest, std::sqrt(p.x * p.x + p.y * p.y));
  return farthest;
}

float PointCloud::FitObb2(eBoundingObb2& out, int count) const {
  float best = kNoArea;
  for (int i = 0; i < count; ++i) {
    // A count of 3 tries 0, 30 and 60 degrees; 90 would only swap the two sides of the first
    // rectangle.
    const float theta = static_cast<float>(i) * MATH_HALF_PI / static_cast<float>(count);
    const Vec2 u(std::cos(theta), std::sin(theta));
    tRange<float> along;
    tRange<float> across;
    ProjectRanges(u, along, across);
    const float area = (along.max - along.min) * (across.max - across.min);
    if (!(area < best)) continue;
    best = area;
    const float midAlong = (along.min + along.max) * 0.5f;
    const float midAcross = (across.min + across.max) * 0.5f;
    out.axis = u;
    out.halfAlong = (along.max - along.min) * 0.5f;
    out.halfAcross = (across.max - across.min) * 0.5f;
    // Turns the middle back into x and y. For u = (0, 1), midAlong 2 and midAcross 3 give the
    // centre (3, 2).
    out.centre.Set(u.x * midAlong + u.y * midAcross, u.y * midAlong - u.x * midAcross);
  }
  return best;
}

float PointCloud::FitCircle2(eBoundingCircle2& out) const {
  Vec2 centre;
  if (!points.empty()) {
    // Summing in double limits the rounding error that builds up over many points.
    double sx = 0.0;
    double sy = 0.0;
    for (const Vec3& p : points) {
      sx += p.x;
      sy += p.y;
    }
    const double n = static_cast<double>(points.size());
    centre.Set(static_cast<float>(sx / n), static_cast<float>(sy / n));
  }
  // The circle encloses the cloud but need not be the smallest: points at x = 0, 0 and 3 give
  // centre 1 and radius 2.
  float farthest = 0.0f;
  for (const Vec3& p : points) {
    const Vec2 d(p.x - centre.x, p.y - centre.y);
    farthest = std::fmax(farthest, std::sqrt(d.LengthSquared()));
  }
  out.centre = centre;
  out.radius = farthest;
  return MATH_PI * farthest * farthest;
}
