#include <gtest/gtest.h>

#include "geometry/planar_tests.h"

namespace {

// Clockwise in the x-y plane: the inside lies right of every edge.
const Vec3 kA(0, 0, 5);
const Vec3 kB(0, 1, -3);
const Vec3 kC(1, 0, 0);

TEST(TriangleContainsPointXY, InsideOnTheBorderAndWithinTheTolerance) {
  EXPECT_TRUE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(0.2f, 0.2f)));
  EXPECT_TRUE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(0, 0)));             // a corner
  EXPECT_TRUE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(0.5f, 0.5f)));       // on the long edge
  EXPECT_TRUE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(-0.00005f, 0.5f)));  // within the tolerance
  EXPECT_FALSE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(-0.001f, 0.5f)));
  EXPECT_FALSE(Triangle::ContainsPointXY(kA, kB, kC, Vec2(0.6f, 0.6f)));
  // The same corners counter-clockwise hold nothing.
  EXPECT_FALSE(Triangle::ContainsPointXY(kA, kC, kB, Vec2(0.2f, 0.2f)));
}

TEST(TriangleIntersectsCircleXY, StrictDistanceToTheNearestEdge) {
  EXPECT_FALSE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(-1, 0.5f), 1.0f));  // exactly touching
  EXPECT_TRUE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(-1, 0.5f), 1.001f));
  EXPECT_TRUE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(0.2f, 0.2f), 0.0f));  // centre inside
  // Beyond a corner: measured to the corner.
  EXPECT_FALSE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(-1, -1), 1.41f));
  EXPECT_TRUE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(-1, -1), 1.42f));
  // Beyond the long edge, near its middle.
  EXPECT_TRUE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(1, 1), 0.71f));
  EXPECT_FALSE(Triangle::IntersectsCircleXY(kA, kB, kC, Vec2(1, 1), 0.70f));
}

TEST(TriangleIntersectsCircleXY, NearAnObtuseCornerTheNextEdgeCounts) {
  // Clockwise, obtuse (135 degrees) at b. The centre lies beyond a -> b and
  // past b along it, but its nearest point is on b -> c at distance sqrt(2),
  // not the corner b at sqrt(2.02).
  const Vec3 a(-1, 0, 0);
  const Vec3 b(0, 0, 0);
  const Vec3 c(1, -1, 0);
  const Vec2 centre(1.1f, 0.9f);
  EXPECT_TRUE(Triangle::IntersectsCircleXY(a, b, c, centre, 1.418f));
  EXPECT_FALSE(Triangle::IntersectsCircleXY(a, b, c, centre, 1.41f));
}

}  // namespace
