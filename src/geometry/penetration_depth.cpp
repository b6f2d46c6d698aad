/*
 * Finds how deep two overlapping convex shapes sink into each other and gives a witness pair for
 * it. An overlap test gates the work, a scan of the direction table picks the shallowest way out,
 * and a closest-point query on a shifted copy of the first shape refines it. Each success
 * overwrites one shared debug record.
 */
#include "geometry/penetration_depth.h"

#include <cmath>

#include "geometry/gjk.h"

namespace DT_Penetration {

// Unit length lets a dot product with an entry be read as a distance. Each direction comes with
// its opposite, since the reach along n and along -n can differ.
const Vec3 kDirections[kDirectionCount] = {
    {0.0f, 0.0f, -1.0f},
    {0.723608f, -0.525725f, -0.447219f},
    {-0.276388f, -0.850649f, -0.447219f},
    {-0.894426f, 0.0f, -0.447216f},
    {-0.276388f, 0.850649f, -0.44722f},
    {0.723608f, 0.525725f, -0.447219f},
    {0.276388f, -0.850649f, 0.44722f},
    {-0.723608f, -0.525725f, 0.447219f},
    {-0.723608f, 0.525725f, 0.447219f},
    {0.276388f, 0.850649f, 0.447219f},
    {0.894426f, 0.0f, 0.447216f},
    {0.0f, 0.0f, 1.0f},
    {0.425323f, -0.309011f, -0.850654f},
    {-0.162456f, -0.499995f, -0.850654f},
    {0.262869f, -0.809012f, -0.525738f},
    {0.425323f, 0.309011f, -0.850654f},
    {0.850648f, 0.0f, -0.525736f},
    {-0.52573f, 0.0f, -0.850652f},
    {-0.68819f, -0.499997f, -0.525736f},
    {-0.162456f, 0.499995f, -0.850654f},
    {-0.68819f, 0.499997f, -0.525736f},
    {0.262869f, 0.809012f, -0.525738f},
    {0.951058f, 0.309013f, 0.0f},
    {0.951058f, -0.309013f, 0.0f},
    {0.587786f, -0.809017f, 0.0f},
    {0.0f, -1.0f, 0.0f},
    {-0.587786f, -0.809017f, 0.0f},
    {-0.951058f, -0.309013f, 0.0f},
    {-0.951058f, 0.309013f, 0.0f},
    {-0.587786f, 0.809017f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {0.587786f, 0.809017f, 0.0f},
    {0.68819f, -0.499997f, 0.525736f},
    {-0.262869f, -0.809012f, 0.525738f},
    {-0.850648f, 0.0f, 0.525736f},
    {-0.262869f, 0.809012f, 0.525738f},
    {0.68819f, 0.499997f, 0.525736f},
    {0.52573f, 0.0f, 0.850652f},
    {0.162456f, -0.499995f, 0.850654f},
    {-0.425323f, -0.309011f, 0.850654f},
    {-0.425323f, 0.309011f, 0.850654f},
    {0.162456f, 0.499995f, 0.850654f},
};

}  // namespace DT_Penetration

DT_PenetrationDebug& DT_PenetrationDebug::Last() {
  static DT_PenetrationDebug last;
  return last;
}

bool DT_PenetrationDepth(const DT_Transform& a, const DT_Convex& b, Vec3& v, Vec3& pa, Vec3& pb) {
  if (!DT_IntersectLoop(a, b, v)) return false;

  // The direction along which the Minkowski difference reaches out least.
  float best = 1e30f;
  Vec3 bestDirection, bestA, bestB;
  for (const Vec3& n : DT_Penetration::kDirections) {
    Vec3 sA, sB;
    a.Support(sA, Vec3(-n.x, -n.y, -n.z));
    b.Support(sB, n);
    // The far end of b minus the near end of a along n, which is how far a must move along n to
    // clear b. With b ending at 5 and a starting at 3, d is 2.
    const float d = DotProduct(Vec3(sB.x - sA.x, sB.y - sA.y, sB.z - sA.z), n);
    if (d < best) {
      best = d;
      bestDirection = n;
      bestA = sA;
      bestB = sB;
    }
  }
  DT_PenetrationDebug& debug = DT_PenetrationDebug::Last();
  debug.supportA = bestA;
  debug.supportB = bestB;
  debug.direction = bestDirection;
  debug.projection = best;

  // Push the first shape out along that direction by more than its reach and
  // measure the pushed-out pair.
  Vec3 push;
  // The extra unit leaves a real gap for the closest-point query to measure.
  push.SetScaled(bestDirection, best + 1.0f);
  Mat34 pushedPlacement = *a.GetPlacement();
  pushedPlacement.T.Add(push);
  const DT_Transform pushed(&pushedPlacement, a.GetChild());
  Vec3 ca, cb;
  DT_ClosestPoints(pushed, b, 1e30f, ca, cb);

  Vec3 m(ca.x - cb.x, ca.y - cb.y, ca.z - cb.z);
  const float len = m.Length();
  if (len > 0.00001f) m.Scale(1.0f / len);
  // Takes the push back out along m. With best 2 the push is 3; if the gap is 1 and m equals the
  // direction, along is 1 - 3 = -2 and pa lies 2 units behind cb.
  const float along = len - DotProduct(m, push);
  pa.SetAddScaled(cb, m, along);
  pb = cb;

  debug.closestA = ca;
  debug.closestB = cb;
  return true;
}
