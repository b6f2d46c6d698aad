// A box trace volume centred on its local origin. Its faces report the sides
// +x front, -x rear, +y left, -y right, +z top, -z bottom.
#pragma once

#include "geometry/trace_volume.h"

namespace TraceVolume {

class eBox : public eConvex {
 public:
  // Half extents = size / 2; volume 8 hx hy hz; bounds -half to +half.
  explicit eBox(const Vec3& size);

  const Vec3& GetHalfExtents() const { return half_; }

  // Faces are hit only strictly inside their rectangle, and only along axes
  // the direction has a component above 0.0001 on: a trace through an edge
  // or parallel to faces finds nothing there.
  int TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const override;
  // Outside (the point clamped into the box) when the clamp moves it by more
  // than 0.00001; otherwise the point is moved onto its nearest face (x
  // before y before z, the + face on ties).
  int PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const override;
  // The eight corners, signs (-,-,-), (+,-,-), (+,+,-), (-,+,-), (-,+,+),
  // (-,-,+), (+,-,+), (+,+,+).
  void AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const override;
  void DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const override;
  int GetShapeType() const override { return kBox; }

  // The corner with the signs of v (+ for a zero component).
  Vec3& Support(Vec3& out, const Vec3& v) const override;

  // The point reached from the world point q by climbing the nearest face
  // (within 1 unit of q) straight up to the face's edge; q itself when no
  // face is that near or the climb leads nowhere.
  Vec3 GetFaceTopPoint(const ePlacementPair& placement, const Vec3& q) const;

 private:
  Vec3 half_;
};

}  // namespace TraceVolume
