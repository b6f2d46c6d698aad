#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "geometry/convex_shape.h"
#include "geometry/gjk.h"
#include "math/mat34.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;
using GeometryTest::Translation;
using GeometryTest::TurnZ;
using TraceVolume::eBox;
using TraceVolume::eCylinder;
using TraceVolume::eSphere;

constexpr float kQuarterTurn = 1.5707964f;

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
