/*
 * Derives every box and reach from the one point query a convex shape supplies, Support. The box
 * functions ask SupportH twice per axis, once each way, and SupportH projects the support point
 * onto the direction. A placed shape answers through its child instead.
 */
#include "geometry/convex_shape.h"

DT_BBox DT_Convex::ComputeBBox(const Mat34& placement, float margin) const {
  const Vec3 columns[3] = {Vec3(placement.R0.x, placement.R1.x, placement.R2.x),
                           Vec3(placement.R0.y, placement.R1.y, placement.R2.y),
                           Vec3(placement.R0.z, placement.R1.z, placement.R2.z)};
  const float origin[3] = {placement.T.x, placement.T.y, placement.T.z};
  DT_BBox box;
  for (int i = 0; i < 3; ++i) {
    // A unit sphere at x = 5 with margin 0.1 and no rotation gives 5 - 1 - 0.1 = 3.9 and 6.1.
    box.axis[i].low = origin[i] - SupportH(Opposite(columns[i])) - margin;
    box.axis[i].high = origin[i] + SupportH(columns[i]) + margin;
  }
  return box;
}

float DT_Convex::SupportH(const Vec3& v) const {
  Vec3 p;
  return DotProduct(Support(p, v), v);
}

DT_BBox DT_Convex::ComputeBBoxInBasis(const Mat3& basis) const {
  const Vec3* rows[3] = {&basis.R0, &basis.R1, &basis.R2};
  DT_BBox box;
  for (int i = 0; i < 3; ++i) {
    box.axis[i].low = -SupportH(Opposite(*rows[i]));
    box.axis[i].high = SupportH(*rows[i]);
  }
  return box;
}

DT_BBox DT_Convex::ComputeLocalBBox() const { return ComputeBBoxInBasis(Mat3::Identity); }

// No normalising of the local direction is needed, so scaled placements keep their true reach.
float DT_Transform::SupportH(const Vec3& v) const {
  return child_->SupportH(LocalDirection(v)) + DotProduct(v, placement_->T);
}
