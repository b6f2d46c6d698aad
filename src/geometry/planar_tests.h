// Tests in the map plane on terrain triangles and marker circles. Triangles
// are three Vec3 corners of which only x and y count, given clockwise in the
// x-y plane: the inside lies to the right of every edge.
#pragma once

#include "math/vec2.h"
#include "math/vec3.h"

namespace Triangle {

// True when p lies inside or on the triangle; points up to 0.0001 (by the
// edge cross product) outside an edge still count as inside.
bool ContainsPointXY(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& p);

// True when the disc of the given radius around centre reaches into the
// triangle: the centre lies inside, or its distance to the triangle is below
// the radius (strictly).
bool IntersectsCircleXY(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& centre, float radius);

}  // namespace Triangle
