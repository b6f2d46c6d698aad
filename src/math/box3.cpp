/*
 * Grows, compares and measures boxes one axis at a time, and maps a box through a matrix into
 * eight corner points. Extend and Merge change the box in place and return it, so calls can be
 * chained.
 */
#include "math/box3.h"

#include "math/min_max.h"

Box3& Box3::Extend(const Vec3& p) {
  ExpandMinMax(p.x, min.x, max.x);
  ExpandMinMax(p.y, min.y, max.y);
  ExpandMinMax(p.z, min.z, max.z);
  return *this;
}

// Both bounds of an axis can move in one call, unlike in Extend.
Box3& Box3::Merge(const Box3& b) {
  if (b.min.x < min.x) min.x = b.min.x;
  if (b.min.y < min.y) min.y = b.min.y;
  if (b.min.z < min.z) min.z = b.min.z;
  if (b.max.x > max.x) max.x = b.max.x;
  if (b.max.y > max.y) max.y = b.max.y;
  if (b.max.z > max.z) max.z = b.max.z;
  return *this;
}

bool Box3::Overlaps(const Box3& a, const Box3& b) {
  return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y && a.max.z >= b.min.z &&
         b.max.z >= a.min.z;
}

float Box3::DistanceSquared(const Box3& box, const Vec3& p) {
  Vec3 q = p;
  // Clamping turns q into the box's nearest point to p: for x bounds 0 and 2, p.x = 5 gives 2 and
  // adds 9.
  ClampFloat(q.x, box.min.x, box.max.x);
  ClampFloat(q.y, box.min.y, box.max.y);
  ClampFloat(q.z, box.min.z, box.max.z);
  return Vec3::DistanceSquared(p, q);
}

void Box3::TransformedCorners(const Box3& box, Vec3 (&out)[8], const Mat34& m) {
  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  Vec3 c;
  TransformPoint(c, centre, m);
  Vec3 ex;
  Vec3 ey;
  Vec3 ez;
  // Edges are directions, so they take only the matrix rows; the translation comes in through the
  // centre.
  ex.SetScaled(m.R0, box.max.x - box.min.x);
  ey.SetScaled(m.R1, box.max.y - box.min.y);
  ez.SetScaled(m.R2, box.max.z - box.min.z);
  const Vec3 half((ex.x + ey.x + ez.x) * 0.5f, (ex.y + ey.y + ez.y) * 0.5f, (ex.z + ey.z + ez.z) * 0.5f);
  // Each corner builds on the one before, so the order matters.
  c.Minus(out[0], half);
  out[0].Plus(out[1], ex);
  out[1].Plus(out[2], ey);
  out[2].Minus(out[3], ex);
  out[3].Plus(out[4], ez);
  out[4].Minus(out[5], ey);
  out[5].Plus(out[6], ex);
  out[6].Plus(out[7], ey);
}
