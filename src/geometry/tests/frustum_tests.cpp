#include <gtest/gtest.h>

#include <cmath>

#include "geometry/frustum.h"
#include "math/box3.h"
#include "math/mat44.h"

namespace {

Mat44 Multiply(const Mat44& a, const Mat44& b) {
  Mat44 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r * 4 + k] * b.m[k * 4 + c];
      out.m[r * 4 + c] = sum;
    }
  }
  return out;
}

// A camera at the origin looking along +x with +z up, in the row-vector,
// left-handed view space of the graphics device (view x = world y, view y =
// world z, view z = world x), and a perspective of 90 degrees both ways with
// the near plane at 1 and the far plane at 100: the frustum is
// 1 <= x <= 100, |y| <= x, |z| <= x.
Mat44 PerspectiveClipToWorld() {
  Mat44 view;
  const float v[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) view.m[i] = v[i];
  const float zn = 1.0f;
  const float zf = 100.0f;
  Mat44 proj;
  proj.m[0] = 1.0f;
  proj.m[5] = 1.0f;
  proj.m[10] = zf / (zf - zn);
  proj.m[11] = 1.0f;
  proj.m[14] = -zn * zf / (zf - zn);
  Mat44 inverse;
  EXPECT_TRUE(Mat44::Invert(inverse, Multiply(view, proj)));
  return inverse;
}

// The same camera with an orthographic projection 20 wide and high, depth
// from 1 to 100.
Mat44 OrthographicClipToWorld() {
  Mat44 view;
  const float v[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) view.m[i] = v[i];
  Mat44 proj;
  proj.m[0] = 0.1f;
  proj.m[5] = 0.1f;
  proj.m[10] = 1.0f / 99.0f;
  proj.m[14] = -1.0f / 99.0f;
  proj.m[15] = 1.0f;
  Mat44 inverse;
  EXPECT_TRUE(Mat44::Invert(inverse, Multiply(view, proj)));
  return inverse;
}

Box3 BoxAround(const Vec3& c, float half) {
  return Box3(Vec3(c.x - half, c.y - half, c.z - half), Vec3(c.x + half, c.y + half, c.z + half));
}

class FrustumTest : public ::testing::Test {
 protected:
  void SetUp() override { frustum.Build(PerspectiveClipToWorld()); }
  eFrustum frustum;
};

TEST_F(FrustumTest, BuildRecoversApexAxesAndDistances) {
  EXPECT_TRUE(frustum.hasApex);
  EXPECT_NEAR(frustum.D.x, 1.0f, 1e-4f);
  EXPECT_NEAR(frustum.R.y, 1.0f, 1e-4f);
  EXPECT_NEAR(frustum.U.z, 1.0f, 1e-4f);
  EXPECT_NEAR(frustum.rbound, 1.0f, 1e-4f);
  EXPECT_NEAR(frustum.ubound, 1.0f, 1e-4f);
  EXPECT_NEAR(frustum.dmin, 1.0f, 1e-3f);
  EXPECT_NEAR(frustum.dmax, 100.0f, 0.1f);
  EXPECT_NEAR(frustum.dratio, 100.0f, 0.1f);
  EXPECT_NEAR(frustum.E.x, 0.0f, 1e-3f);
  EXPECT_NEAR(frustum.mtwoRF, -2.0f * frustum.dmax * frustum.rbound, 1e-3f);
  // Every plane faces out: the middle of the volume is behind all six.
  for (const Plane3& plane : frustum.planes) EXPECT_LT(plane.Evaluate(Vec3(50, 0, 0)), 0.0f);
}

TEST_F(FrustumTest, ContainsPointOnlyBetweenAllSixPlanes) {
  EXPECT_TRUE(frustum.ContainsPoint(Vec3(50, 0, 0)));
  EXPECT_TRUE(frustum.ContainsPoint(Vec3(10, 9.9f, -9.9f)));
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(0.5f, 0, 0)));     // before the near plane
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(150, 0, 0)));      // past the far plane
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(10, -10.5f, 0)));  // left
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(10, 0, 10.5f)));   // top
}

TEST_F(FrustumTest, SphereOutsideAPlaneByLessThanItsRadiusIntersects) {
  // (10, -11, 0) lies 1/sqrt(2) outside the left plane y = -x.
  EXPECT_TRUE(frustum.IntersectsSphere(Vec3(10, -11, 0), 1.0f));
  EXPECT_FALSE(frustum.IntersectsSphere(Vec3(10, -11, 0), 0.5f));
  EXPECT_TRUE(frustum.IntersectsSphere(Vec3(50, 0, 0), 0.0f));
  EXPECT_FALSE(frustum.IntersectsSphere(Vec3(-5, 0, 0), 2.0f));
  // Outside two planes near their edge, within the radius of each: counts.
  EXPECT_TRUE(frustum.IntersectsSphere(Vec3(10, -10.5f, 10.5f), 0.5f));
}

TEST_F(FrustumTest, IntersectsBoxBySeparatingAxes) {
  EXPECT_TRUE(frustum.IntersectsBox(BoxAround(Vec3(50, 0, 0), 1.0f)));
  EXPECT_TRUE(frustum.IntersectsBox(BoxAround(Vec3(0, 0, 0), 1000.0f)));     // holds the whole frustum
  EXPECT_TRUE(frustum.IntersectsBox(BoxAround(Vec3(10, -10.5f, 0), 1.0f)));  // straddles the left plane
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(50, 60, 0), 1.0f)));
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(-10, 0, 0), 1.0f)));  // behind the apex
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(200, 0, 0), 1.0f)));

  // Beside the edge between the far and the left plane: not wholly outside
  // either plane, yet apart from the frustum (separated along y).
  const Box3 corner(Vec3(99, -103.5f, -1), Vec3(103, -100.5f, 1));
  Plane3 flippedLeft = frustum.planes[eFrustum::Left];
  flippedLeft.normal = Vec3(-flippedLeft.normal.x, -flippedLeft.normal.y, -flippedLeft.normal.z);
  flippedLeft.d = -flippedLeft.d;
  EXPECT_FALSE(flippedLeft.BoxBehind(corner));
  EXPECT_FALSE(frustum.IntersectsBox(corner));
}

TEST(Frustum, OrthographicMatrixHasNoApexAndTestsBoxesByPlanes) {
  eFrustum frustum;
  frustum.Build(OrthographicClipToWorld());
  EXPECT_FALSE(frustum.hasApex);
  EXPECT_EQ(frustum.dratio, 1.0f);
  EXPECT_TRUE(std::isfinite(frustum.dmin) && std::isfinite(frustum.dmax) && std::isfinite(frustum.E.x));
  EXPECT_TRUE(frustum.ContainsPoint(Vec3(50, 9, -9)));
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(50, 11, 0)));
  EXPECT_TRUE(frustum.IntersectsBox(BoxAround(Vec3(50, 10.5f, 0), 1.0f)));
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(50, 12, 0), 1.0f)));
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(0, 0, 0), 0.5f)));
}

}  // namespace
