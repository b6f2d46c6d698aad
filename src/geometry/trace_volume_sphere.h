// A sphere trace volume centred on its local origin.
#pragma once

#include "geometry/trace_volume.h"

namespace TraceVolume {

class eSphere : public eConvex {
 public:
  // Volume pi r^3 (the measure the data's masses are tuned on), bounds
  // (-r, -r, -r) to (r, r, r).
  explicit eSphere(float radius);

  float GetRadius() const { return radius_; }

  // Both sides are reported as 0.
  int TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const override;
  // The centre projected out to the radius; a point within 0.0001 of the
  // centre is projected as if it lay 0.0001 away. Inside while nearer than r.
  int PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const override;
  // The vertices of the sphere mesh for this radius, scaled by it.
  void AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const override;
  void DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const override;
  int GetShapeType() const override { return kSphere; }

  // v scaled to the radius; the centre for the zero direction.
  Vec3& Support(Vec3& out, const Vec3& v) const override;

 private:
  float radius_;
};

}  // namespace TraceVolume
