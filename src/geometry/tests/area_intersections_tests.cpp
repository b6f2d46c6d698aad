/*
 * Checks when flat bounding shapes meet, how far apart they are and which outline point lies
 * nearest a given point, largely through tables of hand-worked cases placed just inside or just
 * outside the limit. Overlap questions go through Meet, while distances are asked of
 * eBoundingArea::Distance directly; the tables put both questions in both argument orders. For
 * boxes against capsules a second, double precision computation (SegmentSegment under
 * PolygonSegmentGap) supplies the expected answer for thousands of random shapes. Unsupported
 * combinations are checked by the text of the fatal error they raise. The tests share only
 * constants, so they do not depend on running order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "geometry/area_outline.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry_test_helpers.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/math_near.h"

namespace {

using GeometryTest::MakeRect;
using GeometryTest::Near;
using GeometryTest::Polygon;

using TestSupport::kTol;

// Passes each object's own GetType() beside it, so the reported type, not the C++ class, is what
// Intersect is given to choose by. The eOdd case below relies on this: it derives from
// eBoundingBox3 but reports another type.
bool Meet(const eBoundingObject& a, const eBoundingObject& b) {
  return eBoundingObject::Intersect(a.GetType(), a, b.GetType(), b);
}

// The triangle (0, 0), (4, 0), (0, 4) grown by 0.5: its slanted edge lies on
// x + y = 4.
const eBoundingPolygon2 kTriangle = Polygon({{0, 0}, {4, 0}, {0, 4}}, {1, 1}, 0.5f);

// Equality counts as meeting: boxes sharing the edge x = 1 meet, and so do circles of radius 1
// whose centres are exactly 2 apart, while 2.0001 apart they do not.
TEST(AreaIntersections, EverySupportedPairCountsTouchingAsMeeting) {
  struct Case {
    const char* what;
    std::shared_ptr<eBoundingArea> a;
    std::shared_ptr<eBoundingArea> b;
    bool meet;
  };
  const auto box = [](float x0, float y0, float x1, float y1) {
    return std::make_shared<eBoundingBox2>(Vec2(x0, y0), Vec2(x1, y1));
  };
  const auto circle = [](float x, float y, float r) { return std::make_shared<eBoundingCircle2>(Vec2(x, y), r); };
  const auto capsule = [](float x0, float y0, float x1, float y1, float r) {
    return std::make_shared<eBoundingCapsule2>(Vec2(x0, y0), Vec2(x1, y1), r);
  };
  // h and k are half sizes, h along the axis (ax, ay) and k across it: obb(0, 0, 1, 0, 2, 1) ends
  // at x = 2, where a circle of radius 1 centred at (3, 0) just touches it.
  const auto obb = [](float x, float y, float ax, float ay, float h, float k) {
    return std::make_shared<eBoundingObb2>(Vec2(x, y), Vec2(ax, ay), h, k);
  };
  const auto triangle = std::make_shared<eBoundingPolygon2>(kTriangle);
  const float d = std::sqrt(0.5f);  // the unit diagonal's components
  // The offsets in d come from x + y = 4. A point (2 + s, 2 + s) is 2s * d from that line, so the
  // box corner at s = 0.5d - 0.01 has a gap of about 0.486, under the growth of 0.5, and s = 0.5d
  // + 0.01 gives about 0.514. A circle of radius 1 needs a gap of at most 1.5: s = 1.4d gives 1.4
  // and meets, s = 1.6d gives 1.6 and does not. The turned boxes use 2 * d, the square root of 2,
  // as the reach of a corner of a box with half sizes 1.
  const Case cases[] = {
      {"boxes sharing an edge", box(0, 0, 1, 1), box(1, 0, 2, 1), true},
      {"boxes apart", box(0, 0, 1, 1), box(1.01f, 0, 2, 1), false},
      {"circle on a box corner", box(0, 0, 1, 1), circle(2, 1, 1), true},
      {"circle off a box corner", box(0, 0, 1, 1), circle(1.8f, 1.8f, 1), false},
      {"capsule passing a box corner", box(0, 0, 2, 2), capsule(2.2f, 3, 3, 2.2f, 1), true},
      {"capsule beside a box", box(0, 0, 2, 2), capsule(3.1f, -5, 3.1f, 5, 1), false},
      {"box reaching the grown triangle", box(1.99f + 0.5f * d, 1.99f + 0.5f * d, 5, 5), triangle, true},
      {"box clear of the grown triangle", box(2.01f + 0.5f * d, 2.01f + 0.5f * d, 5, 5), triangle, false},
      {"circles 2 apart", circle(0, 0, 1), circle(2, 0, 1), true},
      {"circles 2.0001 apart", circle(0, 0, 1), circle(2.0001f, 0, 1), false},
      {"circle at a capsule's end", circle(6, 0, 1), capsule(0, 0, 4, 0, 1), true},
      {"circle past a capsule's end", circle(6.1f, 0, 1), capsule(0, 0, 4, 0, 1), false},
      {"circle reaching the grown triangle", circle(2 + 1.4f * d, 2 + 1.4f * d, 1), triangle, true},
      {"circle clear of the grown triangle", circle(2 + 1.6f * d, 2 + 1.6f * d, 1), triangle, false},
      {"crossing capsules", capsule(0, -2, 0, 2, 0.1f), capsule(-2, 0, 2, 0, 0.1f), true},
      {"parallel capsules touching", capsule(0, 0, 4, 0, 1), capsule(0, 2, 4, 2, 1), true},
      {"parallel capsules apart", capsule(0, 0, 4, 0, 1), capsule(0, 2.1f, 4, 2.1f, 1), false},
      {"capsule reaching the grown triangle", capsule(4.9f, 0, 4.9f, 4, 0.5f), triangle, true},
      {"capsule clear of the grown triangle", capsule(5.1f, 0, 5.1f, 4, 0.5f), triangle, false},
      {"turned box on a box", obb(0, 0, d, d, 1, 1), box(d * 2 - 0.01f, -1, 4, 1), true},
      {"turned box off a box", obb(0, 0, d, d, 1, 1), box(d * 2 + 0.01f, -1, 4, 1), false},
      {"turned box by a circle", obb(0, 0, 1, 0, 2, 1), circle(3, 0, 1), true},
      {"turned box clear of a circle", obb(0, 0, 1, 0, 2, 1), circle(2.8f, 1.8f, 1), false},
      {"turned boxes corner to face", obb(0, 0, 1, 0, 1, 1), obb(0.99f + 2 * d, 0, d, d, 1, 1), true},
      {"turned boxes apart", obb(0, 0, 1, 0, 1, 1), obb(1.01f + 2 * d, 0, d, d, 1, 1), false},
      // The four axes cannot part these: the capsule's round end passes the
      // box's corner.
      {"turned box near a capsule's round end", obb(0, 0, 1, 0, 1, 1), capsule(1.8f, 1.8f, 6, 1.8f, 1), false},
      {"turned box reaching a capsule", obb(0, 0, 1, 0, 1, 1), capsule(1.95f, -3, 1.95f, 3, 1), true},
      {"turned box on the grown triangle", obb(2.9f, 2.9f, d, d, 1, 1), triangle, true},
      {"turned box clear of the grown triangle", obb(3.2f, 3.2f, d, d, 1, 1), triangle, false},
      {"grown triangles touching", triangle,
       std::make_shared<eBoundingPolygon2>(Polygon({{0, 0}, {-4, 0}, {0, -4}}, {-1, -1}, 0.5f)), true},
  };
  // Both orders are asked because the routine is chosen from an ordered pair of types; a mistake
  // in one direction would not show in the other.
  for (const Case& c : cases) {
    EXPECT_EQ(Meet(*c.a, *c.b), c.meet) << c.what;
    EXPECT_EQ(Meet(*c.b, *c.a), c.meet) << c.what << ", swapped";
  }
}

TEST(AreaIntersections, ACompoundMeetsThroughItsCircleAndThenItsMembers) {
  eCompoundArea compound;
  compound.AddMember(std::make_unique<eBoundingCircle2>(Vec2(0, 0), 1.0f));
  compound.AddMember(std::make_unique<eBoundingBox2>(Vec2(4, -1), Vec2(6, 1)));
  // Covers x from 2.1 to 2.9, in the space between the circle member, which ends at 1, and the box
  // member, which starts at 4. Something enclosing both members reaches it, so only the test of
  // the members themselves can give false.
  const eBoundingCircle2 between(Vec2(2.5f, 0), 0.4f);
  // Its right edge is at 3.5 + 0.5 = 4, touching the box member's side.
  const eBoundingCircle2 onBox(Vec2(3.5f, 0), 0.5f);
  const eBoundingCircle2 farAway(Vec2(50, 0), 1.0f);
  EXPECT_FALSE(Meet(compound, between));
  EXPECT_TRUE(Meet(compound, onBox));
  EXPECT_TRUE(Meet(onBox, compound));
  EXPECT_FALSE(Meet(farAway, compound));

  // A compound can be a member of another one, and a simple shape still finds the innermost box.
  // Two compounds against each other are a fatal error instead.
  eCompoundArea outer;
  outer.AddMember(compound.CloneArea());
  EXPECT_TRUE(Meet(onBox, outer));

  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Meet(compound, outer); }),
            "Unknown combination of bounding area types");
}

TEST(AreaIntersections, DistancesBetweenOutlines) {
  const eBoundingCircle2 unit(Vec2(0, 0), 1.0f);
  EXPECT_NEAR(eBoundingArea::Distance(unit, eBoundingCircle2(Vec2(2, 0), 1.0f)), 0.0f, kTol);
  EXPECT_NEAR(eBoundingArea::Distance(unit, eBoundingCircle2(Vec2(2.0001f, 0), 1.0f)), 0.0001f, 1e-6f);

  const eBoundingCapsule2 capsule(Vec2(0, 5), Vec2(10, 5), 1.0f);
  const eBoundingObb2 obb(Vec2(0, 0), Vec2::UnitX, 2.0f, 1.0f);
  // The areas are held by reference because they differ in class. Temporaries written inside the
  // braces of the table live as long as the table does; that holds only while Case stays an
  // aggregate, and giving it a constructor would leave the references dangling.
  struct Case {
    const char* what;
    const eBoundingArea& a;
    const eBoundingArea& b;
    float want;
  };
  const eBoundingPolygon2 square = Polygon({{10, 10}, {12, 10}, {12, 12}, {10, 12}}, {11, 11}, 0.5f);
  // Each expected value is the distance between the bare cores or faces less the radii. Circle to
  // capsule is 5 - 1 - 1 = 3. Box to polygon runs from corner (2, 1) to corner (10, 10), 8 across
  // and 9 up, less the growth of 0.5. Polygon to polygon runs from (10, 10) to (2, 2) on the
  // slanted edge, 8 times the square root of 2, less 0.5 for each of the two.
  const Case cases[] = {
      {"circle to capsule", unit, capsule, 3.0f},
      {"capsule to capsule", capsule, eBoundingCapsule2(Vec2(0, 0), Vec2(0, 1), 0.5f), 2.5f},
      {"box to circle", obb, eBoundingCircle2(Vec2(5, 0), 1.0f), 2.0f},
      {"box to capsule", obb, capsule, 3.0f},
      {"box to box", obb, eBoundingObb2(Vec2(0, 4), Vec2::UnitX, 1.0f, 1.0f), 2.0f},
      {"box to polygon", obb, square, std::sqrt(8.0f * 8.0f + 9.0f * 9.0f) - 0.5f},
      {"polygon to circle", square, eBoundingCircle2(Vec2(15, 11), 1.0f), 1.5f},
      {"polygon to capsule", square, capsule, 3.5f},
      {"polygon to polygon", square, kTriangle, std::sqrt(2.0f) * 8.0f - 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(eBoundingArea::Distance(c.a, c.b), c.want, 1e-4f) << c.what;
    EXPECT_NEAR(eBoundingArea::Distance(c.b, c.a), c.want, 1e-4f) << c.what << ", swapped";
  }

  // Distance does not cover every pair that Intersect does: two plain boxes can be tested for
  // meeting, but asking their distance is fatal.
  const eBoundingBox2 box(Vec2(0, 0), Vec2(1, 1));
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)eBoundingArea::Distance(box, box); }),
            "Can't calculate distance between areas");
}

// Against an area a volume counts by its outline on x and y alone, so a sphere at height 100 still
// touches the circle at the origin.
TEST(AreaIntersections, VolumesMeetAreasByTheirOutlineAndHandlersMeetEverything) {
  const eBoundingCircle2 circle(Vec2(0, 0), 1.0f);
  EXPECT_TRUE(Meet(circle, eBoundingSphere3(1.0f, Vec3(0, 0, 100))));
  EXPECT_TRUE(Meet(eBoundingSphere3(1.0f, Vec3(2, 0, -100)), circle));
  EXPECT_FALSE(Meet(circle, eBoundingSphere3(1.0f, Vec3(2.1f, 0, 0))));
  EXPECT_TRUE(Meet(circle, eBoundingCapsule3(0.5f, Vec3(1.5f, -3, 0), Vec3(1.5f, 3, 50))));
  eBoundingLozenge3 lozenge;
  lozenge.radius = 0.5f;
  // The rectangle starts at x = 1.45, and with the radius of 0.5 the lozenge reaches down to 0.95,
  // inside the circle's edge at 1. The move by 0.1 takes it to 1.05 and clear.
  lozenge.core = MakeRect(Vec3(1.45f, -1, 7), Vec3::UnitX, 2.0f, Vec3::UnitY, 2.0f);
  EXPECT_TRUE(Meet(lozenge, circle));
  lozenge.Move(Vec3(0.1f, 0, 0));
  EXPECT_FALSE(Meet(lozenge, circle));

  const eBoundingBox3 box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Meet(circle, box); }), "Unknown SSV3 type bounding object");
  eCompoundVolume compound;
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Meet(compound, circle); }), "Unknown SSV3 type bounding object");

  // Placed about 1000 units from the other shapes, so a true answer cannot come from geometry. The
  // list includes the box and the compound volume, which are fatal against a circle but are
  // accepted here.
  const eBoundingHandler handler(Vec3(1000, 1000, 1000), Vec3(1001, 1001, 1001));
  for (const eBoundingObject* other :
       std::initializer_list<const eBoundingObject*>{&circle, &box, &compound, &handler}) {
    EXPECT_TRUE(Meet(handler, *other));
    EXPECT_TRUE(Meet(*other, handler));
  }

  // Reports a type that has no routine together with a circle, to reach the error for unknown
  // combinations.
  struct eOdd : eBoundingBox3 {
    int32_t GetType() const override { return 0x30; }
  } odd;
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Meet(odd, circle); }), "Unknown bounding object types combination");
}

// The exact gap between a convex polygon (counter-clockwise corners) and a
// segment, in double precision: 0 when they touch or cross.
double SegmentSegment(const Vec2& p0, const Vec2& p1, const Vec2& q0, const Vec2& q1) {
  const auto pointSegment = [](double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, clamped below to its ends. A segment of no
    // length would divide by zero, so it counts as its start point.
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
  };
  // Positive when c lies to the left of the direction from a to b, negative to the right, 0 on the
  // line.
  const auto cross = [](double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  };
  const double d1 = cross(q0.x, q0.y, q1.x, q1.y, p0.x, p0.y);
  const double d2 = cross(q0.x, q0.y, q1.x, q1.y, p1.x, p1.y);
  const double d3 = cross(p0.x, p0.y, p1.x, p1.y, q0.x, q0.y);
  const double d4 = cross(p0.x, p0.y, p1.x, p1.y, q1.x, q1.y);
  // Only a true crossing passes, with each segment's ends strictly on opposite sides of the other.
  // Touching or collinear segments give a zero product and fall through; there an end lies on the
  // other segment, so the minimum below is 0 anyway.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
  // Segments that do not cross are nearest at an end of one of them, so four point distances are
  // enough.
  return std::min({pointSegment(p0.x, p0.y, q0.x, q0.y, q1.x, q1.y), pointSegment(p1.x, p1.y, q0.x, q0.y, q1.x, q1.y),
                   pointSegment(q0.x, q0.y, p0.x, p0.y, p1.x, p1.y), pointSegment(q1.x, q1.y, p0.x, p0.y, p1.x, p1.y)});
}

double PolygonSegmentGap(const Vec2 (&corners)[4], const Vec2& s0, const Vec2& s1) {
  const auto inside = [&](const Vec2& p) {
    for (int i = 0; i < 4; ++i) {
      const Vec2& a = corners[i];
      const Vec2& b = corners[(i + 1) % 4];
      // The corners must run counter-clockwise, which keeps the inside on the left of each edge. A
      // point on an edge gives 0 and counts as inside. The casts make the subtractions happen in
      // double precision.
      if ((double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x) < 0) return false;
    }
    return true;
  };
  // Needed because a segment wholly inside crosses no edge and would otherwise get its distance to
  // the nearest side instead of 0.
  if (inside(s0) || inside(s1)) return 0.0;
  double gap = 1e300;
  for (int i = 0; i < 4; ++i) gap = std::min(gap, SegmentSegment(corners[i], corners[(i + 1) % 4], s0, s1));
  return gap;
}

TEST(AreaIntersections, BoxesAgainstCapsulesAgreeWithABruteForceReference) {
  // The fixed seed repeats the same shapes from run to run of one build, so the case number in a
  // failure message can be found again.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> coordinate(-6.0f, 6.0f);
  std::uniform_real_distribution<float> size(0.1f, 3.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831855f);
  int compared = 0;
  int met = 0;
  for (int i = 0; i < 4000; ++i) {
    const eBoundingCapsule2 capsule(Vec2(coordinate(random), coordinate(random)),
                                    Vec2(coordinate(random), coordinate(random)), size(random) * 0.5f);
    const float angle = turn(random);
    const eBoundingObb2 obb(Vec2(coordinate(random) * 0.5f, coordinate(random) * 0.5f),
                            Vec2(std::cos(angle), std::sin(angle)), size(random), size(random));
    const Vec2 c(coordinate(random) * 0.5f, coordinate(random) * 0.5f);
    const eBoundingBox2 box(c, Vec2(c.x + size(random), c.y + size(random)));

    Vec2 obbCorners[4];
    obb.GetCorners(obbCorners);  // counter-clockwise
    // Listed counter-clockwise from the minimum corner, as PolygonSegmentGap requires.
    const Vec2 boxCorners[4] = {box.min, Vec2(box.max.x, box.min.y), box.max, Vec2(box.min.x, box.max.y)};

    for (int shape = 0; shape < 2; ++shape) {
      // A capsule meets a shape exactly when its core segment comes within its radius. With a gap
      // of 0.8 and a radius of 0.5 the margin is 0.3 and they are apart; a gap of 0.4 gives -0.1
      // and they meet.
      const double gap = PolygonSegmentGap(shape == 0 ? obbCorners : boxCorners, capsule.core.start, capsule.core.end);
      const double margin = gap - capsule.radius;
      if (std::fabs(margin) < 1e-3) continue;  // too close to call in single precision
      ++compared;
      const eBoundingArea& area = shape == 0 ? static_cast<const eBoundingArea&>(obb) : box;
      const bool want = margin <= 0;
      met += want;
      ASSERT_EQ(Meet(area, capsule), want) << "case " << i << (shape == 0 ? " turned box" : " box") << ", gap " << gap;
      if (shape == 0) {
        const float distance = eBoundingArea::Distance(obb, capsule);
        ASSERT_EQ(distance <= 0.0f, want) << "case " << i << ", distance " << distance;
        // When the shapes meet only the sign is compared: the reference gap is 0 for any crossing
        // and says nothing about depth.
        if (margin > 0) {
          ASSERT_NEAR(distance, margin, 1e-3) << "case " << i;
        }
      }
    }
  }
  // Guards against a run that proves little. Of 8000 possible comparisons more than 7000 must
  // survive the margin filter, with over 1000 that meet and over 1000 that do not.
  EXPECT_GT(compared, 7000);
  EXPECT_GT(met, 1000);
  EXPECT_LT(met, compared - 1000);
}

TEST(CircleIntersection, TheOverlapOfTwoCircles) {
  // Starts with values that none of the expected results share, so the first success must write
  // both fields.
  eBoundingCircle2 out(Vec2(9, 9), 9.0f);
  // Circles of radius 2 with centres 3 apart cross on the line x = 1.5. The result is centred
  // there with half the common chord as radius: the root of 4 - 2.25 = 1.75.
  ASSERT_TRUE(out.SetIntersection(eBoundingCircle2(Vec2(0, 0), 2), eBoundingCircle2(Vec2(3, 0), 2)));
  EXPECT_TRUE(Near(out.centre, Vec2(1.5f, 0)));
  EXPECT_NEAR(out.radius, std::sqrt(1.75f), kTol);

  // The first circle lies wholly inside the second (0.5 + 1 is less than 3), so it is itself the
  // overlap.
  ASSERT_TRUE(out.SetIntersection(eBoundingCircle2(Vec2(0, 0), 1), eBoundingCircle2(Vec2(0.5f, 0), 3)));
  EXPECT_TRUE(Near(out.centre, Vec2(0, 0)));
  EXPECT_FLOAT_EQ(out.radius, 1.0f);

  // A centre inside the other circle without either holding the other: the
  // smaller circle.
  ASSERT_TRUE(out.SetIntersection(eBoundingCircle2(Vec2(0, 0), 3), eBoundingCircle2(Vec2(2, 0), 2)));
  EXPECT_TRUE(Near(out.centre, Vec2(2, 0)));
  EXPECT_FLOAT_EQ(out.radius, 2.0f);

  EXPECT_FALSE(out.SetIntersection(eBoundingCircle2(Vec2(0, 0), 1), eBoundingCircle2(Vec2(5, 0), 1)));
  // Still the centre from the previous success: a failed call leaves it as it was.
  EXPECT_TRUE(Near(out.centre, Vec2(2, 0)));
}

TEST(AreaOutlines, SignedDistancesAndNearestPoints) {
  const eBoundingCapsule2 capsule(Vec2(0, 0), Vec2(10, 0), 1.0f);
  const eBoundingObb2 obb(Vec2(0, 0), Vec2::UnitX, 3.0f, 1.0f);
  const eBoundingCircle2 circle(Vec2(5, 5), 2.0f);
  const eBoundingBox2 box(Vec2(0, 0), Vec2(2, 2));
  struct Case {
    const char* what;
    const eBoundingArea& area;
    Vec2 p;
    float distance;
    Vec2 nearest;
  };
  // Distances are negative inside. For the turned box, (6, 5) is 3 and 4 away from the corner (3,
  // 1), hence 5, while (1, 0.5) is 0.5 from the long side and 2 from the end, so the long side
  // wins. The plain box is measured by its circle, centre (1, 1) and radius the square root of 2,
  // which puts (1, 4) at 3 less that radius and not at 2, the distance to the box itself.
  const Case cases[] = {
      {"capsule side, left", capsule, {5, 5}, 4, {5, 1}},
      {"capsule side, right", capsule, {5, -5}, 4, {5, -1}},
      {"capsule inside", capsule, {5, 0.25f}, -0.75f, {5, 1}},
      {"capsule end cap", capsule, {13, 4}, 4, {10.6f, 0.8f}},
      {"capsule end point itself", capsule, {10 + 1e-4f, 0}, -1, {11, 0}},
      {"box outside a corner", obb, {6, 5}, 5, {3, 1}},
      {"box inside, nearer the long side", obb, {1, 0.5f}, -0.5f, {1, 1}},
      {"box inside on the axis", obb, {0, 0}, -1, {0, 1}},
      {"box inside, nearer the end", obb, {-2.5f, 0}, -0.5f, {-3, 0}},
      {"circle outside", circle, {5, 10}, 3, {5, 7}},
      {"circle centre", circle, {5, 5}, -2, {6, 5}},
      {"other areas use their circle", box, {1, 4}, 3 - std::sqrt(2.0f), {1, 1 + std::sqrt(2.0f)}},
  };
  for (const Case& c : cases) {
    const AreaOutline outline(c.area);
    Vec2 nearest;
    EXPECT_NEAR(outline.SignedDistance(nearest, c.p), c.distance, 1e-4f) << c.what;
    EXPECT_TRUE(Near(nearest, c.nearest, 1e-4f)) << c.what;
  }

  // The core of a turned box is a segment along its longer axis, shortened at each end by the
  // smaller half size: 3 by 1 gives x from -2 to 2, and 1 by 4 gives y from -3 to 3. The answers
  // are clamped to its ends, and a circle's core is its centre.
  Vec2 core;
  EXPECT_TRUE(Near(AreaOutline(capsule).ClosestCorePoint(core, Vec2(-3, 2)), Vec2(0, 0)));
  EXPECT_TRUE(Near(AreaOutline(obb).ClosestCorePoint(core, Vec2(5, 7)), Vec2(2, 0)));
  const eBoundingObb2 tall(Vec2(0, 0), Vec2::UnitX, 1.0f, 4.0f);
  EXPECT_TRUE(Near(AreaOutline(tall).ClosestCorePoint(core, Vec2(5, 7)), Vec2(0, 3)));
  EXPECT_TRUE(Near(AreaOutline(circle).ClosestCorePoint(core, Vec2(0, 0)), Vec2(5, 5)));
}

}  // namespace
