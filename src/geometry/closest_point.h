// The nearest points of a segment and of a triangle to a point: the polyhedron
// trace volume measures its depth with them.
#pragma once

#include "math/vec3.h"

namespace Geometry {

// c = the point of the segment ab nearest to p (a for a segment of length 0);
// returns |c - p|.
float ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& c);

// The nearest point c of the triangle q0 q1 q2 to p, for triangles wound so
// that the plane through q2, q1, q0 faces out of their solid. A point outside
// one of the edges (the first of q0q1, q1q2, q2q0 it lies beyond) measures to
// that edge: the result is the distance, never negative. Otherwise c is p
// projected onto the plane and the result is p's signed distance from it:
// negative on the inner side.
float ClosestPointOnTriangle(const Vec3& p, const Vec3& q0, const Vec3& q1, const Vec3& q2, Vec3& c);

}  // namespace Geometry
