/*
 * Measures points against one area's outline: the nearest point of its core, and the nearest point
 * of its edge with a distance that is negative inside. The constructor picks the shape once, and
 * both queries follow that choice. Capsules and oriented boxes are measured exactly, other types
 * by their bounding circle. The outline keeps a pointer to a capsule or box, so that area must
 * outlive it.
 */
#include "geometry/area_outline.h"

#include <cmath>

#include "math/min_max.h"
#include "math/vec2.h"

namespace {

// The point on the rim of the circle (centre, r) nearest to p, and the
// distance of p from that rim; a point at the centre takes the rim point
// (centre + (1, 0)) and -r.
float RimDistance(Vec2& nearest, const Vec2& centre, float r, const Vec2& p) {
  Vec2 v;
  p.Minus(v, centre);
  const float q = v.LengthSquared();
  // The limit applies to the squared length, so points within about 0.003 of the centre count as
  // lying on it and are not divided by a tiny length.
  if (q > 0.00001f) {
    const float length = std::sqrt(q);
    nearest.Set(centre.x + v.x * (r / length), centre.y + v.y * (r / length));
    return length - r;
  }
  nearest.Set(centre.x + 1.0f, centre.y);
  return -r;
}

}  // namespace

AreaOutline::AreaOutline(const eBoundingArea& area) {
  switch (area.GetType()) {
    case eBoundingObject::kCapsule2:
      capsule_ = &static_cast<const eBoundingCapsule2&>(area);
      break;
    case eBoundingObject::kObb2:
      box_ = &static_cast<const eBoundingObb2&>(area);
      break;
    default:
      break;
  }
  area.GetBoundingCircle(circle_);
}

Vec2& AreaOutline::ClosestCorePoint(Vec2& out, const Vec2& p) const {
  if (capsule_) {
    const Segment2& core = capsule_->core;
    Vec2 d;
    // The projection onto the core is clamped to its ends; this needs a direction of length 1.
    float t = DotProduct(p.Minus(d, core.start), core.direction);
    ClampFloat(t, 0.0f, core.length);
    out.Set(core.start.x + core.direction.x * t, core.start.y + core.direction.y * t);
    return out;
  }
  if (box_) {
    Vec2 d;
    p.Minus(d, box_->centre);
    const float h = box_->halfAlong;
    const float k = box_->halfAcross;
    // The core is the middle line of the longer side, shortened by the
    // shorter half extent at each end.
    const Vec2 line = h >= k ? box_->axis : box_->Across();
    // Half extents 5 and 2 give a core reaching 3 each way along the axis; a square shrinks to its
    // centre.
    const float reach = h >= k ? h - k : k - h;
    float s = DotProduct(d, line);
    ClampFloat(s, -reach, reach);
    out.Set(box_->centre.x + line.x * s, box_->centre.y + line.y * s);
    return out;
  }
  out = circle_.centre;
  return out;
}

float AreaOutline::SignedDistance(Vec2& nearest, const Vec2& p) const {
  if (capsule_) {
    const Segment2& core = capsule_->core;
    const float r = capsule_->radius;
    Vec2 w;
    p.Minus(w, core.start);
    const float t = DotProduct(w, core.direction);
    // Beside the straight part the nearest edge is a side line; beyond it, the rim of the nearer
    // end.
    if (t >= 0.0f && t <= core.length) {
      const Vec2 n(core.direction.y, -core.direction.x);
      const float l = DotProduct(w, n);
      const float side = l > 0.0f ? r : -r;
      nearest.Set(core.start.x + core.direction.x * t + n.x * side, core.start.y + core.direction.y * t + n.y * side);
      return std::fabs(l) - r;
    }
    return RimDistance(nearest, t < 0.0f ? core.start : core.end, r, p);
  }
  if (box_) {
    const Vec2& c = box_->centre;
    const Vec2& a = box_->axis;
    const Vec2 n = box_->Across();
    const float h = box_->halfAlong;
    const float k = box_->halfAcross;
    Vec2 d;
    p.Minus(d, c);
    const float u = DotProduct(d, a);
    const float v = DotProduct(d, n);
    const auto at = [&](float su, float sv) { nearest.Set(c.x + a.x * su + n.x * sv, c.y + a.y * su + n.y * sv); };
    if (std::fabs(u) > h || std::fabs(v) > k) {
      float cu = u;
      float cv = v;
      ClampFloat(cu, -h, h);
      ClampFloat(cv, -k, k);
      at(cu, cv);
      return std::sqrt((u - cu) * (u - cu) + (v - cv) * (v - cv));
    }
    // Inside, the closer side wins: with half extents 4 and 2, the point (3, 0) is 1 from the end
    // and 2 from the sides, so the result is -1 at (4, 0).
    const float su = h - std::fabs(u);
    const float sv = k - std::fabs(v);
    if (su > sv) {
      at(u, v > 0.0f ? k : -k);
      return -sv;
    }
    at(u > 0.0f ? h : -h, v);
    return -su;
  }
  return RimDistance(nearest, circle_.centre, circle_.radius, p);
}
