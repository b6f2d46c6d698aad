#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "math/box3.h"
#include "math/frustum.h"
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

// Mirrored in the plane x = 0 (as a reflection camera's view is), the
// frustum is -100 <= x <= -1 and its normals still point out of it.
TEST(Frustum, AMirroredMatrixKeepsItsNormalsPointingOut) {
  Mat44 mirror = Mat44::Identity;
  mirror.m[0] = -1.0f;
  eFrustum frustum;
  frustum.Build(Multiply(PerspectiveClipToWorld(), mirror));
  for (const Plane3& plane : frustum.planes) EXPECT_LT(plane.Evaluate(Vec3(-50, 0, 0)), 0.0f);
  EXPECT_TRUE(frustum.ContainsPoint(Vec3(-50, 0, 0)));
  EXPECT_TRUE(frustum.IntersectsSphere(Vec3(-10, 9.9f, -9.9f), 0.0f));
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(50, 0, 0)));
  EXPECT_FALSE(frustum.ContainsPoint(Vec3(-0.5f, 0, 0)));
  EXPECT_TRUE(frustum.IntersectsBox(BoxAround(Vec3(-50, 0, 0), 1.0f)));
  EXPECT_FALSE(frustum.IntersectsBox(BoxAround(Vec3(50, 0, 0), 1.0f)));
}

TEST(Frustum, OrthographicMatrixHasNoApex) {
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

// --- Boxes against turned and off-centre views, checked by brute force --------

struct DVec {
  double x, y, z;
};
DVec Sub(const DVec& a, const DVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec CrossD(const DVec& a, const DVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
DVec ToD(const Vec3& v) { return {v.x, v.y, v.z}; }

struct HalfSpace {
  DVec n;
  double d;  // inside where n . p + d <= 0
};

// The six faces of the frustum from its corners, in double precision,
// facing away from its centroid.
std::vector<HalfSpace> FaceHalfSpaces(const eFrustum& frustum) {
  static constexpr int kFaces[6][3] = {{0, 1, 3}, {4, 7, 5}, {0, 2, 6}, {1, 5, 7}, {0, 4, 5}, {2, 3, 7}};
  DVec centroid{0, 0, 0};
  for (const Vec3& c : frustum.corners) centroid = {centroid.x + c.x / 8, centroid.y + c.y / 8, centroid.z + c.z / 8};
  std::vector<HalfSpace> out;
  for (const auto& face : kFaces) {
    const DVec a = ToD(frustum.corners[face[0]]);
    DVec n = CrossD(Sub(ToD(frustum.corners[face[1]]), a), Sub(ToD(frustum.corners[face[2]]), a));
    double d = -Dot(n, a);
    if (Dot(n, centroid) + d > 0) {
      n = {-n.x, -n.y, -n.z};
      d = -d;
    }
    out.push_back({n, d});
  }
  return out;
}

// Whether the box meets the frustum: some face of the box keeps a part after
// clipping by the six half-spaces, or the frustum lies inside the box.
bool ReferenceIntersects(const std::vector<HalfSpace>& halfSpaces, const eFrustum& frustum, const DVec& lo,
                         const DVec& hi) {
  auto corner = [&](int i) { return DVec{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}; };
  static constexpr int kBoxFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                          {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& face : kBoxFaces) {
    std::vector<DVec> polygon;
    for (int i : face) polygon.push_back(corner(i));
    for (const HalfSpace& h : halfSpaces) {
      std::vector<DVec> clipped;
      for (size_t i = 0; i < polygon.size(); ++i) {
        const DVec& a = polygon[i];
        const DVec& b = polygon[(i + 1) % polygon.size()];
        const double da = Dot(h.n, a) + h.d;
        const double db = Dot(h.n, b) + h.d;
        if (da <= 0) clipped.push_back(a);
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
          const double t = da / (da - db);
          clipped.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
      }
      polygon = clipped;
      if (polygon.empty()) break;
    }
    if (!polygon.empty()) return true;
  }
  const Vec3& c = frustum.corners[0];
  return c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y && c.z >= lo.z && c.z <= hi.z;
}

// A camera at `eye` with orthonormal right, up and forward axes, and an
// off-centre perspective whose near window spans [l, r] x [b, t] at depth n.
Mat44 OffCentreClipToWorld(const Vec3& eye, const Vec3& right, const Vec3& up, const Vec3& forward, float l, float r,
                           float b, float t, float n, float f) {
  Mat44 view;
  const float v[16] = {right.x,
                       up.x,
                       forward.x,
                       0,
                       right.y,
                       up.y,
                       forward.y,
                       0,
                       right.z,
                       up.z,
                       forward.z,
                       0,
                       -DotProduct(eye, right),
                       -DotProduct(eye, up),
                       -DotProduct(eye, forward),
                       1};
  for (int i = 0; i < 16; ++i) view.m[i] = v[i];
  Mat44 proj;
  proj.m[0] = 2 * n / (r - l);
  proj.m[5] = 2 * n / (t - b);
  proj.m[8] = (l + r) / (l - r);
  proj.m[9] = (t + b) / (b - t);
  proj.m[10] = f / (f - n);
  proj.m[11] = 1;
  proj.m[14] = n * f / (n - f);
  Mat44 inverse;
  EXPECT_TRUE(Mat44::Invert(inverse, Multiply(view, proj)));
  return inverse;
}

Vec3 Normalised(const Vec3& v) {
  Vec3 out;
  out.SetLength(v, 1.0f);
  return out;
}

TEST(Frustum, BoxTestAgreesWithClippingForTurnedAndOffCentreViews) {
  struct View {
    const char* what;
    Vec3 eye, target, worldUp;
    float l, r, b, t;
  };
  const View views[] = {
      {"centred, looking down at an angle", Vec3(10, -20, 40), Vec3(30, 25, 0), Vec3(0, 0, 1), -1, 1, -0.75f, 0.75f},
      {"window to the right and up", Vec3(0, 0, 10), Vec3(40, 10, 5), Vec3(0, 0, 1), 0.5f, 2.5f, 0.2f, 1.4f},
      {"window wholly left and below, turned", Vec3(-5, 8, 3), Vec3(-30, 40, -10), Vec3(0.3f, 0.2f, 1), -3, -0.8f, -2,
       -0.3f},
      {"narrow, far off axis", Vec3(5, 5, 5), Vec3(-20, -10, 30), Vec3(1, 0, 0), 1.5f, 1.7f, -0.1f, 0.1f},
  };
  std::mt19937 random(20261214);
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    Vec3 forward;
    view.target.Minus(forward, view.eye);
    forward = Normalised(forward);
    Vec3 right;
    right.SetCross(view.worldUp, forward);
    right = Normalised(right);
    Vec3 up;
    up.SetCross(forward, right);
    eFrustum frustum;
    frustum.Build(OffCentreClipToWorld(view.eye, right, up, forward, view.l, view.r, view.b, view.t, 1, 80));
    const std::vector<HalfSpace> halfSpaces = FaceHalfSpaces(frustum);

    Vec3 lo = frustum.corners[0];
    Vec3 hi = lo;
    for (const Vec3& c : frustum.corners) {
      lo = Vec3(std::fmin(lo.x, c.x), std::fmin(lo.y, c.y), std::fmin(lo.z, c.z));
      hi = Vec3(std::fmax(hi.x, c.x), std::fmax(hi.y, c.y), std::fmax(hi.z, c.z));
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int apart = 0;
    int meeting = 0;
    int apartOnPlanesAlone = 0;  // boxes that no single face plane separates
    for (int i = 0; i < 4000; ++i) {
      const Vec3 centre(lo.x - 20 + (hi.x - lo.x + 40) * unit(random), lo.y - 20 + (hi.y - lo.y + 40) * unit(random),
                        lo.z - 20 + (hi.z - lo.z + 40) * unit(random));
      const Vec3 half(0.2f + 15 * unit(random), 0.2f + 15 * unit(random), 0.2f + 15 * unit(random));
      const Box3 box(Vec3(centre.x - half.x, centre.y - half.y, centre.z - half.z),
                     Vec3(centre.x + half.x, centre.y + half.y, centre.z + half.z));
      const bool got = frustum.IntersectsBox(box);
      // Decided by the reference only when the answer holds for the box
      // grown and shrunk by a margin that covers rounding.
      constexpr double kMargin = 1e-2;
      const DVec blo = ToD(box.min), bhi = ToD(box.max);
      if (!ReferenceIntersects(halfSpaces, frustum, {blo.x - kMargin, blo.y - kMargin, blo.z - kMargin},
                               {bhi.x + kMargin, bhi.y + kMargin, bhi.z + kMargin})) {
        ++apart;
        EXPECT_FALSE(got) << "box " << i << " is apart from the frustum";
        bool planeSeparates = false;
        for (const Plane3& plane : frustum.planes) {
          Plane3 flipped{Vec3(-plane.normal.x, -plane.normal.y, -plane.normal.z), -plane.d};
          planeSeparates = planeSeparates || flipped.BoxBehind(box);
        }
        if (!planeSeparates) ++apartOnPlanesAlone;
      } else if (ReferenceIntersects(halfSpaces, frustum, {blo.x + kMargin, blo.y + kMargin, blo.z + kMargin},
                                     {bhi.x - kMargin, bhi.y - kMargin, bhi.z - kMargin})) {
        ++meeting;
        EXPECT_TRUE(got) << "box " << i << " meets the frustum";
      }
    }
    // Both answers, and the cases a plane-only test gets wrong, are covered.
    EXPECT_GT(apart, 200);
    EXPECT_GT(meeting, 200);
    EXPECT_GT(apartOnPlanesAlone, 5);
  }
}

}  // namespace
