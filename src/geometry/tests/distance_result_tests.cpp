#include <gtest/gtest.h>

#include <cmath>

#include "geometry/distance_result.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::MakeRect;
using GeometryTest::MakeSegment;
using GeometryTest::Near;

TEST(DistanceResult, SharedRecordStartsFarApart) {
  const DistanceResult& shared = DistanceResult::Shared();
  EXPECT_EQ(&shared, &DistanceResult::Shared());
  DistanceResult fresh;
  EXPECT_EQ(fresh.distSq, 1e38f);
  EXPECT_TRUE(Near(fresh.pointA, Vec3::Zero));
  EXPECT_EQ(fresh.sA, 0.0f);
}

TEST(DistanceResult, PointQueriesClampToTheSegment) {
  DistanceResult r;
  const Segment3 seg = MakeSegment(Vec3(0, 0, 0), Vec3(10, 0, 0));
  EXPECT_FLOAT_EQ(r.PointSegment(seg, Vec3(4, 3, 0)), 9.0f);
  EXPECT_FLOAT_EQ(r.sA, 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 3, 0)));
  EXPECT_FLOAT_EQ(r.PointSegment(seg, Vec3(-3, 4, 0)), 25.0f);
  EXPECT_EQ(r.sA, 0.0f);
  EXPECT_FLOAT_EQ(r.PointSegment(seg, Vec3(12, 0, 0)), 4.0f);
  EXPECT_EQ(r.sA, 10.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(10, 0, 0)));

  EXPECT_FLOAT_EQ(r.PointPoint(Vec3(1, 1, 1), Vec3(1, 3, 1)), 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 2, 0)));
}

TEST(DistanceResult, QueriesLeaveTheMembersTheyDoNotName) {
  DistanceResult r;
  r.sB = 7.0f;
  r.tA = 8.0f;
  r.tB = 9.0f;
  r.PointSegment(MakeSegment(Vec3(0, 0, 0), Vec3(1, 0, 0)), Vec3(0, 1, 0));
  r.SegmentSegment(MakeSegment(Vec3(0, 0, 0), Vec3(1, 0, 0)), MakeSegment(Vec3(0, 1, 0), Vec3(0, 2, 0)));
  EXPECT_EQ(r.tA, 8.0f);
  EXPECT_EQ(r.tB, 9.0f);
}

struct ParallelCase {
  const char* name;
  Vec3 bStart, bEnd;
  float distSq, sA, sB;
  Vec3 pointA, pointB;
};

// Parallel segments measure from A's start: s = 0, then t and s are
// clamped like any other pair.
TEST(DistanceResult, ParallelSegmentsMeasureFromTheStartOfA) {
  const Segment3 a = MakeSegment(Vec3(0, 0, 0), Vec3(10, 0, 0));
  const ParallelCase cases[] = {
      {"beside, same way", Vec3(2, 1, 0), Vec3(5, 1, 0), 1.0f, 2.0f, 0.0f, Vec3(2, 0, 0), Vec3(2, 1, 0)},
      {"beside, opposite way", Vec3(5, 1, 0), Vec3(2, 1, 0), 1.0f, 2.0f, 3.0f, Vec3(2, 0, 0), Vec3(2, 1, 0)},
      {"before A's start", Vec3(-5, 1, 0), Vec3(-3, 1, 0), 10.0f, 0.0f, 2.0f, Vec3(0, 0, 0), Vec3(-3, 1, 0)},
      {"overlapping A's start", Vec3(-1, 2, 0), Vec3(3, 2, 0), 4.0f, 0.0f, 1.0f, Vec3(0, 0, 0), Vec3(0, 2, 0)},
  };
  for (const ParallelCase& c : cases) {
    SCOPED_TRACE(c.name);
    DistanceResult r;
    EXPECT_FLOAT_EQ(r.SegmentSegment(a, MakeSegment(c.bStart, c.bEnd)), c.distSq);
    EXPECT_FLOAT_EQ(r.distSq, c.distSq);
    EXPECT_FLOAT_EQ(r.sA, c.sA);
    EXPECT_FLOAT_EQ(r.sB, c.sB);
    EXPECT_TRUE(Near(r.pointA, c.pointA));
    EXPECT_TRUE(Near(r.pointB, c.pointB));
    EXPECT_TRUE(Near(r.separation, Vec3(c.pointB.x - c.pointA.x, c.pointB.y - c.pointA.y, c.pointB.z - c.pointA.z)));
  }
}

TEST(DistanceResult, SkewSegmentsMeetAtTheirCommonPerpendicular) {
  DistanceResult r;
  EXPECT_FLOAT_EQ(
      r.SegmentSegment(MakeSegment(Vec3(0, 0, 0), Vec3(4, 0, 0)), MakeSegment(Vec3(1, -2, 3), Vec3(1, 2, 3))), 9.0f);
  EXPECT_FLOAT_EQ(r.sA, 1.0f);
  EXPECT_FLOAT_EQ(r.sB, 2.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 3)));
}

TEST(DistanceResult, SegmentClosestParamsTreatsOnlyExactParallelsAsParallel) {
  float s = -1, t = -1;
  // c = 1 exactly: s starts at 0, t = -e.
  SegmentClosestParams(s, t, 10.0f, 3.0f, 1.0f, 2.0f, -2.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(t, 2.0f);
  // Perpendicular lines: s = d, t = -e, both inside.
  SegmentClosestParams(s, t, 10.0f, 10.0f, 0.0f, 4.0f, -1.0f);
  EXPECT_EQ(s, 4.0f);
  EXPECT_EQ(t, 1.0f);
}

TEST(DistanceResult, PointOverOrBesideARectangle) {
  const Rect3 rect = MakeRect(Vec3(1, 1, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  EXPECT_FLOAT_EQ(r.RectPoint(rect, Vec3(3, 2, 5)), 25.0f);
  EXPECT_FLOAT_EQ(r.sA, 2.0f);
  EXPECT_FLOAT_EQ(r.tA, 1.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(3, 2, 0)));
  // Beyond the corner (5, 3).
  EXPECT_FLOAT_EQ(r.RectPoint(rect, Vec3(8, 7, 0)), 25.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(5, 3, 0)));
  EXPECT_FLOAT_EQ(r.sA, 4.0f);
  EXPECT_FLOAT_EQ(r.tA, 2.0f);
}

TEST(DistanceResult, SegmentCrossingARectangleFaceTouchesIt) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  EXPECT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(1, 1, 2), Vec3(3, 1, -2))), 0.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2, 1, 0)));
  EXPECT_TRUE(Near(r.pointB, Vec3(2, 1, 0)));
  EXPECT_FLOAT_EQ(r.sA, 2.0f);
  EXPECT_FLOAT_EQ(r.tA, 1.0f);
  EXPECT_NEAR(r.sB, std::sqrt(5.0f), 1e-5f);
  // The ends' heights sum to 0, which is not above it: minus the normal.
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
}

TEST(DistanceResult, SegmentOverTheFaceMeasuresToItsNearerEnd) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(1, 1, 2), Vec3(3, 1, 3))), 4.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(1, 1, 0)));
  EXPECT_EQ(r.sB, 0.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 1)));
  // Equal heights: the segment's end point.
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(1, 1, 3), Vec3(3, 1, 3))), 9.0f);
  EXPECT_TRUE(Near(r.pointB, Vec3(3, 1, 3)));
  EXPECT_TRUE(Near(r.pointA, Vec3(3, 1, 0)));
  EXPECT_FLOAT_EQ(r.sB, 2.0f);
  // Below the face.
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(1, 1, -2), Vec3(3, 1, -3))), 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
}

TEST(DistanceResult, SegmentStraddlingASideLineButNearestOverTheFaceIsNotTakenByTheSide) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 10.0f, Vec3::UnitY, 10.0f);
  DistanceResult r;
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(-1, 5, 5), Vec3(5, 5, 1))), 1.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(5, 5, 0)));
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 1)));  // the face's normal, not pointB - pointA
}

TEST(DistanceResult, SegmentBeyondASideMeasuresToThatSide) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 10.0f, Vec3::UnitY, 10.0f);
  DistanceResult r;
  // Wholly beyond x = 0.
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(-5, 5, 1), Vec3(-1, 5, 1))), 2.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(0, 5, 0)));
  EXPECT_TRUE(Near(r.pointB, Vec3(-1, 5, 1)));
  EXPECT_FLOAT_EQ(r.sA, 0.0f);
  EXPECT_FLOAT_EQ(r.tA, 5.0f);
  EXPECT_FLOAT_EQ(r.sB, 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(-1, 0, 1)));
  // Straddling y = 10 and passing below the plane only beyond it: the side
  // is nearer than the face.
  EXPECT_NEAR(r.SegmentRect(rect, MakeSegment(Vec3(3, 12, 1), Vec3(3, 8, -4))), 36.0f / 41.0f, 1e-5f);
  EXPECT_TRUE(Near(r.pointA, Vec3(3, 10, 0)));
  EXPECT_TRUE(Near(r.pointB, Vec3(3, 12 - 4 * 13.0f / 41.0f, 1 - 5 * 13.0f / 41.0f)));
}

TEST(DistanceResult, PointLikeSegmentBehavesAsAPoint) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  Segment3 dot = MakeSegment(Vec3(2, 1, 3), Vec3(2, 1, 3));
  EXPECT_EQ(dot.length, 0.0f);
  EXPECT_TRUE(Near(dot.direction, Vec3::UnitZ));
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, dot), 9.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2, 1, 0)));
  EXPECT_TRUE(Near(r.pointB, Vec3(2, 1, 3)));
  EXPECT_FLOAT_EQ(r.SegmentRect(rect, MakeSegment(Vec3(-3, 1, 0), Vec3(-3, 1, 0))), 9.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(0, 1, 0)));
}

TEST(DistanceResult, RectanglesStackedFaceToFaceAreSeparatedAlongTheNormal) {
  const Rect3 big = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 10.0f, Vec3::UnitY, 10.0f);
  const Rect3 small = MakeRect(Vec3(4, 4, 3), Vec3::UnitX, 2.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  EXPECT_FLOAT_EQ(r.RectRect(big, small), 9.0f);
  // The separation points from the first rectangle to the second in both
  // orders, whichever face the answer is measured against.
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(r.pointA.z, 0.0f);
  EXPECT_FLOAT_EQ(r.pointB.z, 3.0f);
  EXPECT_FLOAT_EQ(r.RectRect(small, big), 9.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
  EXPECT_FLOAT_EQ(r.pointA.z, 3.0f);
  EXPECT_FLOAT_EQ(r.pointB.z, 0.0f);

  // Overlapping in projection with the smaller one below.
  const Rect3 below = MakeRect(Vec3(4, 4, -2), Vec3::UnitX, 2.0f, Vec3::UnitY, 2.0f);
  EXPECT_FLOAT_EQ(r.RectRect(big, below), 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
  EXPECT_FLOAT_EQ(r.RectRect(below, big), 4.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 1)));
}

TEST(DistanceResult, RectanglesThatCutEachOtherAreAtDistanceZero) {
  const Rect3 flat = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 4.0f);
  const Rect3 upright = MakeRect(Vec3(1, 2, -1), Vec3::UnitX, 2.0f, Vec3::UnitZ, 2.0f);
  DistanceResult r;
  EXPECT_EQ(r.RectRect(flat, upright), 0.0f);
}

TEST(DistanceResult, RectangleEdgesPassingEachOtherReportTheEdgeDistance) {
  // A's far side x = 2 runs along y; B stands in the plane y = 1, tilted, its
  // lower edge running down across x = 2 from (1, 1, 2) to (3, 1, 0).
  const float k = 1.0f / std::sqrt(2.0f);
  const Rect3 a = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 2.0f, Vec3::UnitY, 2.0f);
  const Rect3 b = MakeRect(Vec3(1, 1, 2), Vec3(k, 0, -k), 2.0f * std::sqrt(2.0f), Vec3(k, 0, k), 1.0f);
  DistanceResult r;
  EXPECT_NEAR(r.RectRect(a, b), 0.5f, 1e-5f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2, 1, 0), 1e-5f));
  EXPECT_TRUE(Near(r.pointB, Vec3(2.5f, 1, 0.5f), 1e-5f));
  EXPECT_TRUE(Near(r.separation, Vec3(0.5f, 0, 0.5f), 1e-5f));
  EXPECT_FLOAT_EQ(r.sA, 2.0f);
  EXPECT_NEAR(r.tA, 1.0f, 1e-5f);
  EXPECT_NEAR(r.sB, 1.5f * std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(r.tB, 0.0f);

  EXPECT_NEAR(r.RectRect(b, a), 0.5f, 1e-5f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2.5f, 1, 0.5f), 1e-5f));
  EXPECT_TRUE(Near(r.pointB, Vec3(2, 1, 0), 1e-5f));
}

}  // namespace
