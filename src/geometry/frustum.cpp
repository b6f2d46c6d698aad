/*
 * Builds a frustum from a clip-to-world matrix and tests points, spheres and boxes against it.
 * Build stores two forms of the same solid for the queries: six planes, and an apex with unit
 * axes, near half sizes and a far-to-near ratio. Points and spheres use the planes alone; boxes
 * use separating axes on the apex form, or the planes when there is no apex.
 */
#include "geometry/frustum.h"

#include <cmath>

#include "math/math_constants.h"

namespace {

// How much larger the far face must be than the near face for the frustum to
// have an apex at a usable distance.
constexpr float kMinWidening = 0.0001f;

Vec3 Project(float x, float y, float z, const Mat44& m) {
  Vec3 out;
  ProjectPoint(out, Vec3(x, y, z), m);
  return out;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  Vec3 out;
  out.SetCross(a, b);
  return out;
}

Vec3 Combine(float a, const Vec3& u, float b, const Vec3& v) {
  return Vec3(a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z);
}

}  // namespace

void eFrustum::Build(const Mat44& clipToWorld) {
  Vec3 c[8];
  // Bit 0 of the index picks x, bit 1 y and bit 2 depth: corner 5 is x = 1, y = -1 on the far
  // face.
  for (int i = 0; i < 8; ++i) {
    c[i] = Project((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, clipToWorld);
  }
  // The order of the corners decides which way a plane faces; the queries count positive values as
  // outside.
  planes[Near].FromPoints(c[3], c[1], c[2]);
  planes[Far].FromPoints(c[4], c[5], c[6]);
  planes[Left].FromPoints(c[4], c[6], c[0]);
  planes[Right].FromPoints(c[3], c[7], c[1]);
  planes[Top].FromPoints(c[3], c[2], c[7]);
  planes[Bottom].FromPoints(c[4], c[0], c[5]);

  const Vec3 nc = Project(0.0f, 0.0f, 0.0f, clipToWorld);
  const Vec3 nr = Project(1.0f, 0.0f, 0.0f, clipToWorld);
  const Vec3 nu = Project(0.0f, 1.0f, 0.0f, clipToWorld);
  const Vec3 fc = Project(0.0f, 0.0f, 1.0f, clipToWorld);
  const Vec3 fr = Project(1.0f, 0.0f, 1.0f, clipToWorld);

  Vec3 farHalf;
  fr.Minus(farHalf, fc);
  nr.Minus(R, nc);
  nu.Minus(U, nc);
  fc.Minus(D, nc);
  // Measured before SetLength below turns R into a unit vector.
  const float nearHalfWidth = R.Length();
  const float farHalfWidth = farHalf.Length();

  ubound = U.SetLength(U, 1.0f);
  rbound = R.SetLength(R, 1.0f);
  const float depth = D.SetLength(D, 1.0f);

  hasApex = nearHalfWidth > GEOM_EPSILON && farHalfWidth > nearHalfWidth * (1.0f + kMinWidening);
  if (hasApex) {
    // Similar triangles: half widths 1 and 4 with depth 30 give ratio 4, dmin 10 and dmax 40, so
    // the apex lies 10 behind the near face.
    const float ratio = farHalfWidth / nearHalfWidth;
    dmin = depth / (ratio - 1.0f);
    dmax = ratio * dmin;
    E.SetAddScaled(nc, D, -dmin);
    dratio = dmax / dmin;
  } else {
    dmin = 0.0f;
    dmax = depth;
    E = nc;
    dratio = 1.0f;
  }
  mtwoRF = -2.0f * dmax * rbound;
  mtwoUF = -2.0f * dmax * ubound;
}

bool eFrustum::ContainsPoint(const Vec3& p) const {
  for (const Plane3& plane : planes) {
    if (plane.Evaluate(p) > 0.0f) return false;
  }
  return true;
}

// Conservative: a sphere just off an edge or corner can pass every plane without touching the
// frustum.
bool eFrustum::IntersectsSphere(const Vec3& centre, float radius) const {
  for (const Plane3& plane : planes) {
    if (plane.Evaluate(centre) > radius) return false;
  }
  return true;
}

bool eFrustum::SeparatedOnAxis(const Vec3& axis, const Vec3& boxCentre, const Vec3& boxHalf) const {
  // An axis of (almost) no length separates nothing; skipping it keeps
  // rounding from inventing a gap.
  if (!(axis.LengthSquared() > GEOM_EPSILON_SQ)) return false;

  // The frustum's extent relative to the apex: the near face's interval,
  // stretched by dratio on each side that grows towards the far face.
  const float nearCentre = dmin * DotProduct(axis, D);
  const float spread = rbound * std::fabs(DotProduct(axis, R)) + ubound * std::fabs(DotProduct(axis, U));
  float lo = nearCentre - spread;
  float hi = nearCentre + spread;
  // Far points are near points times dratio, so only a bound pointing away from the apex grows:
  // with dratio 4, [2, 6] becomes [2, 24] and [-2, 6] becomes [-8, 24].
  if (lo < 0.0f) lo *= dratio;
  if (hi > 0.0f) hi *= dratio;

  Vec3 rel;
  boxCentre.Minus(rel, E);
  const float centre = DotProduct(axis, rel);
  const float reach = boxHalf.x * std::fabs(axis.x) + boxHalf.y * std::fabs(axis.y) + boxHalf.z * std::fabs(axis.z);
  return centre + reach < lo || centre - reach > hi;
}

bool eFrustum::IntersectsBox(const Box3& box) const {
  // Without an apex the scaled intervals do not describe the solid, so each plane is turned round
  // to ask whether the box lies wholly outside it.
  if (!hasApex) {
    for (const Plane3& plane : planes) {
      Plane3 flipped{Vec3(-plane.normal.x, -plane.normal.y, -plane.normal.z), -plane.d};
      if (flipped.BoxBehind(box)) return false;
    }
    return true;
  }

  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);

  // D serves the near and far faces, the others the four sides. They need no unit length, as both
  // intervals scale alike.
  const Vec3 sideAxes[5] = {
      D,
      Combine(dmin, R, -rbound, D),
      Combine(-dmin, R, -rbound, D),
      Combine(dmin, U, -ubound, D),
      Combine(-dmin, U, -ubound, D),
  };
  for (const Vec3& axis : sideAxes) {
    if (SeparatedOnAxis(axis, centre, half)) return false;
  }

  const Vec3 boxAxes[3] = {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ};
  for (const Vec3& axis : boxAxes) {
    if (SeparatedOnAxis(axis, centre, half)) return false;
  }
  for (const Vec3& a : boxAxes) {
    if (SeparatedOnAxis(Cross(R, a), centre, half)) return false;
  }
  for (const Vec3& a : boxAxes) {
    if (SeparatedOnAxis(Cross(U, a), centre, half)) return false;
  }

  // The slanted edges run from the apex through the near corners; crossed with the box axes they
  // complete the 26 candidate axes.
  Vec3 edges[4];
  for (int k = 0; k < 4; ++k) {
    const float rs = (k & 1) ? -rbound : rbound;
    const float us = (k & 2) ? -ubound : ubound;
    edges[k] =
        Vec3(dmin * D.x + rs * R.x + us * U.x, dmin * D.y + rs * R.y + us * U.y, dmin * D.z + rs * R.z + us * U.z);
  }
  for (const Vec3& a : boxAxes) {
    for (const Vec3& edge : edges) {
      if (SeparatedOnAxis(Cross(a, edge), centre, half)) return false;
    }
  }
  return true;
}
