/*
 * Builds boxes from the extreme points of a shape's core, pushed out by its radius, and spheres
 * from a midpoint and a half extent. Inputs are read into locals before the outputs they may share
 * storage with are written. Keep that order when editing, or in-place calls will read half-updated
 * values.
 */
#include "geometry/derived_bounds.h"

#include <cmath>

#include "math/math_constants.h"

namespace Geometry {

namespace {

Box3& Grow(Box3& box, float r) {
  box.min = Vec3(box.min.x - r, box.min.y - r, box.min.z - r);
  box.max = Vec3(box.max.x + r, box.max.y + r, box.max.z + r);
  return box;
}

}  // namespace

Box3& BoxFromSphere(Box3& out, const Vec3& centre, float radius) {
  // The copy matters when centre is a corner of out.
  const Vec3 c = centre;
  out.min = c;
  out.max = c;
  return Grow(out, radius);
}

Box3& BoxFromCapsule(Box3& out, float radius, const Segment3& core) {
  Box3 box(core.start, core.start);
  box.Extend(core.end);
  out = box;
  return Grow(out, radius);
}

Box3& BoxFromLozenge(Box3& out, float radius, const Rect3& core) {
  const Vec3& origin = core.Origin();
  Vec3 corner;
  Box3 box(origin, origin);
  // The origin corner already seeds the box, so three corners remain.
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), core.length, core.Axis1(), 0.0f));
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), 0.0f, core.Axis1(), core.width));
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), core.length, core.Axis1(), core.width));
  out = box;
  return Grow(out, radius);
}

Box3& TransformedBox(Box3& out, const Box3& box, const Mat34& m) {
  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  Vec3 c;
  TransformPoint(c, centre, m);
  // Taking each term's magnitude picks the corner that reaches farthest along that axis. Half
  // sizes (1, 2, 3) under a quarter turn about z become (2, 1, 3).
  const Vec3 h(std::fabs(half.x * m.R0.x) + std::fabs(half.y * m.R1.x) + std::fabs(half.z * m.R2.x),
               std::fabs(half.x * m.R0.y) + std::fabs(half.y * m.R1.y) + std::fabs(half.z * m.R2.y),
               std::fabs(half.x * m.R0.z) + std::fabs(half.y * m.R1.z) + std::fabs(half.z * m.R2.z));
  c.Minus(out.min, h);
  c.Plus(out.max, h);
  return out;
}

void SphereFromBox(Vec3& centre, float& radius, const Box3& box) {
  Vec3 diagonal;
  box.max.Minus(diagonal, box.min);
  const Vec3 c((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  radius = diagonal.Length() * 0.5f;
  centre = c;
}

void SphereFromCapsule(Vec3& centre, float& radius, float capsuleRadius, const Segment3& core) {
  const Vec3 c((core.start.x + core.end.x) * 0.5f, (core.start.y + core.end.y) * 0.5f,
               (core.start.z + core.end.z) * 0.5f);
  radius = core.length * 0.5f + capsuleRadius;
  centre = c;
}

void MergeSpheres(Vec3& centre, float& radius, const Vec3& otherCentre, float otherRadius) {
  Vec3 between;
  otherCentre.Minus(between, centre);
  const float d = between.Length();
  // Also keeps the division by d below away from zero.
  if (!(d > GEOM_EPSILON)) {
    if (otherRadius > radius) radius = otherRadius;
    return;
  }
  // Where the merged centre lies along centre -> otherCentre, as a fraction
  // of the distance between the centres.
  const float l = (otherRadius + (d - radius)) / (2.0f * d);
  // Negative l means radius exceeds d + otherRadius.
  if (l < 0.0f) return;  // the other sphere lies inside this one
  if (l > 1.0f) {        // this sphere lies inside the other
    centre = otherCentre;
    radius = otherRadius;
    return;
  }
  // The centre moves by d * l and the radius grows by the same amount, so the far side of this
  // sphere stays touched. Radii 1 and 2 with d = 5 give l = 0.6: the centre moves 3 and the radius
  // becomes 4.
  centre.SetAddScaled(centre, between, l);
  radius = radius + d * l;
}

}  // namespace Geometry
