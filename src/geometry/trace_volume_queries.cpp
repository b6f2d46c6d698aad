/*
 * Runs the two GJK-based queries on convex volumes: each sets the shared accuracy values first,
 * pairs each volume with its placement, starts the solver from a zero vector and answers false at
 * once for a null volume.
 */
#include "geometry/trace_volume_queries.h"

#include "geometry/gjk.h"
#include "math/math_constants.h"
#include "geometry/penetration_depth.h"

namespace TraceVolume {

bool TestIntersection(const eConvex* a, const eConvex* b, const Mat34& placementA, const Mat34& placementB) {
  // A missing volume has no points: it cannot overlap anything.
  if (a == nullptr || b == nullptr) return false;
  DT_Accuracy::UseWrapperValues();
  const DT_Transform placedA(&placementA, a);
  const DT_Transform placedB(&placementB, b);
  Vec3 v = Vec3::Zero;
  return DT_Intersect(placedA, placedB, v);
}

bool ComputePenetration(const eConvex* a, const eConvex* b, const Mat34& placementA, const Mat34& placementB,
                        Contact& contact) {
  if (a == nullptr || b == nullptr) return false;
  DT_Accuracy::UseWrapperValues();
  const DT_Transform placedA(&placementA, a);
  const DT_Transform placedB(&placementB, b);
  Vec3 v = Vec3::Zero;
  Vec3 pa, pb;
  if (!DT_PenetrationDepth(placedA, placedB, v, pa, pb)) return false;
  contact.point = pa;
  Vec3 r(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z);
  // The length is tested before the division, so coinciding witness points cannot divide by zero.
  // With pa (0, 0, 0) and pb (0, 0, 2) the normal is (0, 0, 1) and the depth 2.
  if (r.LengthSquared() > GEOM_EPSILON_SQ) {
    const float length = r.Length();
    contact.normal = r.Scale(1.0f / length);
    contact.depth = length;
  } else {
    contact.normal = Vec3::UnitZ;
    contact.depth = 0.0f;
  }
  return true;
}

}  // namespace TraceVolume
