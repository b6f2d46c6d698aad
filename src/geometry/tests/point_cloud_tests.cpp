/*
 * Checks the shapes a point cloud fits around its points, the ranges it projects onto a direction,
 * and its move into another frame. The fits and ranges hand their results back through reference
 * arguments, so several tests fill those beforehand to tell an overwritten result from an
 * untouched one. The planar measures ignore z.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/point_cloud.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;
using GeometryTest::TurnZ;

constexpr float kCloudTol = 1e-4f;

TEST(PointCloud, FitsTheBoxOfASquareTurnedByThirtyDegreesAtTheThirdTurn) {
  // A 2 x 2 square about (5, 3), turned by 30 degrees, at two heights.
  PointCloud cloud;
  const float angle = 30.0f * 0.017453292f;
  const Vec2 u(std::cos(angle), std::sin(angle));
  // v is u turned a quarter counter-clockwise, so the two form the square's own axes.
  const Vec2 v(-u.y, u.x);
  for (const Vec2& corner : {Vec2(1, 1), Vec2(-1, 1), Vec2(-1, -1), Vec2(1, -1)}) {
    for (float z : {0.0f, 7.0f}) {
      cloud.points.emplace_back(5 + u.x * corner.x + v.x * corner.y, 3 + u.y * corner.x + v.y * corner.y, z);
    }
  }

  eBoundingObb2 box;
  // Nine steps over a quarter turn are 10 degrees each, so step 3 meets the square's 30 degrees
  // exactly and gives the true area, 2 * 2. A step count that skips 30 degrees would give a larger
  // box.
  EXPECT_NEAR(cloud.FitObb2(box, 9), 4.0f, kCloudTol);
  EXPECT_TRUE(Near(box.axis, u, kCloudTol));  // i = 3 of 9 over a quarter turn
  EXPECT_NEAR(box.halfAlong, 1.0f, kCloudTol);
  EXPECT_NEAR(box.halfAcross, 1.0f, kCloudTol);
  EXPECT_TRUE(Near(box.centre, Vec2(5, 3), kCloudTol));

  // No turns: the box is left alone and the area is the "none" value.
  const eBoundingObb2 untouched(Vec2(9, 9), Vec2(0, 1), 2.0f, 3.0f);
  box = untouched;
  EXPECT_EQ(cloud.FitObb2(box, 0), 1e38f);
  EXPECT_TRUE(Near(box.centre, Vec2(9, 9)));
  EXPECT_FLOAT_EQ(box.halfAcross, 3.0f);

  eBoundingCircle2 circle;
  // The return value is the circle's area: the corners lie sqrt(2) from the centre, so it is pi *
  // 2.
  EXPECT_NEAR(cloud.FitCircle2(circle), 3.1415927f * 2.0f, kCloudTol);
  EXPECT_TRUE(Near(circle.centre, Vec2(5, 3), kCloudTol));
  EXPECT_NEAR(circle.radius, std::sqrt(2.0f), kCloudTol);

  eBoundingBox3 bounds;
  cloud.GetBox(bounds);
  EXPECT_NEAR(bounds.max.z, 7.0f, kCloudTol);
  // The turned square is wider along x than its side: 2 * (0.866 + 0.5) = 2.732.
  EXPECT_NEAR(bounds.max.x - bounds.min.x, 2 * (u.x + u.y), kCloudTol);
}

TEST(PointCloud, RangesAlongAndAcrossADirection) {
  PointCloud cloud;
  cloud.points = {Vec3(1, 0, 0), Vec3(3, 2, 5), Vec3(-1, 1, 0)};
  tRange<float> along;
  tRange<float> across;
  cloud.ProjectRanges(Vec2(0, 1), along, across);
  // Along (0, 1) the points project to their y values 0, 2 and 1.
  EXPECT_FLOAT_EQ(along.min, 0.0f);
  EXPECT_FLOAT_EQ(along.max, 2.0f);
  // Across (u.y, -u.x) = (1, 0).
  EXPECT_FLOAT_EQ(across.min, -1.0f);
  EXPECT_FLOAT_EQ(across.max, 3.0f);
  // The farthest point in the plane is (3, 2), at sqrt(9 + 4); its z of 5 would raise that to
  // sqrt(38).
  EXPECT_NEAR(cloud.MaxRadius2(), std::sqrt(13.0f), kCloudTol);
}

TEST(PointCloud, AnEmptyCloudGivesPointShapesAtTheOrigin) {
  const PointCloud empty;
  eBoundingBox3 box(Vec3(1, 1, 1), Vec3(2, 2, 2));
  empty.GetBox(box);
  EXPECT_TRUE(Near(box.min, Vec3::Zero));
  EXPECT_TRUE(Near(box.max, Vec3::Zero));
  eBoundingCircle2 circle(Vec2(4, 4), 4.0f);
  EXPECT_EQ(empty.FitCircle2(circle), 0.0f);
  EXPECT_TRUE(Near(circle.centre, Vec2(0, 0)));
  EXPECT_EQ(circle.radius, 0.0f);
  // Starting at 5 and 6 shows that an empty cloud resets the ranges to zero.
  tRange<float> along(5, 6);
  tRange<float> across(5, 6);
  empty.ProjectRanges(Vec2(1, 0), along, across);
  EXPECT_EQ(along.max, 0.0f);
  EXPECT_EQ(across.min, 0.0f);
  EXPECT_EQ(empty.MaxRadius2(), 0.0f);
  eBoundingObb2 obb;
  // With turns to try but no points the area is 0, not the 1e38 that zero turns give.
  EXPECT_EQ(empty.FitObb2(obb, 4), 0.0f);
}

TEST(PointCloud, TransformsIntoAFrameUnlessItCannotBeInverted) {
  PointCloud cloud;
  cloud.points = {Vec3(10, 0, 1), Vec3(10, 5, 2)};
  // The frame turned a quarter about z and moved to (10, 0, 0): the world
  // point (10, 5) lies 5 along the frame's x.
  EXPECT_TRUE(cloud.TransformToLocal(TurnZ(1.5707964f, Vec3(10, 0, 0))));
  EXPECT_TRUE(Near(cloud.points[0], Vec3(0, 0, 1), kCloudTol));
  EXPECT_TRUE(Near(cloud.points[1], Vec3(5, 0, 2), kCloudTol));

  Mat34 flat = Mat34::Identity;
  // A zero basis vector makes the determinant zero, so the frame has no inverse.
  flat.R2 = Vec3::Zero;
  EXPECT_FALSE(cloud.TransformToLocal(flat));
  // The failed call leaves the points as the earlier transform placed them.
  EXPECT_TRUE(Near(cloud.points[1], Vec3(5, 0, 2), kCloudTol));
}

}  // namespace
