/*
 * Checks signed distances from points to convex polygons and between pairs of polygons, together
 * with the edge lines they are measured from. Small builders make squares and diamonds for cases
 * worked out by hand, including segments, single points and empty polygons. Random polygons are
 * then compared with a brute-force measurement over all edges, which gives an unsigned distance,
 * so a separate inside test supplies the sign or tells overlap from separation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "math/segment2.h"
#include "geometry/polygon2.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;

// Passes the mean of the points as the centre. The builders here list corners counter-clockwise,
// which fits edges whose positive side is on their right.
ePolygon2 Polygon(std::vector<Vec2> points) {
  Vec2 centre;
  for (const Vec2& p : points) centre.Set(centre.x + p.x / points.size(), centre.y + p.y / points.size());
  ePolygon2 poly;
  poly.Init(points, centre);
  return poly;
}

// Takes the lower left and upper right corners, so edges 0 to 3 are bottom, right, top and left.
// The tie cases depend on this numbering.
ePolygon2 Square(float x0, float y0, float x1, float y1) { return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

ePolygon2 Diamond(float cx, float cy, float r) {
  return Polygon({{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}});
}

// Routes the point queries through one place that also checks that the query point is handed back
// unchanged. It uses EXPECT because the ASSERT macros need a function returning void.
float PointDistance(const ePolygon2& poly, const Vec2& p, Vec2& closest) {
  Vec2 echoed;
  const float d = ePolygon2::PointDistance(poly, p, closest, echoed);
  EXPECT_EQ(echoed.x, p.x);
  EXPECT_EQ(echoed.y, p.y);
  return d;
}

TEST(Polygon2PointDistance, OutsideInVertexAndEdgeRegions) {
  const ePolygon2 square = Square(0, 0, 2, 2);
  struct Case {
    const char* what;
    Vec2 p;
    float want;
    Vec2 closest;
  };
  // Distances are negative inside, measured to the nearest edge: (1.75, 1) lies 1, 0.25, 1 and
  // 1.75 behind edges 0 to 3, so the right edge wins with -0.25. Equal depths go to the lowest
  // edge index.
  const Case cases[] = {
      {"vertex region", {3, 3}, std::sqrt(2.0f), {2, 2}},
      {"vertex region of vertex 0", {-3, -4}, 5.0f, {0, 0}},
      {"edge region below", {1, -3}, 3.0f, {1, 0}},
      {"edge region left", {-0.5f, 1.5f}, 0.5f, {0, 1.5f}},
      {"on an edge line counts as outside", {1, 0}, 0.0f, {1, 0}},
      {"inside, nearest the bottom", {1, 0.5f}, -0.5f, {1, 0}},
      {"inside, nearest the right", {1.75f, 1}, -0.25f, {2, 1}},
      {"inside, tie between edges 3 and 0 goes to 0", {0.5f, 0.5f}, -0.5f, {0.5f, 0}},
      {"the centre: four-way tie goes to edge 0", {1, 1}, -1.0f, {1, 0}},
  };
  for (const Case& c : cases) {
    Vec2 closest;
    EXPECT_NEAR(PointDistance(square, c.p, closest), c.want, 1e-5f) << c.what;
    EXPECT_TRUE(Near(closest, c.closest)) << c.what;
  }
}

TEST(Polygon2PointDistance, TwoPointPolygonIsPositiveOnBothSides) {
  ePolygon2 segment;
  // The outline of two points runs there and back along one line, with the outward sides opposed.
  // A point off the line is therefore in front of one of the edges, and no point counts as inside.
  segment.InitSegment(Vec2(0, 0), Vec2(4, 0));
  EXPECT_EQ(segment.Count(), 2);
  EXPECT_TRUE(Near(segment.centre, Vec2(2, 0)));
  Vec2 closest;
  EXPECT_NEAR(PointDistance(segment, Vec2(2, 3), closest), 3.0f, 1e-5f);
  EXPECT_TRUE(Near(closest, Vec2(2, 0)));
  EXPECT_NEAR(PointDistance(segment, Vec2(2, -3), closest), 3.0f, 1e-5f);
  EXPECT_TRUE(Near(closest, Vec2(2, 0)));
  // Beyond the ends the nearest feature is an end point: (-3, 4) is 5 from (0, 0), and (7, -4) is
  // offset by (3, -4) from (4, 0), again 5.
  EXPECT_NEAR(PointDistance(segment, Vec2(-3, 4), closest), 5.0f, 1e-5f);
  EXPECT_TRUE(Near(closest, Vec2(0, 0)));
  EXPECT_NEAR(PointDistance(segment, Vec2(7, -4), closest), 5.0f, 1e-5f);
  EXPECT_TRUE(Near(closest, Vec2(4, 0)));
  EXPECT_NEAR(PointDistance(segment, Vec2(1, 0), closest), 0.0f, 1e-6f);
}

TEST(Polygon2PointDistance, FewerThanTwoPointsHaveDefinedResults) {
  ePolygon2 single;
  const Vec2 one[1] = {Vec2(1, 1)};
  single.Init(one, Vec2(1, 1));
  Vec2 closest;
  EXPECT_FLOAT_EQ(PointDistance(single, Vec2(4, 5), closest), 5.0f);
  EXPECT_TRUE(Near(closest, Vec2(1, 1)));

  // Without points there is nothing to measure: the result is the NoDistance value, and the
  // closest point is set to the query point itself.
  const ePolygon2 empty;
  EXPECT_EQ(PointDistance(empty, Vec2(4, 5), closest), ePolygon2::NoDistance);
  EXPECT_TRUE(Near(closest, Vec2(4, 5)));

  Vec2 onA;
  Vec2 onB;
  EXPECT_EQ(ePolygon2::Distance(empty, Square(0, 0, 1, 1), onA, onB), ePolygon2::NoDistance);
  // The left edge at x = 3 spans y from 0 to 2, so the single point (1, 1) projects straight onto
  // (3, 1).
  EXPECT_FLOAT_EQ(ePolygon2::Distance(single, Square(3, 0, 4, 2), onA, onB), 2.0f);
  EXPECT_TRUE(Near(onA, Vec2(1, 1)));
  EXPECT_TRUE(Near(onB, Vec2(3, 1)));
}

TEST(Polygon2InitQuad, ClockwiseAndCounterClockwiseCornersGiveTheSameEdges) {
  const Vec2 p[4] = {{0, 0}, {0, 2}, {3, 2}, {3, 0}};  // clockwise
  ePolygon2 fromClockwise;
  fromClockwise.InitQuad(p[0], p[1], p[2], p[3]);
  ePolygon2 fromCounter;
  fromCounter.InitQuad(p[0], p[3], p[2], p[1]);
  ASSERT_EQ(fromClockwise.Count(), 4);
  ASSERT_EQ(fromCounter.Count(), 4);
  EXPECT_TRUE(Near(fromClockwise.centre, Vec2(1.5f, 1)));
  // The reversed clockwise order starts at p3, the counter-clockwise one at
  // p0: the same edges, shifted by one.
  for (int i = 0; i < 4; ++i) {
    // For i = 0 this compares edge 3 of the reversed order p3, p2, p1, p0, which closes from p0 to
    // p3, with edge 0 of the counter-clockwise quad, which also runs from p0 to p3.
    const ePolygon2::Edge& a = fromClockwise.Edges()[static_cast<size_t>((i + 3) % 4)];
    const ePolygon2::Edge& b = fromCounter.Edges()[static_cast<size_t>(i)];
    EXPECT_TRUE(Near(a.start, b.start)) << i;
    EXPECT_TRUE(Near(a.end, b.end)) << i;
    EXPECT_FLOAT_EQ(a.outward.z, b.outward.z) << i;
  }
  // Both measure a point inside as negative.
  Vec2 closest;
  EXPECT_NEAR(PointDistance(fromClockwise, Vec2(1.5f, 0.5f), closest), -0.5f, 1e-5f);
  EXPECT_NEAR(PointDistance(fromCounter, Vec2(1.5f, 0.5f), closest), -0.5f, 1e-5f);
}

TEST(Polygon2Edge, LinesAndSlopes) {
  ePolygon2::Edge e;
  // The edge vector (3, 4) has length 5, giving the direction (0.6, 0.8) and the right-hand normal
  // (0.8, -0.6). The line's offset is -(0.8 - 0.6) = -0.2, so the point (5, 1) measures 4 - 0.6 -
  // 0.2 = 3.2.
  e.Set(Vec2(1, 1), Vec2(4, 5));
  const Vec2 u = e.Direction();
  EXPECT_FLOAT_EQ(u.x, 0.6f);
  EXPECT_FLOAT_EQ(u.y, 0.8f);
  EXPECT_TRUE(Near(e.PointAt(0.5f), Vec2(2.5f, 3)));
  // The outward line is the signed distance, positive right of the edge.
  EXPECT_NEAR(e.outward.x * 5 + e.outward.y * 1 + e.outward.z, 3.2f - 0.0f, 1e-5f);
  // Moving along an edge parallel to a line keeps the distance to it.
  ePolygon2::Edge parallel;
  parallel.Set(Vec2(0, 3), Vec2(3, 7));
  EXPECT_NEAR(parallel.DistanceSlope(0.5f, e.outward), 0.0f, 1e-5f);

  ePolygon2::Edge zero;
  // A zero-length edge has no direction to normalise and takes the default (1, 0).
  zero.Set(Vec2(2, 2), Vec2(2, 2));
  EXPECT_EQ(zero.Direction().x, 1.0f);
  EXPECT_EQ(zero.Direction().y, 0.0f);
}

TEST(Polygon2Distance, SeparatedOverlappingPokingAndTouching) {
  Vec2 onA;
  Vec2 onB;
  const ePolygon2 a = Square(0, 0, 2, 2);

  EXPECT_NEAR(ePolygon2::Distance(a, Square(3, 0.5f, 5, 1.5f), onA, onB), 1.0f, 1e-5f);
  // The facing edges are parallel, so each height from 0.5 to 1.5 is equally close. Only the
  // matching heights and that range are checked, not one particular pair of points.
  EXPECT_NEAR(onA.x, 2.0f, 1e-5f);
  EXPECT_NEAR(onB.x, 3.0f, 1e-5f);
  EXPECT_NEAR(onA.y, onB.y, 1e-5f);
  EXPECT_GE(onA.y, 0.5f - 1e-5f);
  EXPECT_LE(onA.y, 1.5f + 1e-5f);

  EXPECT_NEAR(ePolygon2::Distance(a, Square(4, 5, 6, 7), onA, onB), std::sqrt(13.0f), 1e-5f);
  EXPECT_TRUE(Near(onA, Vec2(2, 2)));
  EXPECT_TRUE(Near(onB, Vec2(4, 5)));

  // A diamond over the square: edges cross, no corner of either inside the
  // other.
  EXPECT_NEAR(ePolygon2::Distance(a, Diamond(1, 1, 1.2f), onA, onB), 0.0f, 1e-5f);

  // A square whose corner (1.8, 0.2) lies 0.2 behind both the bottom and
  // the right edge: minus that depth, measured to the lower edge (bottom).
  EXPECT_NEAR(ePolygon2::Distance(a, Square(1.8f, 0.2f, 3, 1.5f), onA, onB), -0.2f, 1e-5f);
  EXPECT_TRUE(Near(onB, Vec2(1.8f, 0.2f)));
  EXPECT_TRUE(Near(onA, Vec2(1.8f, 0)));
  // Swapping the arguments must give the same depth, whichever polygon owns the corner that pokes
  // in.
  EXPECT_NEAR(ePolygon2::Distance(Square(1.8f, 0.2f, 3, 1.5f), a, onA, onB), -0.2f, 1e-5f);
  // A corner poking in always comes with crossing edges; where the walk
  // meets the crossing first the result is 0.
  EXPECT_NEAR(ePolygon2::Distance(a, Square(1.5f, 1.5f, 3, 3), onA, onB), 0.0f, 1e-5f);
  // The diamond's lowest corner (1, 1.8) lies 0.2 below the square's top edge, yet the crossing
  // edges give 0 rather than -0.2.
  EXPECT_NEAR(ePolygon2::Distance(a, Diamond(1, 3, 1.2f), onA, onB), 0.0f, 1e-5f);

  // Squares sharing part of an edge touch.
  EXPECT_NEAR(ePolygon2::Distance(a, Square(2, 0.5f, 4, 1.5f), onA, onB), 0.0f, 1e-5f);
  EXPECT_NEAR(ePolygon2::Distance(a, Square(2, 2, 3, 3), onA, onB), 0.0f, 1e-5f);
}

TEST(Polygon2Distance, SegmentsAndWindingOfQuads) {
  Vec2 onA;
  Vec2 onB;
  ePolygon2 segment;
  // The segment overhangs the square on both sides, so the gap of 2 lies between two edges and not
  // at an end point. Both argument orders are tried.
  segment.InitSegment(Vec2(-1, 4), Vec2(5, 4));
  EXPECT_NEAR(ePolygon2::Distance(segment, Square(0, 0, 2, 2), onA, onB), 2.0f, 1e-5f);
  EXPECT_NEAR(onA.y, 4.0f, 1e-5f);
  EXPECT_NEAR(onB.y, 2.0f, 1e-5f);
  EXPECT_NEAR(ePolygon2::Distance(Square(0, 0, 2, 2), segment, onA, onB), 2.0f, 1e-5f);

  ePolygon2 crossing;
  // Both ends lie outside the square, so the overlap shows only through the crossing edges.
  crossing.InitSegment(Vec2(-1, 1), Vec2(3, 1.5f));
  EXPECT_NEAR(ePolygon2::Distance(crossing, Square(0, 0, 2, 2), onA, onB), 0.0f, 1e-5f);

  ePolygon2 cw;
  // These corners run clockwise. Kept in that order, the outward sides would face inwards;
  // InitQuad has to turn them round for the gap 3 - 2 = 1 to come out.
  cw.InitQuad(Vec2(3, 0), Vec2(3, 2), Vec2(5, 2), Vec2(5, 0));
  ePolygon2 ccw;
  ccw.InitQuad(Vec2(3, 0), Vec2(5, 0), Vec2(5, 2), Vec2(3, 2));
  EXPECT_NEAR(ePolygon2::Distance(Square(0, 0, 2, 2), cw, onA, onB), 1.0f, 1e-5f);
  EXPECT_NEAR(ePolygon2::Distance(Square(0, 0, 2, 2), ccw, onA, onB), 1.0f, 1e-5f);
}

// Convex polygons with random vertex counts, sizes and places, checked
// against measurements made without the feature walk.
struct Random {
  // The fixed seed repeats the same draws on each run with the same standard library, so a
  // reported pair or point number can be found again.
  std::mt19937 rng{20240611};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  ePolygon2 ConvexPolygon() {
    // Two is included so that segments take part as two-point polygons.
    const int n = std::uniform_int_distribution<int>(2, 8)(rng);
    const float cx = Uniform(-5, 5);
    const float cy = Uniform(-5, 5);
    const float r = Uniform(0.3f, 3.0f);
    std::vector<float> angles;
    for (int i = 0; i < n; ++i) angles.push_back(Uniform(0, 6.2831853f));
    // Points on a circle taken by rising angle form a convex, counter-clockwise outline. Unsorted
    // angles would make the edges cross.
    std::sort(angles.begin(), angles.end());
    std::vector<Vec2> points;
    for (const float a : angles) points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    // Edges too short to have a direction (squared length not above
    // GEOM_EPSILON) take the default one and are not what the walks are for.
    for (size_t k = 0; k < points.size(); ++k) {
      Vec2 edge;
      // The index wraps round so that the closing edge is checked as well. An edge shorter than
      // 0.01 discards the whole polygon, and the retry draws on from the same generator, so it
      // gets new numbers.
      points[(k + 1) % points.size()].Minus(edge, points[k]);
      if (edge.LengthSquared() < 1e-4f) return ConvexPolygon();
    }
    return Polygon(points);
  }
};

// Equal end points make a segment a single point, which is how the random point test measures a
// point against an edge.
float SegmentDistance(const Vec2& a0, const Vec2& a1, const Vec2& b0, const Vec2& b1) {
  Segment2 a;
  a.Init(a0, a1);
  Segment2 b;
  b.Init(b0, b1);
  return std::sqrt(Segment2::DistanceSquared(a, b));
}

// Unsigned distance between the outlines, and whether a vertex of one lies
// strictly inside the other.
float OutlineDistance(const ePolygon2& a, const ePolygon2& b) {
  // Tries each pair of edges. The result is 0 for crossing outlines but positive when one polygon
  // lies wholly within the other, which is why callers also test for contained vertices.
  float best = 1e30f;
  for (const auto& ea : a.Edges()) {
    for (const auto& eb : b.Edges()) best = std::min(best, SegmentDistance(ea.start, ea.end, eb.start, eb.end));
  }
  return best;
}

// A point is inside a convex polygon when it is strictly behind all its edges. Points on the
// outline do not count, and fewer than three points enclose no area.
bool Inside(const ePolygon2& poly, const Vec2& p) {
  if (poly.Count() < 3) return false;
  for (const auto& e : poly.Edges()) {
    if (e.outward.x * p.x + e.outward.y * p.y + e.outward.z >= 0.0f) return false;
  }
  return true;
}

TEST(Polygon2Distance, AgreesWithOutlineDistanceOnRandomConvexPolygons) {
  Random random;
  int separated = 0;
  int overlapping = 0;
  for (int i = 0; i < 5000; ++i) {
    const ePolygon2 a = random.ConvexPolygon();
    const ePolygon2 b = random.ConvexPolygon();
    Vec2 onA;
    Vec2 onB;
    const float got = ePolygon2::Distance(a, b, onA, onB);
    const float outline = OutlineDistance(a, b);
    bool contained = false;
    // Both directions are needed, since either polygon may be the one that holds a vertex of the
    // other.
    for (const auto& e : a.Edges()) contained = contained || Inside(b, e.start);
    for (const auto& e : b.Edges()) contained = contained || Inside(a, e.start);
    // Uncontained pairs with outlines between 1e-4 and 1e-3 apart fall into neither branch,
    // because rounding could decide there whether they touch.
    if (outline > 1e-3f && !contained) {
      ++separated;
      ASSERT_NEAR(got, outline, 1e-3f) << "pair " << i;
      Vec2 gap;
      // The two reported points must themselves lie that far apart, which catches a correct
      // distance returned with wrong points.
      onB.Minus(gap, onA);
      ASSERT_NEAR(std::sqrt(gap.LengthSquared()), outline, 1e-3f) << "pair " << i;
    } else if (outline < 1e-4f || contained) {
      ++overlapping;
      // Overlap may come out as 0 at a crossing or as a negative depth, so only an upper bound is
      // checked.
      ASSERT_LE(got, 1e-3f) << "pair " << i;
    }
  }
  // These floors keep the test from passing without having tried enough pairs of both kinds.
  EXPECT_GT(separated, 1000);
  EXPECT_GT(overlapping, 100);
}

TEST(Polygon2PointDistance, AgreesWithOutlineDistanceOnRandomPoints) {
  Random random;
  for (int i = 0; i < 5000; ++i) {
    const ePolygon2 poly = random.ConvexPolygon();
    // Centres reach 5 and radii 3, so this range covers the whole area a polygon can occupy and
    // gives points both inside and outside.
    const Vec2 p(random.Uniform(-8, 8), random.Uniform(-8, 8));
    float outline = 1e30f;
    for (const auto& e : poly.Edges()) outline = std::min(outline, SegmentDistance(e.start, e.end, p, p));
    Vec2 closest;
    const float got = PointDistance(poly, p, closest);
    if (Inside(poly, p)) {
      // From inside a convex polygon the foot on the nearest edge line lies on the edge itself, so
      // the depth equals the distance to the outline with its sign turned.
      ASSERT_NEAR(got, -outline, 1e-4f) << "point " << i;
    } else {
      ASSERT_NEAR(got, outline, 1e-4f) << "point " << i;
      Vec2 gap;
      p.Minus(gap, closest);
      ASSERT_NEAR(std::sqrt(gap.LengthSquared()), outline, 1e-4f) << "point " << i;
    }
  }
}

}  // namespace
