// The view volume of a camera: six planes and eight corners for the point,
// sphere and box tests, and the apex form (apex, axes, near and far
// distances, near half sizes) for callers that reason about the view cone.
#pragma once

#include "math/box3.h"
#include "math/mat44.h"
#include "math/plane3.h"
#include "math/vec3.h"

class eFrustum {
 public:
  enum PlaneIndex { Near = 0, Far, Left, Right, Top, Bottom, PlaneCount };

  // Builds the frustum from clipToWorld, the inverse of the camera's view and
  // projection (clip x and y in [-1, 1], z from 0 at the near plane to 1 at
  // the far plane). The plane normals point out of the volume.
  //
  // A matrix whose far face is not wider than its near face (an orthographic
  // projection) or whose near face has no width has no apex: then hasApex is
  // false, E is the near centre, dmin = 0, dmax = the depth, dratio = 1.
  void Build(const Mat44& clipToWorld);

  // False as soon as p lies on the positive side of one plane.
  bool ContainsPoint(const Vec3& p) const;
  // False as soon as the centre lies farther than radius in front of one
  // plane. A sphere outside two planes near an edge still counts.
  bool IntersectsSphere(const Vec3& centre, float radius) const;
  // Exact separating-axis test of an axis-aligned box against the frustum,
  // for any projection (off-centre and oblique ones too).
  bool IntersectsBox(const Box3& box) const;

  float dmin = 0.0f;    // near distance from the apex
  float dmax = 0.0f;    // far distance from the apex
  float rbound = 0.0f;  // half width at the near distance
  float ubound = 0.0f;  // half height at the near distance
  float dratio = 1.0f;  // dmax / dmin
  float mtwoRF = 0.0f;  // -2 * rbound * dmax
  float mtwoUF = 0.0f;  // -2 * ubound * dmax
  Vec3 R;               // right axis (unit)
  Vec3 U;               // up axis (unit)
  Vec3 D;               // view direction (unit)
  Vec3 E;               // apex
  Plane3 planes[PlaneCount];
  // Corner i has clip x from bit 0 (-1, 1), y from bit 1, near or far from bit 2.
  Vec3 corners[8];
  bool hasApex = false;

 private:
  bool SeparatedOnAxis(const Vec3& axis, const Vec3& boxCentre, const Vec3& boxHalf) const;
};
