// A cylinder trace volume: axis along local z, centred on the origin.
#pragma once

#include "geometry/trace_volume.h"

namespace TraceVolume {

class eCylinder : public eConvex {
 public:
  // Half height = height / 2; volume 2 pi r^2 hz; bounds (-r, -r, -hz) to
  // (r, r, hz).
  eCylinder(float radius, float height);

  float GetRadius() const { return radius_; }
  float GetHalfHeight() const { return halfHeight_; }

  // Both sides are reported as 0. Directions within 0.00001 of the axis are
  // traced against the caps only.
  int TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const override;
  // The nearer of the mantle and the cap on the point's side. A point at mid
  // height (within 0.00001), where neither cap is on its side, measures to
  // the top cap.
  int PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const override;
  // Ten points around the bottom and top rims, each bottom point followed by
  // the top point above it, from angle 9/10 turn down to 0.
  void AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const override;
  void DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const override;
  int GetShapeType() const override { return kCylinder; }

  // The rim point towards v's horizontal part ((r, 0) for none) on the cap
  // towards v.z (the top for 0).
  Vec3& Support(Vec3& out, const Vec3& v) const override;

 private:
  float radius_;
  float halfHeight_;
};

}  // namespace TraceVolume
