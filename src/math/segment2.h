// A segment on the map plane with its unit direction and length kept, so
// distance queries only project onto it. The core of a 2D capsule.
#pragma once

#include "math/vec2.h"
#include "math/vec3.h"

struct Segment2 {
  Vec2 start;
  Vec2 end;
  Vec2 direction;  // unit vector from start to end; UnitX for a degenerate segment
  float length = 0.0f;

  // Sets both ends. When the squared distance between them is not above
  // GEOM_EPSILON the segment is a point: direction UnitX, length 0.
  Segment2& Init(const Vec2& start_, const Vec2& end_);

  // The segment through the (x, y) of a 3D segment's ends. When the planar
  // length is not above GEOM_EPSILON the direction is UnitX and the tiny
  // length is kept.
  Segment2& InitFromSegment3(const Vec3& start3, const Vec3& end3);

  // Squared distance from p to the segment.
  float PointDistanceSquared(const Vec2& p) const;

  // Squared distance between two segments (each the points start +
  // direction * t, t in [0, length]); 0 when they cross. Measured in double
  // from the ends, so nearly parallel segments get it exactly too, and the
  // same whichever comes first.
  static float DistanceSquared(const Segment2& a, const Segment2& b);
};

namespace Line2 {

// Where the lines p0 + s * da and p1 + t * db cross: true and s, t in units of
// the (not necessarily unit) direction vectors. Lines closer to parallel than
// GEOM_EPSILON (by the cross product of the directions) give false and s = t
// = 0.
bool Intersect(const Vec2& p0, const Vec2& da, const Vec2& p1, const Vec2& db, float& s, float& t);

}  // namespace Line2
