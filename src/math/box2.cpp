#include "math/box2.h"

#include <cmath>

#include "math/math_constants.h"
#include "math/min_max.h"
#include "math/segment2.h"
#include "math/vec2.h"

namespace {

// One side of the rectangle: the line coordinate along one axis, which way is
// out, and the side as an edge (start corner, unit direction, length).
struct Side {
  int axis;  // 0: the side's line is x = line; 1: y = line
  float line;
  float outward;  // -1 when outside means below the line, +1 above it
  Vec2 edgeStart;
  Vec2 edgeDir;
  float edgeLength;
};

inline float Component(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

inline bool Outside(const Side& side, const Vec2& p) {
  const float v = Component(p, side.axis);
  return side.outward < 0.0f ? v < side.line : v > side.line;
}

// Squared distance between the segment and one side's edge.
float EdgeDistanceSquared(const Segment2& seg, const Side& side) {
  Vec2 q;
  seg.start.Minus(q, side.edgeStart);
  const float k = DotProduct(seg.direction, side.edgeDir);
  const float qe = DotProduct(q, side.edgeDir);
  const float qd = DotProduct(q, seg.direction);
  const float denom = 1.0f - k * k;
  float s = 0.0f;
  if (denom != 0.0f) {
    s = (qe - qd * k) / denom;
    ClampFloat(s, 0.0f, side.edgeLength);
  }
  float t = s * k - qd;
  if (t < 0.0f) {
    t = 0.0f;
    s = qe;
    ClampFloat(s, 0.0f, side.edgeLength);
  } else if (t > seg.length) {
    t = seg.length;
    s = seg.length * k + qe;
    ClampFloat(s, 0.0f, side.edgeLength);
  }
  Vec2 onSegment = seg.start;
  onSegment.AddScaled(seg.direction, t);
  Vec2 onEdge = side.edgeStart;
  onEdge.AddScaled(side.edgeDir, s);
  Vec2 gap;
  onSegment.Minus(gap, onEdge);
  return gap.LengthSquared();
}

}  // namespace

float Box2::SegmentDistanceSquared(const Box2& box, const Segment2& seg) {
  const float w = box.max.x - box.min.x;
  const float h = box.max.y - box.min.y;
  const Side sides[4] = {
      {0, box.min.x, -1.0f, Vec2(box.min.x, box.max.y), Vec2(0.0f, -1.0f), h},  // left
      {0, box.max.x, 1.0f, Vec2(box.max.x, box.min.y), Vec2(0.0f, 1.0f), h},    // right
      {1, box.max.y, 1.0f, Vec2(box.max.x, box.max.y), Vec2(-1.0f, 0.0f), w},   // top
      {1, box.min.y, -1.0f, Vec2(box.min.x, box.min.y), Vec2(1.0f, 0.0f), w},   // bottom
  };

  for (const Side& side : sides) {
    const bool startOut = Outside(side, seg.start);
    const bool endOut = Outside(side, seg.end);
    if (!startOut && !endOut) continue;
    if (startOut && endOut) return EdgeDistanceSquared(seg, side);

    const float across = Component(seg.direction, side.axis);
    if (std::fabs(across) < GEOM_EPSILON) continue;

    // Where the segment crosses the side's line, and the nearest point of the
    // edge to that crossing.
    float tCross = (side.line - Component(seg.start, side.axis)) / across;
    ClampFloat(tCross, 0.0f, seg.length);
    Vec2 crossing = seg.start;
    crossing.AddScaled(seg.direction, tCross);
    Vec2 fromCorner;
    crossing.Minus(fromCorner, side.edgeStart);
    float u = DotProduct(fromCorner, side.edgeDir);
    ClampFloat(u, 0.0f, side.edgeLength);
    Vec2 edgePoint = side.edgeStart;
    edgePoint.AddScaled(side.edgeDir, u);
    Vec2 fromStart;
    edgePoint.Minus(fromStart, seg.start);
    const float f = DotProduct(fromStart, seg.direction);

    const bool onEdge = startOut ? !(f < tCross - GEOM_EPSILON) : !(f > tCross + GEOM_EPSILON);
    if (onEdge) continue;
    return EdgeDistanceSquared(seg, side);
  }
  // No side separates them: the segment reaches into the rectangle.
  return 0.0f;
}
