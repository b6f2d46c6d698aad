/*
 * Checks the closest-distance queries between points, segments and rectangles, first on cases
 * worked out by hand and then on random shapes against a slower reference computed in double. A
 * query returns the squared distance and also leaves the closest points, their positions along
 * each shape and a separation in the record it was called on. One record often serves several
 * queries in a row, so each group of checks belongs to the query just before it. Positions are
 * lengths measured from a shape's start or corner, not fractions. The separation runs from the
 * first shape to the second, but where a rectangle's face decides the answer it is only the unit
 * normal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/distance_result.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::MakeRect;
using GeometryTest::MakeSegment;
using GeometryTest::Near;

TEST(DistanceResult, SharedRecordStartsFarApart) {
  const DistanceResult& shared = DistanceResult::Shared();
  // The shared record is checked for identity only; the starting values are read from a fresh one.
  EXPECT_EQ(&shared, &DistanceResult::Shared());
  DistanceResult fresh;
  // 1e38 still fits in a float, whose limit is about 3.4e38, so the start value is finite yet
  // larger than ordinary squared distances.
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
  // The projection falls at -3 and is clamped to 0, so the distance is measured to the start: 9 +
  // 16 = 25. The next query projects to 12, is clamped to 10 and leaves 2 * 2 = 4.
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
  // These values are markers. The t members describe a rectangle's second axis, which neither
  // query below has, so tA and tB must come through unchanged.
  r.sB = 7.0f;
  r.tA = 8.0f;
  r.tB = 9.0f;
  r.PointSegment(MakeSegment(Vec3(0, 0, 0), Vec3(1, 0, 0)), Vec3(0, 1, 0));
  r.SegmentSegment(MakeSegment(Vec3(0, 0, 0), Vec3(1, 0, 0)), MakeSegment(Vec3(0, 1, 0), Vec3(0, 2, 0)));
  EXPECT_EQ(r.tA, 8.0f);
  EXPECT_EQ(r.tB, 9.0f);
}

// One row of the parallel table: segment B and the expected results. The separation has no column
// because the loop derives it from the two points.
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
  // Overlapping parallel segments have many equally near pairs, so these rows pin down which one
  // is reported. In the opposite-way row, s = 0 gives t = 5, which is clamped to B's length of 3,
  // and s then follows to 2. In the row before A's start, t = 5 is clamped to 2, s would be -3 and
  // is clamped to 0, leaving 9 + 1 = 10.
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
    // The stored squared distance has to agree with the returned one.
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
  // B passes over A at x = 1 and height 3. It starts at y = -2, so the crossing at y = 0 lies 2
  // along it.
  EXPECT_FLOAT_EQ(
      r.SegmentSegment(MakeSegment(Vec3(0, 0, 0), Vec3(4, 0, 0)), MakeSegment(Vec3(1, -2, 3), Vec3(1, 2, 3))), 9.0f);
  EXPECT_FLOAT_EQ(r.sA, 1.0f);
  EXPECT_FLOAT_EQ(r.sB, 2.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 3)));
}

TEST(DistanceResult, SegmentClosestParamsTreatsOnlyExactParallelsAsParallel) {
  // Both start outside the valid range, so an output left unwritten would be noticed. The second
  // call expects values different from those the first one leaves behind, for the same reason.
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
  // The rectangle covers x from 1 to 5 and y from 1 to 3. Its corner is not the world origin,
  // which shows that sA and tA count from the corner: the point at x = 3 gives sA = 2.
  const Rect3 rect = MakeRect(Vec3(1, 1, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  EXPECT_FLOAT_EQ(r.RectPoint(rect, Vec3(3, 2, 5)), 25.0f);
  EXPECT_FLOAT_EQ(r.sA, 2.0f);
  EXPECT_FLOAT_EQ(r.tA, 1.0f);
  EXPECT_TRUE(Near(r.pointA, Vec3(3, 2, 0)));
  // Beyond the corner (5, 3).
  EXPECT_FLOAT_EQ(r.RectPoint(rect, Vec3(8, 7, 0)), 25.0f);
  // Both local coordinates are clamped, to 4 and 2, which leaves offsets of 3 and 4 and so 25.
  EXPECT_TRUE(Near(r.pointA, Vec3(5, 3, 0)));
  EXPECT_FLOAT_EQ(r.sA, 4.0f);
  EXPECT_FLOAT_EQ(r.tA, 2.0f);
}

TEST(DistanceResult, SegmentCrossingARectangleFaceTouchesIt) {
  const Rect3 rect = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  DistanceResult r;
  // The ends lie at heights 2 and -2, so the segment meets the plane halfway, at (2, 1, 0). Its
  // length is sqrt(4 + 16) = 2 * sqrt(5), and sB is half of that. The two closest points coincide,
  // so their difference could not supply a separation.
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
  // The gap is 2 but the separation has length 1, so callers must take the distance from distSq
  // and not from this vector.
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
  // The segment comes closest to the side x = 0 at (2, 5, 3), with a squared distance of 13. That
  // point is already over the face, so the end at height 1 has to win.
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
  // When a side decides the answer, the separation is the full difference pointB - pointA and is
  // not scaled to length 1.
  EXPECT_TRUE(Near(r.separation, Vec3(-1, 0, 1)));
  // Straddling y = 10 and passing below the plane only beyond it: the side
  // is nearer than the face.
  EXPECT_NEAR(r.SegmentRect(rect, MakeSegment(Vec3(3, 12, 1), Vec3(3, 8, -4))), 36.0f / 41.0f, 1e-5f);
  // Seen in y and z, the segment runs by (-4, -5) from (12, 1), and the side is the point (10, 0).
  // The projection is (8 + 5) / 41 = 13 / 41 of the way along, and the squared distance is 6 * 6 /
  // 41. Once over the face, from y = 10 inwards, the segment is already at least 1.5 below it.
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
  // This point lies in the rectangle's plane but outside it, so the side x = 0 decides: 3 * 3 = 9.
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
  // Only the heights are checked, because every point of the small rectangle is equally near to
  // the big one and the choice of x and y is left open.
  EXPECT_FLOAT_EQ(r.pointA.z, 0.0f);
  EXPECT_FLOAT_EQ(r.pointB.z, 3.0f);
  EXPECT_FLOAT_EQ(r.RectRect(small, big), 9.0f);
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
  // The points follow the order of the arguments, so after the swap A is the upper rectangle.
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
  // This one stands in the plane y = 2 from z = -1 to 1, and its upright sides pierce the flat one
  // at x = 1 and x = 3. Each of its corners is 1 away from the flat plane, so comparing corners
  // alone would miss the contact.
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
  // In the plane y = 1 the lower edge is the line x + z = 3, and its nearest point to (2, 0) is
  // (2.5, 0.5), giving 0.25 + 0.25. No corner is involved, so only an edge against an edge finds
  // this.
  EXPECT_NEAR(r.RectRect(a, b), 0.5f, 1e-5f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2, 1, 0), 1e-5f));
  EXPECT_TRUE(Near(r.pointB, Vec3(2.5f, 1, 0.5f), 1e-5f));
  EXPECT_TRUE(Near(r.separation, Vec3(0.5f, 0, 0.5f), 1e-5f));
  EXPECT_FLOAT_EQ(r.sA, 2.0f);
  EXPECT_NEAR(r.tA, 1.0f, 1e-5f);
  EXPECT_NEAR(r.sB, 1.5f * std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(r.tB, 0.0f);

  // With the arguments swapped the distance stays the same and the two points trade places.
  EXPECT_NEAR(r.RectRect(b, a), 0.5f, 1e-5f);
  EXPECT_TRUE(Near(r.pointA, Vec3(2.5f, 1, 0.5f), 1e-5f));
  EXPECT_TRUE(Near(r.pointB, Vec3(2, 1, 0), 1e-5f));
}

}  // namespace

// --- random cores against references of their own ---------------------------

namespace {

using GeometryTest::RandomPlacement;

// A point in double, which keeps the rounding of the reference far below the tolerance of the
// comparisons.
struct eDPoint {
  double x, y, z;
};

// Gives base + a * u + b * v. The defaults drop the second axis, so one helper serves both
// segments and rectangles.
eDPoint Along(const Vec3& base, const Vec3& u, double a, const Vec3& v = Vec3::Zero, double b = 0) {
  return {base.x + a * u.x + b * v.x, base.y + a * u.y + b * v.y, base.z + a * u.z + b * v.z};
}

// Squared distance from a point to a segment: the projection clamped.
double PointSegmentSq(const eDPoint& p, const Segment3& s) {
  // The direction has length 1, so the dot product is directly a length along the segment and can
  // be clamped against s.length.
  const double px = p.x - s.start.x, py = p.y - s.start.y, pz = p.z - s.start.z;
  double along = px * s.direction.x + py * s.direction.y + pz * s.direction.z;
  along = std::clamp(along, 0.0, static_cast<double>(s.length));
  const eDPoint q = Along(s.start, s.direction, along);
  return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// Squared distance from a point to a rectangle: local coordinates clamped.
double PointRectSq(const eDPoint& p, const Rect3& r) {
  const double px = p.x - r.Origin().x, py = p.y - r.Origin().y, pz = p.z - r.Origin().z;
  // Clamping the two coordinates separately gives the nearest point only because the axes are
  // perpendicular and of length 1.
  const double s = std::clamp(px * r.Axis0().x + py * r.Axis0().y + pz * r.Axis0().z, 0.0, static_cast<double>(r.length));
  const double t = std::clamp(px * r.Axis1().x + py * r.Axis1().y + pz * r.Axis1().z, 0.0, static_cast<double>(r.width));
  const eDPoint q = Along(r.Origin(), r.Axis0(), s, r.Axis1(), t);
  return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// The smallest value of a convex function on [0, length], by ternary search.
template <class F>
double MinimumOn(double length, F f) {
  // Each round drops a third of the range, so 80 rounds shrink it by about 1e-14. With a convex
  // function the smaller of the two inner values shows which outer third cannot hold the minimum.
  double lo = 0, hi = length;
  for (int i = 0; i < 80; ++i) {
    const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    if (f(a) < f(b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  // The ends are evaluated as well, so a minimum lying exactly at length is hit and not just
  // approached.
  return std::min({f(lo), f(0.0), f(length)});
}

// Supplies random shapes and tolerant comparisons to the tests below. The test framework builds a
// new fixture for each test, so each one starts from the same seed whatever ran before it.
class RandomCores : public ::testing::Test {
 protected:
  Segment3 RandomSegment() {
    const Vec3 start(coord(random), coord(random), coord(random));
    Vec3 direction(unit(random), unit(random), unit(random));
    // Brings the drawn direction to length 1, so that the length drawn next is the segment's real
    // length. Its lower limit of 0.05 keeps out point-like segments.
    direction.SetLength(direction, 1.0f);
    const float length = std::uniform_real_distribution<float>(0.05f, 6.0f)(random);
    return MakeSegment(start, Vec3(start.x + direction.x * length, start.y + direction.y * length,
                                   start.z + direction.z * length));
  }
  Rect3 RandomRect() {
    // The placement supplies the corner and two perpendicular axes, which PointRectSq depends on.
    const Mat34 frame = RandomPlacement(random, 4.0f);
    std::uniform_real_distribution<float> side(0.05f, 5.0f);
    return MakeRect(frame.T, frame.R0, side(random), frame.R1, side(random));
  }
  // A segment of B parallel (or anti-parallel) to the direction.
  Segment3 ParallelTo(const Vec3& direction) {
    // Start and length come from a random segment and only the direction is replaced. The argument
    // must have length 1, or the length would change with it.
    Segment3 s = RandomSegment();
    const float sign = unit(random) < 0 ? -1.0f : 1.0f;
    return MakeSegment(s.start, Vec3(s.start.x + sign * direction.x * s.length, s.start.y + sign * direction.y * s.length,
                                     s.start.z + sign * direction.z * s.length));
  }
  static void ExpectNear(double got, double want, const char* what, int trial) {
    // The allowance grows with the expected value: 0.002 at 0 and about 0.2 at 100.
    EXPECT_NEAR(got, want, 2e-3 * (1.0 + want)) << what << " trial " << trial;
  }
  // The reported points lie apart by the reported distance.
  static void ExpectConsistent(const DistanceResult& r, const char* what, int trial) {
    const double dx = r.pointB.x - r.pointA.x, dy = r.pointB.y - r.pointA.y, dz = r.pointB.z - r.pointA.z;
    ExpectNear(dx * dx + dy * dy + dz * dz, r.distSq, what, trial);
  }

  // The fixed seed makes failures repeatable. Draws made inside one argument list may be evaluated
  // in any order, so another compiler can produce different shapes for the same trial number.
  std::mt19937 random{20261214};
  std::uniform_real_distribution<float> coord{-5.0f, 5.0f};
  std::uniform_real_distribution<float> unit{-1.0f, 1.0f};
};

TEST_F(RandomCores, SegmentPairsMatchTheReference) {
  for (int trial = 0; trial < 400; ++trial) {
    const Segment3 a = RandomSegment();
    // Random directions are practically never parallel, so every fifth trial forces it to exercise
    // that branch too.
    const Segment3 b = trial % 5 == 0 ? ParallelTo(a.direction) : RandomSegment();
    DistanceResult r;
    const double got = r.SegmentSegment(a, b);
    // The reference walks along A and takes the clamped distance to B at each step. The squared
    // distance from a moving point to a segment is convex, as the search requires.
    const double want = MinimumOn(a.length, [&](double s) { return PointSegmentSq(Along(a.start, a.direction, s), b); });
    ExpectNear(got, want, "segment-segment", trial);
    ExpectConsistent(r, "segment-segment points", trial);
    // Agreeing distances do not prove that the points lie on their shapes, so that is checked
    // separately. Against an expected 0 the squared allowance of 0.002 lets a point stray by about
    // 0.04.
    ExpectNear(PointSegmentSq({r.pointA.x, r.pointA.y, r.pointA.z}, a), 0.0, "point A on A", trial);
    ExpectNear(PointSegmentSq({r.pointB.x, r.pointB.y, r.pointB.z}, b), 0.0, "point B on B", trial);

    const Vec3 p(coord(random), coord(random), coord(random));
    ExpectNear(r.PointSegment(a, p), PointSegmentSq({p.x, p.y, p.z}, a), "point-segment", trial);
  }
}

TEST_F(RandomCores, RectangleQueriesMatchTheReference) {
  for (int trial = 0; trial < 300; ++trial) {
    const Rect3 a = RandomRect();
    const Vec3 p(coord(random), coord(random), coord(random));
    DistanceResult r;
    ExpectNear(r.RectPoint(a, p), PointRectSq({p.x, p.y, p.z}, a), "rect-point", trial);
    ExpectConsistent(r, "rect-point points", trial);

    // The parallel case here runs along the rectangle's first axis, and so along two of its sides.
    const Segment3 b = trial % 5 == 0 ? ParallelTo(a.Axis0()) : RandomSegment();
    const double segment = r.SegmentRect(a, b);
    ExpectNear(segment, MinimumOn(b.length, [&](double s) { return PointRectSq(Along(b.start, b.direction, s), a); }),
               "segment-rect", trial);
    ExpectConsistent(r, "segment-rect points", trial);
    ExpectNear(PointRectSq({r.pointA.x, r.pointA.y, r.pointA.z}, a), 0.0, "point A on the rectangle", trial);
    ExpectNear(PointSegmentSq({r.pointB.x, r.pointB.y, r.pointB.z}, b), 0.0, "point B on the segment", trial);

    const Rect3 c = RandomRect();
    const double both = r.RectRect(a, c);
    // Two nested searches work because the minimum over t is itself convex in s. Each search makes
    // 163 evaluations, so one trial costs about 26,500 point-to-rectangle distances; raising the
    // number of rounds increases that with its square.
    const double want = MinimumOn(a.length, [&](double s) {
      return MinimumOn(a.width, [&](double t) { return PointRectSq(Along(a.Origin(), a.Axis0(), s, a.Axis1(), t), c); });
    });
    ExpectNear(both, want, "rect-rect", trial);
    // Rectangles that cut each other give 0 with a corner and its clamped
    // foot as the points; only apart do the points realise the distance.
    if (both > 1e-6) ExpectConsistent(r, "rect-rect points", trial);
  }
}

}  // namespace
