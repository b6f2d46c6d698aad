#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/convex_shape.h"
#include "geometry/gjk.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry_test_helpers.h"
#include "math/mat34.h"

namespace {

using GeometryTest::kQuarterTurn;
using GeometryTest::Near;
using GeometryTest::Translation;
using GeometryTest::TurnZ;
using TraceVolume::eBox;
using TraceVolume::eCylinder;
using TraceVolume::eSphere;

// Restores the accuracy the queries start with, so test order never matters.
class ConvexQueries : public ::testing::Test {
 protected:
  void SetUp() override { DT_Accuracy::UseWrapperValues(); }
  void TearDown() override {
    DT_Accuracy::relativeError2 = 0.000001f;
    DT_Accuracy::tolerance = FLT_EPSILON;
  }
};

TEST_F(ConvexQueries, UnitSpheresOverlapWhenTheirCentresAreCloserThanTwo) {
  const eSphere sphere(1.0f);
  const Mat34 origin = Translation(Vec3::Zero);
  EXPECT_TRUE(TraceVolume::TestIntersection(&sphere, &sphere, origin, Translation(Vec3(1.5f, 0, 0))));
  EXPECT_FALSE(TraceVolume::TestIntersection(&sphere, &sphere, origin, Translation(Vec3(2.5f, 0, 0))));
  EXPECT_FALSE(TraceVolume::TestIntersection(&sphere, &sphere, origin, Translation(Vec3(0, 1.5f, 1.5f))));
}

TEST_F(ConvexQueries, AMissingVolumeOverlapsNothing) {
  const eSphere sphere(1.0f);
  const Mat34 origin = Translation(Vec3::Zero);
  EXPECT_FALSE(TraceVolume::TestIntersection(nullptr, &sphere, origin, origin));
  EXPECT_FALSE(TraceVolume::TestIntersection(&sphere, nullptr, origin, origin));
}

TEST_F(ConvexQueries, IntersectClearsTheDirectionOnOverlapAndKeepsTheSeparatingOneOtherwise) {
  const eBox box(Vec3(2, 2, 2));
  const Mat34 placeA = Translation(Vec3::Zero);
  const Mat34 near = Translation(Vec3(1.5f, 0.5f, 0));
  const Mat34 far = Translation(Vec3(5, 0, 0));
  const DT_Transform a(&placeA, &box);
  Vec3 v;
  EXPECT_TRUE(DT_Intersect(a, DT_Transform(&near, &box), v));
  EXPECT_TRUE(Near(v, Vec3::Zero, 0.0f));
  v = Vec3::Zero;
  EXPECT_FALSE(DT_Intersect(a, DT_Transform(&far, &box), v));
  // v estimates A - B: it points from B towards A and separates them.
  EXPECT_LT(v.x, 0.0f);
}

TEST_F(ConvexQueries, CoincidentShapesOverlapAtOnce) {
  const eSphere sphere(1.0f);
  const Mat34 place = Translation(Vec3(3, 4, 5));
  const DT_Transform a(&place, &sphere);
  Vec3 v;
  EXPECT_TRUE(DT_Intersect(a, a, v));
}

TEST_F(ConvexQueries, TurnedBoxesOverlapOnlyWhereTheirCornersReach) {
  const eBox box(Vec3(2, 2, 2));
  const Mat34 origin = Translation(Vec3::Zero);
  // Turned by 45 degrees a corner reaches sqrt(2) along x.
  EXPECT_TRUE(TraceVolume::TestIntersection(&box, &box, origin, TurnZ(kQuarterTurn / 2, Vec3(2.3f, 0, 0))));
  EXPECT_FALSE(TraceVolume::TestIntersection(&box, &box, origin, TurnZ(kQuarterTurn / 2, Vec3(2.5f, 0, 0))));
}

TEST_F(ConvexQueries, ClosestPointsFartherThanTheLimitLeaveTheOutputsUntouched) {
  const eSphere sphere(1.0f);
  const Mat34 placeA = Translation(Vec3::Zero);
  const Mat34 placeB = Translation(Vec3(12, 0, 0));  // surfaces 10 apart
  const DT_Transform a(&placeA, &sphere);
  const DT_Transform b(&placeB, &sphere);
  Vec3 pa(7, 7, 7), pb(8, 8, 8);
  EXPECT_EQ(DT_ClosestPoints(a, b, 1.0f, pa, pb), FLT_MAX);
  EXPECT_TRUE(Near(pa, Vec3(7, 7, 7), 0.0f));
  EXPECT_TRUE(Near(pb, Vec3(8, 8, 8), 0.0f));

  EXPECT_NEAR(DT_ClosestPoints(a, b, 1e30f, pa, pb), 100.0f, 0.01f);
  EXPECT_TRUE(Near(pa, Vec3(1, 0, 0), 1e-3f));
  EXPECT_TRUE(Near(pb, Vec3(11, 0, 0), 1e-3f));
}

TEST_F(ConvexQueries, ClosestPointsBetweenBoxesAndCylinders) {
  const eBox box(Vec3(2, 2, 2));
  const eCylinder cylinder(1.0f, 4.0f);
  const Mat34 placeA = Translation(Vec3::Zero);
  // A cylinder lying along x (its local z axis turned onto -x), 3 above.
  Mat34 lying;
  lying.R0 = Vec3(0, 0, 1);
  lying.R1 = Vec3(0, 1, 0);
  lying.R2 = Vec3(-1, 0, 0);
  lying.T = Vec3(0.5f, 0, 3);
  const DT_Transform a(&placeA, &box);
  const DT_Transform b(&lying, &cylinder);
  Vec3 pa, pb;
  EXPECT_NEAR(DT_ClosestPoints(a, b, 1e30f, pa, pb), 1.0f, 1e-3f);
  EXPECT_NEAR(pa.z, 1.0f, 1e-3f);
  EXPECT_NEAR(pb.z, 2.0f, 1e-3f);
  EXPECT_NEAR(pa.x, pb.x, 1e-3f);
  EXPECT_NEAR(pa.y, pb.y, 1e-3f);

  // Overlapping shapes are at distance 0.
  const Mat34 inside = Translation(Vec3(0.5f, 0, 0));
  EXPECT_NEAR(DT_ClosestPoints(a, DT_Transform(&inside, &cylinder), 1e30f, pa, pb), 0.0f, 1e-6f);
}

TEST_F(ConvexQueries, PlacedShapesReportTheirBoundsAndRefuseRayCasts) {
  const eBox box(Vec3(2, 4, 6));
  const DT_Convex& face = box;
  EXPECT_EQ(face.GetType(), 1);
  float param = 0;
  Vec3 normal;
  EXPECT_FALSE(face.RayCast(Translation(Vec3::Zero), Vec3(-5, 0, 0), Vec3(5, 0, 0), param, normal));

  const DT_BBox local = face.ComputeLocalBBox();
  EXPECT_FLOAT_EQ(local.axis[0].low, -1.0f);
  EXPECT_FLOAT_EQ(local.axis[1].high, 2.0f);
  EXPECT_FLOAT_EQ(local.axis[2].low, -3.0f);

  // A quarter turn about z swaps the x and y extents; the margin widens both ends.
  const DT_BBox world = face.ComputeBBox(TurnZ(kQuarterTurn, Vec3(10, 0, 0)), 0.5f);
  EXPECT_NEAR(world.axis[0].low, 10 - 2 - 0.5f, 1e-5f);
  EXPECT_NEAR(world.axis[0].high, 10 + 2 + 0.5f, 1e-5f);
  EXPECT_NEAR(world.axis[1].low, -1 - 0.5f, 1e-5f);
  EXPECT_NEAR(world.axis[2].high, 3 + 0.5f, 1e-5f);

  const Mat34 place = TurnZ(kQuarterTurn, Vec3(10, 0, 0));
  const DT_Transform placed(&place, &box);
  EXPECT_NEAR(placed.SupportH(Vec3(1, 0, 0)), 12.0f, 1e-5f);
  Vec3 p;
  EXPECT_TRUE(Near(placed.Support(p, Vec3(1, 1, 1)), Vec3(12, 1, 3), 1e-5f));
}

}  // namespace

// --- random placed shapes against references of their own -----------------

namespace {

using GeometryTest::LocalOf;
using GeometryTest::RandomPlacement;

// A placed shape as the reference sees it: its kind and measures, the support
// function and the membership test written from those alone.
struct eReferenceShape {
  int kind = 0;  // 0 box, 1 sphere, 2 cylinder
  Vec3 half;     // box half extents; sphere radius in x; cylinder radius in x, half height in z
  Mat34 placement;

  // The largest d . p over the shape's points p.
  double Support(const Vec3& d) const {
    const Vec3 l(DotProduct(d, placement.R0), DotProduct(d, placement.R1), DotProduct(d, placement.R2));
    const double offset = DotProduct(d, placement.T);
    switch (kind) {
      case 0:
        return offset + half.x * std::fabs(l.x) + half.y * std::fabs(l.y) + half.z * std::fabs(l.z);
      case 1:
        return offset + half.x * std::sqrt(DotProduct(d, d));
      default:
        return offset + half.z * std::fabs(l.z) + half.x * std::sqrt(l.x * l.x + l.y * l.y);
    }
  }
  // The point of the shape nearest to p (double precision, from the local
  // frame's rows).
  void Project(const double p[3], double out[3]) const {
    const Vec3* rows[3] = {&placement.R0, &placement.R1, &placement.R2};
    const double d[3] = {p[0] - placement.T.x, p[1] - placement.T.y, p[2] - placement.T.z};
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = d[0] * rows[i]->x + d[1] * rows[i]->y + d[2] * rows[i]->z;
    if (kind == 0) {
      q[0] = std::clamp(q[0], -static_cast<double>(half.x), static_cast<double>(half.x));
      q[1] = std::clamp(q[1], -static_cast<double>(half.y), static_cast<double>(half.y));
      q[2] = std::clamp(q[2], -static_cast<double>(half.z), static_cast<double>(half.z));
    } else if (kind == 1) {
      const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      if (length > half.x) {
        for (double& c : q) c *= half.x / length;
      }
    } else {
      const double rho = std::sqrt(q[0] * q[0] + q[1] * q[1]);
      if (rho > half.x) {
        q[0] *= half.x / rho;
        q[1] *= half.x / rho;
      }
      q[2] = std::clamp(q[2], -static_cast<double>(half.z), static_cast<double>(half.z));
    }
    for (int j = 0; j < 3; ++j) {
      out[j] = (j == 0   ? placement.T.x
                : j == 1 ? placement.T.y
                         : placement.T.z) +
               q[0] * (&rows[0]->x)[j] + q[1] * (&rows[1]->x)[j] + q[2] * (&rows[2]->x)[j];
    }
  }
  // The radius of a ball around the placement's origin that holds the shape.
  double Radius() const {
    return kind == 0 ? half.Length() : kind == 1 ? half.x : std::sqrt(half.x * half.x + half.z * half.z);
  }
  bool Holds(const Vec3& p, float slack) const {
    const Vec3 q = LocalOf(placement, p);
    switch (kind) {
      case 0:
        return std::fabs(q.x) <= half.x + slack && std::fabs(q.y) <= half.y + slack && std::fabs(q.z) <= half.z + slack;
      case 1:
        return q.Length() <= half.x + slack;
      default:
        return std::sqrt(q.x * q.x + q.y * q.y) <= half.x + slack && std::fabs(q.z) <= half.z + slack;
    }
  }
};

// The gap between the shapes along the unit direction n (from A towards B):
// positive when the plane across n separates them by that much.
double Gap(const eReferenceShape& a, const eReferenceShape& b, const Vec3& n) {
  return -b.Support(Vec3(-n.x, -n.y, -n.z)) - a.Support(n);
}

// The distance between the shapes from above: projecting a point on each in
// turn onto the other never moves the pair apart and ends at a closest pair.
double ProjectedDistance(const eReferenceShape& a, const eReferenceShape& b) {
  double pa[3] = {a.placement.T.x, a.placement.T.y, a.placement.T.z}, pb[3];
  double distance = 1e30;
  for (int i = 0; i < 20000; ++i) {
    b.Project(pa, pb);
    a.Project(pb, pa);
    const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
    const double now = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance - now < 1e-12 && i > 50) return now;
    distance = now;
  }
  return distance;
}

// The largest gap over all directions: the best of the even ones, then
// climbed to the top by ever smaller turns. For separated shapes it is their
// distance; for overlapping ones minus the depth of the overlap.
double WidestGap(const eReferenceShape& a, const eReferenceShape& b, const std::vector<Vec3>& directions) {
  Vec3 n = directions.front();
  double best = Gap(a, b, n);
  for (const Vec3& d : directions) {
    const double gap = Gap(a, b, d);
    if (gap > best) {
      best = gap;
      n = d;
    }
  }
  float step = 0.1f;
  for (int i = 0; i < 4000 && step > 1e-7f; ++i) {
    Vec3 u, v;
    u.SetCross(n, std::fabs(n.x) < 0.6f ? Vec3::UnitX : Vec3::UnitY);
    u.SetLength(u, 1.0f);
    v.SetCross(n, u);
    bool improved = false;
    for (const Vec3& turn : {u, v, Vec3(-u.x, -u.y, -u.z), Vec3(-v.x, -v.y, -v.z)}) {
      Vec3 m(n.x + step * turn.x, n.y + step * turn.y, n.z + step * turn.z);
      m.SetLength(m, 1.0f);
      const double gap = Gap(a, b, m);
      if (gap > best) {
        best = gap;
        n = m;
        improved = true;
      }
    }
    if (!improved) step *= 0.5f;
  }
  return best;
}

TEST_F(ConvexQueries, RandomPlacedShapesMatchTheSupportReference) {
  std::mt19937 random(1214);
  std::uniform_real_distribution<float> size(0.2f, 2.5f);
  // Directions spread evenly over the sphere, for the largest gap.
  std::vector<Vec3> directions;
  for (int i = 0; i < 600; ++i) {
    const float z = 1.0f - (2.0f * i + 1.0f) / 600.0f;
    const float ring = std::sqrt(1.0f - z * z);
    const float angle = 2.3999632f * static_cast<float>(i);
    directions.emplace_back(ring * std::cos(angle), ring * std::sin(angle), z);
  }
  int separated = 0, overlapping = 0, decided = 0;
  for (int trial = 0; trial < 300; ++trial) {
    eReferenceShape ref[2];
    std::unique_ptr<TraceVolume::eConvex> shapes[2];
    for (int i = 0; i < 2; ++i) {
      ref[i].kind = static_cast<int>(random() % 3);
      ref[i].placement = RandomPlacement(random, 3.0f);
      // One draw per statement: the order of a call's arguments is the
      // compiler's choice, and the shapes must not depend on it.
      if (ref[i].kind == 0) {
        const float x = size(random);
        const float y = size(random);
        const float z = size(random);
        ref[i].half = Vec3(x, y, z);
        shapes[i] = std::make_unique<eBox>(Vec3(2 * ref[i].half.x, 2 * ref[i].half.y, 2 * ref[i].half.z));
      } else if (ref[i].kind == 1) {
        ref[i].half = Vec3(size(random), 0, 0);
        shapes[i] = std::make_unique<eSphere>(ref[i].half.x);
      } else {
        const float radius = size(random);
        const float halfHeight = size(random);
        ref[i].half = Vec3(radius, 0, halfHeight);
        shapes[i] = std::make_unique<eCylinder>(ref[i].half.x, 2 * ref[i].half.z);
      }
    }
    const DT_Transform a(&ref[0].placement, shapes[0].get());
    const DT_Transform b(&ref[1].placement, shapes[1].get());
    Vec3 pa(99, 99, 99), pb(99, 99, 99);
    const float dist2 = DT_ClosestPoints(a, b, FLT_MAX, pa, pb);
    // The true distance lies between the widest gap found (a plane parts
    // the shapes by that much) and the projected pair's distance.
    const double below = WidestGap(ref[0], ref[1], directions);
    const double above = ProjectedDistance(ref[0], ref[1]);
    ASSERT_LE(below, above + 1e-4) << trial;
    const double d = std::sqrt(static_cast<double>(dist2));
    EXPECT_GE(d, below - (0.01 * below + 2e-3)) << trial;
    // Overlapping shapes end the search once the estimate is within the
    // tolerance of the largest point of the difference A - B.
    Vec3 apart;
    ref[1].placement.T.Minus(apart, ref[0].placement.T);
    const double reach = apart.Length() + ref[0].Radius() + ref[1].Radius();
    const double overlapSlack = std::sqrt(static_cast<double>(DT_Accuracy::tolerance)) * reach;
    EXPECT_LE(d, above + 0.01 * above + 2e-3 + overlapSlack) << trial;
    if (dist2 > 1e-4f) {
      ++separated;
      EXPECT_TRUE(ref[0].Holds(pa, 2e-3f)) << trial;
      EXPECT_TRUE(ref[1].Holds(pb, 2e-3f)) << trial;
      Vec3 between;
      pb.Minus(between, pa);
      EXPECT_NEAR(DotProduct(between, between), dist2, 2e-3 * (1 + dist2)) << trial;
    } else {
      ++overlapping;
    }
    Vec3 v(1, 0, 0);
    const bool overlap = DT_Intersect(a, b, v);
    // The verdict is checked where the reference decides it: a plane parts
    // the shapes by more than the tolerance, or the projections met in a
    // common point and no plane comes near to parting them.
    const std::string shown = std::to_string(trial) + " kinds " + std::to_string(ref[0].kind) + " " +
                              std::to_string(ref[1].kind) + " " + std::to_string(below) + " " + std::to_string(above);
    if (below > 0.01) {
      EXPECT_FALSE(overlap) << shown;
      ++decided;
    } else if (above < 1e-3 && below < -0.01) {
      EXPECT_TRUE(overlap) << shown;
      ++decided;
    }
  }
  EXPECT_GT(separated, 50);
  EXPECT_GT(overlapping, 30);
  EXPECT_GT(decided, 250);
}

}  // namespace
