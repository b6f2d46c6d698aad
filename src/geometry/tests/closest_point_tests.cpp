#include "geometry/closest_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;

TEST(ClosestPoint, OnASegmentTheEndsHoldWhatLiesBeyondThem) {
  struct Case {
    Vec3 a, b, p, c;
    float distance;
  };
  const Case cases[] = {
      {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {1, 0, 0}, 3},         // over the middle
      {{0, 0, 0}, {4, 0, 0}, {6, 0, 0}, {4, 0, 0}, 2},         // past b
      {{0, 0, 0}, {4, 0, 0}, {-1, 1, 0}, {0, 0, 0}, std::sqrt(2.0f)},  // before a
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 5}, {2, 2, 2}, 3},         // a segment of length 0 is its start
  };
  for (const Case& c : cases) {
    Vec3 got;
    EXPECT_FLOAT_EQ(Geometry::ClosestPointOnSegment(c.a, c.b, c.p, got), c.distance);
    EXPECT_TRUE(Near(got, c.c));
  }
}

TEST(ClosestPoint, OnATriangleFacesMeasureSignedAndEdgesUnsigned) {
  // The triangle lies in z = 0 and is wound so that the plane through q2, q1,
  // q0 faces +z (its solid lies below).
  const Vec3 q0(0, 0, 0), q1(0, 4, 0), q2(4, 0, 0);
  struct Case {
    Vec3 p, c;
    float result;
  };
  const Case cases[] = {
      {{1, 1, 2}, {1, 1, 0}, 2},                            // above the face: outside
      {{1, 1, -0.5f}, {1, 1, 0}, -0.5f},                    // below it: inside, negative
      {{-2, 1, 0}, {0, 1, 0}, 2},                           // beyond the edge q0 q1
      {{3, 3, 1}, {2, 2, 0}, std::sqrt(3.0f)},              // beyond the edge q1 q2
      {{1, -3, 0}, {1, 0, 0}, 3},                           // beyond the edge q2 q0
      {{-1, -1, 0}, {0, 0, 0}, std::sqrt(2.0f)},            // beyond the corner q0
  };
  for (const Case& c : cases) {
    Vec3 got;
    EXPECT_NEAR(Geometry::ClosestPointOnTriangle(c.p, q0, q1, q2, got), c.result, 1e-5f);
    EXPECT_TRUE(Near(got, c.c)) << "p = (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")";
  }
}

}  // namespace
