// How deep two overlapping convex shapes penetrate, estimated by sampling.
//
// After GJK confirms the overlap, 42 fixed directions (the vertices of an
// icosahedron with a vertex on each pole of z, then the normalised midpoints
// of its 30 edges) are tried in table order; the direction along which the
// Minkowski difference reaches out least wins (the first one on a tie). The
// first shape is pushed out along it by more than that reach and the
// distance of the pushed-out pair is measured, which gives the witness pair.
// The estimate is only as fine as the direction set.
#pragma once

#include "geometry/convex_shape.h"
#include "math/vec3.h"

namespace DT_Penetration {

inline constexpr int kDirectionCount = 42;
// The sampled directions, in the order that decides ties.
extern const Vec3 kDirections[kDirectionCount];

}  // namespace DT_Penetration

// The last successful penetration query, for the game's debug overlay.
// Single-threaded like the queries that overwrite it.
struct DT_PenetrationDebug {
  Vec3 supportA;            // sampled support point of the first shape
  Vec3 supportB;            // sampled support point of the second shape
  Vec3 direction;           // the chosen direction
  float projection = 0.0f;  // its projection: the smallest sampled value
  Vec3 closestA;            // closest point on the pushed-out first shape
  Vec3 closestB;            // closest point on the second shape

  static DT_PenetrationDebug& Last();
};

// True when the shapes overlap (by the overlap loop of DT_Intersect, which
// also leaves its last estimate in v); pa and pb then receive the witness
// pair of the sampled penetration. False otherwise, pa and pb untouched.
// The first shape must be a placed shape, because it is pushed out by moving
// its placement.
bool DT_PenetrationDepth(const DT_Transform& a, const DT_Convex& b, Vec3& v, Vec3& pa, Vec3& pb);
