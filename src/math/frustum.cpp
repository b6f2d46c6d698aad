#include "math/frustum.h"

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

}  // namespace

void eFrustum::Build(const Mat44& clipToWorld) {
  Vec3* c = corners;
  for (int i = 0; i < 8; ++i) {
    c[i] = Project((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, clipToWorld);
  }
  planes[Near].FromPoints(c[3], c[1], c[2]);
  planes[Far].FromPoints(c[4], c[5], c[6]);
  planes[Left].FromPoints(c[4], c[6], c[0]);
  planes[Right].FromPoints(c[3], c[7], c[1]);
  planes[Top].FromPoints(c[3], c[2], c[7]);
  planes[Bottom].FromPoints(c[4], c[0], c[5]);
  // A mirrored view (a reflection camera's) turns the corners' winding round
  // and with it every normal: turn them back out of the volume.
  Vec3 middle = Vec3::Zero;
  for (int i = 0; i < 8; ++i) middle.SetAddScaled(middle, c[i], 0.125f);
  float side = 0.0f;
  for (const Plane3& plane : planes) side += plane.Evaluate(middle);
  if (side > 0.0f) {
    for (Plane3& plane : planes) {
      plane.normal.Negated(plane.normal);
      plane.d = -plane.d;
    }
  }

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
  const float nearHalfWidth = R.Length();
  const float farHalfWidth = farHalf.Length();

  ubound = U.SetLength(U, 1.0f);
  rbound = R.SetLength(R, 1.0f);
  const float depth = D.SetLength(D, 1.0f);

  hasApex = nearHalfWidth > GEOM_EPSILON && farHalfWidth > nearHalfWidth * (1.0f + kMinWidening);
  if (hasApex) {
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

bool eFrustum::IntersectsSphere(const Vec3& centre, float radius) const {
  for (const Plane3& plane : planes) {
    if (plane.Evaluate(centre) > radius) return false;
  }
  return true;
}

bool eFrustum::SeparatedOnAxis(const Vec3& axis, const Vec3& boxCentre, const Vec3& boxHalf) const {
  float lo = DotProduct(axis, corners[0]);
  float hi = lo;
  for (int i = 1; i < 8; ++i) {
    const float p = DotProduct(axis, corners[i]);
    lo = std::fmin(lo, p);
    hi = std::fmax(hi, p);
  }
  const float centre = DotProduct(axis, boxCentre);
  const float reach = boxHalf.x * std::fabs(axis.x) + boxHalf.y * std::fabs(axis.y) + boxHalf.z * std::fabs(axis.z);
  return centre + reach < lo || centre - reach > hi;
}

bool eFrustum::IntersectsBox(const Box3& box) const {
  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);

  // Two convex solids are apart exactly when one of these axes separates
  // them: the faces of each, and every box edge crossed with every frustum
  // edge. Nothing here assumes a symmetric or centred projection.
  for (const Plane3& plane : planes) {
    if (SeparatedOnAxis(plane.normal, centre, half)) return false;
  }
  const Vec3 boxAxes[3] = {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ};
  for (const Vec3& axis : boxAxes) {
    if (SeparatedOnAxis(axis, centre, half)) return false;
  }
  // The twelve edges of the frustum: four round the near face, four round
  // the far face, four from near to far (corner i has x from bit 0, y from
  // bit 1, near or far from bit 2).
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& edge : kEdges) {
    Vec3 direction;
    corners[edge[1]].Minus(direction, corners[edge[0]]);
    const float lengthSq = direction.LengthSquared();
    for (const Vec3& a : boxAxes) {
      const Vec3 axis = Cross(a, direction);
      // Parallel edges give no axis of their own; a tiny cross product would
      // only carry rounding.
      if (!(axis.LengthSquared() > 1e-10f * lengthSq)) continue;
      if (SeparatedOnAxis(axis, centre, half)) return false;
    }
  }
  return true;
}
