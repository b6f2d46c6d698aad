// The convex queries between two placed trace volumes: the overlap test the
// burning extender and the scene's line trace use, and the penetration
// contact of entity hit volumes. Both set the query accuracy to the values
// these callers are tuned for before they run.
#pragma once

#include "math/mat34.h"
#include "math/vec3.h"
#include "geometry/trace_volume.h"

namespace TraceVolume {

// Where two overlapping volumes touch.
struct Contact {
  Vec3 point;          // on the first volume
  Vec3 normal;         // unit, from the point towards the second volume's witness point
  float depth = 0.0f;  // >= 0
};

// Whether the two volumes, each under its placement, overlap or touch. A
// missing (null) volume overlaps nothing.
bool TestIntersection(const eConvex* a, const eConvex* b, const Mat34& placementA, const Mat34& placementB);

// True and the sampled penetration contact when the placed volumes overlap;
// false (contact untouched) when they do not or either is missing. Witness
// points closer than sqrt(GEOM_EPSILON_SQ) give the normal UnitZ and depth 0.
bool ComputePenetration(const eConvex* a, const eConvex* b, const Mat34& placementA, const Mat34& placementB,
                        Contact& contact);

}  // namespace TraceVolume
