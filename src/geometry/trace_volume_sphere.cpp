#include "geometry/trace_volume_sphere.h"

#include <cmath>

#include "geometry/sphere_mesh.h"
#include "math/math_constants.h"

namespace TraceVolume {

eSphere::eSphere(float radius) : radius_(radius) {
  // pi r^3, not the geometric 4/3 pi r^3: the masses and densities of the
  // game's data are tuned against this measure, and changing the factor
  // would make every spherical body a third heavier than its data intends.
  volume_ = MATH_PI * radius * radius * radius;
  bounds_ = Box3(Vec3(-radius, -radius, -radius), Vec3(radius, radius, radius));
}

int eSphere::TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const {
  Vec3 s, d;
  TransformPoint(s, start, placement.inverse);
  RotateVector(d, direction, placement.inverse);
  const float a = DotProduct(d, d);
  if (!(a > 0.0f)) return kMissed;  // a zero direction has no parameter to report
  const float b = 2.0f * DotProduct(s, d);
  const float c = DotProduct(s, s) - radius_ * radius_;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return kMissed;
  const float root = std::sqrt(disc);
  const float t1 = (-b - root) / (2.0f * a);
  const float t2 = (root - b) / (2.0f * a);
  if (!std::isfinite(t1) || !std::isfinite(t2)) return kMissed;
  if (t1 < 0.0f && t2 < 0.0f) return kMissed;

  hit.entrySide = 0;
  hit.exitSide = 0;
  Vec3 local;
  hit.exitT = t2;
  hit.exitNormal = Detail::WorldNormal(local.SetAddScaled(s, d, t2), placement.world);
  if (t1 < 0.0f) {
    hit.entryT = 0.0f;
    hit.thickness = t2;
    return kStartInside;
  }
  hit.entryT = t1;
  hit.entryNormal = Detail::WorldNormal(local.SetAddScaled(s, d, t1), placement.world);
  hit.thickness = t2 - t1;
  return kEntered;
}

int eSphere::PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const {
  Vec3 local;
  TransformPoint(local, point, placement.inverse);
  float d = local.Length();
  if (d < 0.0001f) d = 0.0001f;
  Vec3 nearest;
  nearest.SetScaled(local, radius_ / d);
  return Detail::FinishPointQuery(nearest, point, placement.world, radius_ <= d, surface);
}

void eSphere::AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const {
  for (const Vec3& v : SphereMeshForRadius(radius_).vertices) {
    Vec3 local, world;
    local.SetScaled(v, radius_);
    out.push_back(TransformPoint(world, local, placement));
  }
}

void eSphere::DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const {
  DrawSphere(radius_, placement, argb, mesh);
  eObject::DebugDraw(placement, mesh, argb);
}

Vec3& eSphere::Support(Vec3& out, const Vec3& v) const {
  // The length in double, so that a direction too short for its squared
  // length to be a normal float still scales to the radius.
  const double length =
      std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z);
  if (length > 0.0) {
    const double scale = radius_ / length;
    out = Vec3(static_cast<float>(v.x * scale), static_cast<float>(v.y * scale), static_cast<float>(v.z * scale));
  } else {
    out = Vec3::Zero;
  }
  return out;
}

}  // namespace TraceVolume
