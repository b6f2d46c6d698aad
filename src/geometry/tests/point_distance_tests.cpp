/*
 * Checks small geometry helpers against values worked out by hand: the contact of a point with a
 * line or a plane, signed plane evaluation and ray distance, linear interpolation over a triangle,
 * and launch directions under gravity. Each test builds its own objects and lets the call under
 * test fill its output parameters, so no state passes from one test to another. Fallback results
 * are compared exactly, while most computed ones get a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/csg_plane3.h"
#include "geometry/launch_directions.h"
#include "geometry/point_contact.h"
#include "geometry/triangle_interpolator.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;

TEST(PointContact, FromLineMeasuresPerpendicularlyAndFallsBackOnTheLine) {
  PointContact c;
  // The foot (3, 0, 0) lies beyond (1, 0, 0), and in the next case it lies behind the origin, so
  // the line is not clamped at either vector. The direction runs from the foot to the query point:
  // (0, 4, 0) / 4.
  EXPECT_FALSE(PointContact::FromLine(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(3, 4, 0), c));
  EXPECT_TRUE(Near(c.pointOnShape, Vec3(3, 0, 0)));
  EXPECT_FLOAT_EQ(c.distance, 4.0f);
  EXPECT_TRUE(Near(c.direction, Vec3(0, 1, 0)));
  EXPECT_TRUE(Near(c.queryPoint, Vec3(3, 4, 0)));

  // A point on the line leaves a zero offset that cannot be normalised, so the direction falls
  // back to (0, 0, 1).
  EXPECT_FALSE(PointContact::FromLine(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-2, 0, 0), c));
  EXPECT_EQ(c.distance, 0.0f);
  EXPECT_TRUE(Near(c.direction, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(c.pointOnShape, Vec3(-2, 0, 0)));
}

TEST(PointContact, FromPlaneIsSignedAndTellsBehind) {
  const Plane3 ground{Vec3(0, 0, 1), 0.0f};
  PointContact c;
  EXPECT_TRUE(PointContact::FromPlane(ground, Vec3(1, 2, -3), c));
  // The direction stays the plane's normal even behind the plane, so pointOnShape + direction *
  // distance still gives the query point: 0 + 1 * -3 = -3 in z.
  EXPECT_FLOAT_EQ(c.distance, -3.0f);
  EXPECT_TRUE(Near(c.pointOnShape, Vec3(1, 2, 0)));
  EXPECT_TRUE(Near(c.direction, Vec3(0, 0, 1)));
  EXPECT_FALSE(PointContact::FromPlane(ground, Vec3(1, 2, 0), c));  // on the plane is not behind
  EXPECT_FALSE(PointContact::FromPlane(ground, Vec3(0, 0, 2), c));
}

TEST(CSGPlane3, EvaluateClassifyAndRayDistance) {
  const eCSGPlane3 plane(Vec3(0, 0, 2), Vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(plane.Evaluate(Vec3(5, 5, 3)), 1.0f);
  eCSGObject::Classification out;
  // The returned side has the opposite sign to the value: z = 1 evaluates to 1 - 2 = -1 and
  // returns 1. A positive value is not outside, so the normal points into the solid.
  EXPECT_EQ(plane.Classify(Vec3(0, 0, 1), out), 1);
  EXPECT_FLOAT_EQ(out.value, -1.0f);
  EXPECT_TRUE(Near(out.normal, Vec3(0, 0, 1)));
  EXPECT_EQ(plane.Classify(Vec3(0, 0, 2), out), 0);
  EXPECT_TRUE(plane.IsOutside(Vec3(0, 0, 2)));  // value 0 is outside
  EXPECT_FALSE(plane.IsOutside(Vec3(0, 0, 2.5f)));

  // The result counts multiples of the direction vector, not units of length: the plane is 2 away
  // and the direction is 2 long, giving 1.
  EXPECT_FLOAT_EQ(eCSGPlane3::RayDistance(Vec3(0, 0, 0), Vec3(0, 0, 2), plane), 1.0f);
  // A direction this close to parallel returns the far value 1e38 instead of the quotient 2 /
  // 0.00005 = 40000.
  EXPECT_EQ(eCSGPlane3::RayDistance(Vec3(0, 0, 0), Vec3(1, 0, 0.00005f), plane), 1e38f);

  eCSGPlane3 fromPoints;
  // The normal follows (1, 0, 0) x (0, 1, 0) = (0, 0, 1), so swapping two points would flip it; d
  // is then -(normal . point) = -1.
  fromPoints.FromPoints(Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(0, 1, 1));
  EXPECT_TRUE(Near(fromPoints.normal, Vec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(fromPoints.d, -1.0f);
}

TEST(TriangleInterpolator, InterpolatesCornerValuesAcrossTheTriangle) {
  TriangleInterpolator ti;
  ti.Init(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
  ASSERT_TRUE(ti.IsValid());
  EXPECT_EQ(ti.DroppedAxis(), 2);
  const Vec3 values(10, 20, 30);
  EXPECT_FLOAT_EQ(ti.Evaluate(values), 10.0f);  // the point starts at the first corner
  // With z dropped the point is given in x and y, and these values make the function 10 + 10x +
  // 20y: 10 + 5 + 10 = 25 here, and 10 + 20 + 40 = 70 at (2, 2).
  ti.SetPoint2(Vec2(0.5f, 0.5f));
  EXPECT_NEAR(ti.Evaluate(values), 25.0f, 1e-4f);
  ti.SetPoint2(Vec2(1, 0));
  EXPECT_NEAR(ti.Evaluate(values), 20.0f, 1e-4f);
  ti.SetPoint2(Vec2(2, 2));  // outside: the same linear function extended
  EXPECT_NEAR(ti.Evaluate(values), 70.0f, 1e-4f);
}

TEST(TriangleInterpolator, SteepTrianglesDropTheirDominantAxis) {
  // A triangle in the plane x = 2: interpolation runs over y and z.
  TriangleInterpolator ti;
  // The normal is (16, 0, 0). Dropping y or z instead would flatten the triangle to a line and
  // leave nothing to interpolate over.
  ti.Init(Vec3(2, 0, 0), Vec3(2, 4, 0), Vec3(2, 0, 4));
  ASSERT_TRUE(ti.IsValid());
  EXPECT_EQ(ti.DroppedAxis(), 0);
  EXPECT_FLOAT_EQ(ti.Evaluate(Vec3(1, 5, 9)), 1.0f);  // at the first corner

  // A tilted plane z = x: SetPoint2 lifts the point onto it.
  ti.Init(Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(0, 1, 0));
  ASSERT_TRUE(ti.IsValid());
  // The normal (-1, 0, 1) has x and z parts of equal size. Read as x and y, the point lifts to z =
  // x = 0.5.
  ti.SetPoint2(Vec2(0.5f, 0.25f));
  // values = the height of each corner: the interpolation gives the height.
  EXPECT_NEAR(ti.Evaluate(Vec3(0, 1, 0)), 0.5f, 1e-5f);
}

TEST(TriangleInterpolator, DegenerateTriangleIsInvalidAndEvaluatesToZero) {
  TriangleInterpolator ti;
  // The corners are collinear, so there is no plane. Setting a point afterwards must not bring the
  // triangle back to life, and the result is 0 rather than a corner's value.
  ti.Init(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2));
  EXPECT_FALSE(ti.IsValid());
  ti.SetPoint2(Vec2(0.5f, 0.5f));
  EXPECT_EQ(ti.Evaluate(Vec3(10, 20, 30)), 0.0f);

  TriangleInterpolator untouched;
  EXPECT_FALSE(untouched.IsValid());
  EXPECT_EQ(untouched.Evaluate(Vec3(1, 2, 3)), 0.0f);
}

TEST(SolveLaunchDirections, TwoOneOrNoSolutions) {
  LaunchSolution out[2];
  ASSERT_EQ(SolveLaunchDirections(10.0f, Vec3(0, 0, 0), Vec3(5, 0, 0), -10.0f, out), 2);
  // With u = time squared, 100u = 25 + 25u^2 gives u^2 - 4u + 1 = 0, whose roots are 2 - sqrt(3)
  // and 2 + sqrt(3).
  EXPECT_NEAR(out[0].time * out[0].time, 2.0 - std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(out[1].time * out[1].time, 2.0 + std::sqrt(3.0), 1e-9);
  EXPECT_LT(out[0].direction.z, out[1].direction.z);  // the flatter path first
  for (const LaunchSolution& s : out) {
    EXPECT_NEAR(s.direction.Length(), 1.0f, 1e-5f);
    // Flying along the solution lands on the target.
    const double x = 10.0 * s.direction.x * s.time;
    const double z = 10.0 * s.direction.z * s.time - 5.0 * s.time * s.time;
    EXPECT_NEAR(x, 5.0, 1e-4);
    EXPECT_NEAR(z, 0.0, 1e-4);
  }

  // The largest reach: one path, written and counted twice.
  ASSERT_EQ(SolveLaunchDirections(10.0f, Vec3(0, 0, 0), Vec3(10, 0, 0), -10.0f, out), 2);
  // At distance 10 the equation becomes u^2 - 4u + 4 = 0 with the double root u = 2, reached at 45
  // degrees. At 11 it has no real root, hence the count 0 below.
  for (const LaunchSolution& s : out) {
    EXPECT_NEAR(s.time, std::sqrt(2.0), 1e-9);
    EXPECT_TRUE(Near(s.direction, Vec3(std::sqrt(0.5f), 0, std::sqrt(0.5f))));
  }

  EXPECT_EQ(SolveLaunchDirections(10.0f, Vec3(0, 0, 0), Vec3(11, 0, 0), -10.0f, out), 0);
}

TEST(SolveLaunchDirections, StraightUpAndDegenerateInputs) {
  LaunchSolution out[2];
  // The target at the start: only the throw straight up comes back to it.
  ASSERT_EQ(SolveLaunchDirections(10.0f, Vec3(1, 1, 1), Vec3(1, 1, 1), -10.0f, out), 1);
  // For a zero offset the roots are u = 0 and u = 4. The first is no flight at all, so only time 2
  // is reported.
  EXPECT_NEAR(out[0].time, 2.0, 1e-9);
  EXPECT_TRUE(Near(out[0].direction, Vec3(0, 0, 1)));

  // Zero gravity and zero speed both report no solution, although straight flight would reach the
  // first target and a plain fall the second after 1 s. Callers have to treat these cases
  // separately.
  EXPECT_EQ(SolveLaunchDirections(10.0f, Vec3(0, 0, 0), Vec3(5, 0, 0), 0.0f, out), 0);
  EXPECT_EQ(SolveLaunchDirections(0.0f, Vec3(0, 0, 0), Vec3(0, 0, -5), -10.0f, out), 0);
}

}  // namespace
