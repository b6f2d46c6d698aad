/*
 * Exercises the flat bounding shapes, which live on the x-y plane and treat height as irrelevant.
 * Each test builds shapes with small, hand-checkable numbers, then compares containment, enclosing
 * rectangles and circles, or corners against values worked out on paper. Edges count as inside,
 * and shapes with a radius have rounded corners, so several points sit just either side of a
 * limit. Later tests move shapes, where derived data such as edge lines and compound bounds must
 * follow, replay the shared random generator draw by draw, and project 3D volumes onto the plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "core/random.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry_test_helpers.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/math_near.h"

namespace {

using GeometryTest::MakeRect;
using GeometryTest::Near;
using GeometryTest::Polygon;

using TestSupport::kTol;

TEST(BoundingAreas, ReportTheirTypeCodesAndCloneThemselves) {
  eCompoundArea compound;
  // The table holds raw pointers that the loop deletes one by one. The compound comes from
  // CloneArea with release(), so that it too is a heap object the loop can own.
  const std::pair<const eBoundingArea*, int32_t> cases[] = {
      {new eBoundingBox2, 16},
      {new eBoundingCircle2, 17},
      {new eBoundingCapsule2, 18},
      {new eBoundingObb2, 19},
      {new eBoundingPolygon2(Polygon({{0, 0}, {1, 0}, {0, 1}}, {0.3f, 0.3f}, 0)), 20},
      {compound.CloneArea().release(), 21},
  };
  for (const auto& [area, code] : cases) {
    EXPECT_EQ(area->GetType(), code);
    EXPECT_EQ(area->CloneArea()->GetType(), code);
    delete area;
  }
}

TEST(BoundingAreas, AreasArePointTestedInclusivelyAndHaveNoHeight) {
  const eBoundingCircle2 unit(Vec2(0, 0), 1.0f);
  EXPECT_TRUE(unit.Contains2(Vec2(1, 0)));
  EXPECT_TRUE(unit.Contains(Vec3(1, 0, 1e30f)));
  EXPECT_FALSE(unit.Contains2(Vec2(1.0001f, 0)));

  const eBoundingBox2 box(Vec2(0, 0), Vec2(2, 3));
  EXPECT_FLOAT_EQ(box.GetArea(), 6.0f);
  eBoundingCircle2 circle;
  // The circle sits at the middle of the box and its radius is half the diagonal: sqrt(1 + 2.25) =
  // sqrt(3.25).
  box.GetBoundingCircle(circle);
  EXPECT_TRUE(Near(circle.centre, Vec2(1, 1.5f)));
  EXPECT_NEAR(circle.radius, std::sqrt(3.25f), kTol);
  eBoundingBox3 solid;
  // Having no height, an area yields a solid box that spans -1e38 to 1e38 in z, huge but still
  // finite.
  box.GetBoundingBox(solid);
  EXPECT_TRUE(Near(solid.min, Vec3(0, 0, -1e38f)));
  EXPECT_TRUE(Near(solid.max, Vec3(2, 3, 1e38f)));
  EXPECT_TRUE(box.Contains2(Vec2(2, 3)));

  // A box holds a box by its x-y rectangle; a circle by centre distance plus
  // half the diagonal.
  EXPECT_TRUE(box.ContainsBox(Box3(Vec3(0, 0, -5), Vec3(2, 3, 5))));
  EXPECT_FALSE(box.ContainsBox(Box3(Vec3(0, 0, 0), Vec3(2.1f, 1, 0))));
  // The half diagonal of this 2 by 2 box is about 1.414, so radius 2 holds it and radius 1.4 just
  // fails. Its z of 9 plays no part.
  EXPECT_TRUE(eBoundingCircle2(Vec2(0, 0), 2.0f).ContainsBox(Box3(Vec3(-1, -1, 9), Vec3(1, 1, 9))));
  EXPECT_FALSE(eBoundingCircle2(Vec2(0, 0), 1.4f).ContainsBox(Box3(Vec3(-1, -1, 0), Vec3(1, 1, 0))));
  // The turned box answers false even for a small box well within its half extents of 5, so a
  // false from it does not prove that the box sticks out.
  EXPECT_FALSE(eBoundingObb2(Vec2(0, 0), Vec2::UnitX, 5, 5).ContainsBox(Box3(Vec3(0, 0, 0), Vec3(1, 1, 1))));

  const eBoundingObb2 turned(Vec2(1, 1), Vec2(0.6f, 0.8f), 2.0f, 1.0f);
  EXPECT_TRUE(turned.Contains2(Vec2(1 + 0.6f * 2, 1 + 0.8f * 2)));
  EXPECT_FALSE(turned.Contains2(Vec2(1 + 0.6f * 2.1f, 1 + 0.8f * 2.1f)));
  Vec2 corners[4];
  turned.GetCorners(corners);
  // Corner 0 is the centre plus 2 along the axis plus 1 along the axis turned clockwise, (0.8,
  // -0.6), giving (3, 2). Corner 2 lies opposite, at (-1, 0).
  EXPECT_TRUE(Near(corners[0], Vec2(1 + 1.2f + 0.8f, 1 + 1.6f - 0.6f)));
  EXPECT_TRUE(Near(corners[2], Vec2(1 - 1.2f - 0.8f, 1 - 1.6f + 0.6f)));

  const eBoundingCapsule2 capsule(Vec2(0, 0), Vec2(4, 0), 1.0f);
  EXPECT_TRUE(capsule.Contains2(Vec2(5, 0)));
  // The caps are round: this point is about 1.13 from the end (4, 0), although it is within 1 on
  // each axis.
  EXPECT_FALSE(capsule.Contains2(Vec2(4.8f, 0.8f)));
}

TEST(BoundingAreas, BoundingRectanglesAndCirclesEncloseEachShape) {
  eBoundingBox2 rect;
  eBoundingCircle2 circle;

  const eBoundingCapsule2 capsule(Vec2(0, 0), Vec2(4, 3), 1.0f);
  capsule.GetBoundingRect(rect);
  EXPECT_TRUE(Near(rect.min, Vec2(-1, -1)));
  EXPECT_TRUE(Near(rect.max, Vec2(5, 4)));
  capsule.GetBoundingCircle(circle);
  EXPECT_TRUE(Near(circle.centre, Vec2(2, 1.5f)));
  // The core is 5 long, so the radius is half of that plus the capsule's own 1.
  EXPECT_NEAR(circle.radius, 3.5f, kTol);

  // With no width this is a segment reaching 5 each way along the axis, hence 3 in x and 4 in y.
  const eBoundingObb2 obb(Vec2(0, 0), Vec2(0.6f, 0.8f), 5.0f, 0.0f);
  obb.GetBoundingRect(rect);
  EXPECT_TRUE(Near(rect.min, Vec2(-3, -4)));
  EXPECT_TRUE(Near(rect.max, Vec2(3, 4)));

  const eBoundingPolygon2 square = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, 0.5f);
  square.GetBoundingRect(rect);
  EXPECT_TRUE(Near(rect.min, Vec2(-0.5f, -0.5f)));
  EXPECT_TRUE(Near(rect.max, Vec2(2.5f, 2.5f)));
  square.GetBoundingCircle(circle);
  EXPECT_NEAR(circle.radius, std::sqrt(2.0f) + 0.5f, kTol);
  // The area is that of the outline alone; the 0.5 radius around it is not counted.
  EXPECT_NEAR(square.GetArea(), 4.0f, kTol);
  EXPECT_TRUE(square.Contains2(Vec2(2.5f, 1)));
  // The corner is rounded: 0.4 past it on both axes is about 0.57 away, more than the radius 0.5.
  EXPECT_FALSE(square.Contains2(Vec2(2.4f, 2.4f)));
}

TEST(BoundingAreas, MovingAPolygonMovesItsEdgeLines) {
  eBoundingPolygon2 square = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, 0.0f);
  // The square now covers x 10 to 12. If the edge lines stayed behind while the vertices moved,
  // the old middle (1, 1) would still test as inside.
  square.SetCenter2(Vec2(11, 1));
  EXPECT_TRUE(Near(square.outline.centre, Vec2(11, 1)));
  EXPECT_TRUE(square.Contains2(Vec2(10.5f, 1.5f)));
  EXPECT_FALSE(square.Contains2(Vec2(1, 1)));
  square.Move(Vec3(0, -10, 99));
  EXPECT_TRUE(square.Contains2(Vec2(11, -9)));
  EXPECT_NEAR(square.GetArea(), 4.0f, kTol);

  eBoundingCapsule2 capsule(Vec2(0, 0), Vec2(4, 0), 1.0f);
  // The reference point is the middle of the core, (2, 0), so both ends shift by (-2, 5).
  capsule.SetCenter2(Vec2(0, 5));
  EXPECT_TRUE(Near(capsule.core.start, Vec2(-2, 5)));
  EXPECT_TRUE(Near(capsule.core.end, Vec2(2, 5)));

  eBoundingBox2 box(Vec2(0, 0), Vec2(2, 4));
  box.SetCenter(Vec3(0, 0, 7));
  EXPECT_TRUE(Near(box.min, Vec2(-1, -2)));
  EXPECT_TRUE(Near(box.max, Vec2(1, 2)));
}

TEST(BoundingAreas, ACompoundGrowsALooseCircleAndMovesEverything) {
  eCompoundArea compound;
  compound.AddMember(std::make_unique<eBoundingCircle2>(Vec2(0, 0), 1.0f));
  EXPECT_TRUE(Near(compound.Circle().centre, Vec2(0, 0)));
  EXPECT_FLOAT_EQ(compound.Circle().radius, 1.0f);
  compound.AddMember(std::make_unique<eBoundingCircle2>(Vec2(4, 0), 1.0f));
  EXPECT_TRUE(Near(compound.Circle().centre, Vec2(2, 0)));
  // The radius equals the centre distance 4 plus both radii, twice the 3 that would suffice, so
  // being inside this circle says little about the members.
  EXPECT_FLOAT_EQ(compound.Circle().radius, 6.0f);
  EXPECT_TRUE(Near(compound.Rect().min, Vec2(-1, -1)));
  EXPECT_TRUE(Near(compound.Rect().max, Vec2(5, 1)));
  EXPECT_TRUE(compound.Contains2(Vec2(4.5f, 0)));
  EXPECT_FALSE(compound.Contains2(Vec2(2, 0)));  // inside the circle, in no member

  compound.position = Vec2(2, 0);
  auto clone = compound.CloneArea();
  // SetCenter2 shifts by the new centre minus the stored position, here (0, 10). The position
  // therefore has to be set beforehand; assigning it moves no member.
  clone->SetCenter2(Vec2(2, 10));
  EXPECT_TRUE(clone->Contains2(Vec2(4, 10)));
  EXPECT_FALSE(clone->Contains2(Vec2(4, 0)));
  EXPECT_TRUE(compound.Contains2(Vec2(4, 0)));
  eBoundingBox2 rect;
  clone->GetBoundingRect(rect);
  EXPECT_TRUE(Near(rect.min, Vec2(-1, 9)));
}

TEST(BoundingAreas, RandomPointsComeFromTheCurrentGeneratorInItsOrder) {
  const CoreTests::eRandomState saved;
  eRandom mine;
  mine.SetSeed(12345);
  Core::g_CurrentRandom = &mine;
  // Copied after seeding and before any draw, so it repeats the sequence that the shapes will take
  // from mine without advancing it.
  eRandom replay = mine;
  const auto unit = [&] { return static_cast<float>(replay.Next()) / 16777216.0f; };

  const eBoundingBox2 box(Vec2(10, 20), Vec2(14, 30));
  Vec2 p;
  box.GetRandomPoint(p);
  // The y fraction is drawn before the x fraction; swapping the two draws would change every point
  // produced from a given seed.
  const float by = unit();
  const float bx = unit();
  EXPECT_TRUE(Near(p, Vec2(10 + 4 * bx, 20 + 10 * by)));

  const eBoundingCircle2 circle(Vec2(1, 2), 3.0f);
  circle.GetRandomPoint(p);
  const float u = unit();
  const float angle = unit() * 6.2831855f;
  // The first draw sets the distance and the second the angle. A draw of 0.5 gives (1 - 0.25) * 3
  // = 2.25.
  const float distance = (1 - u * u) * 3.0f;
  EXPECT_TRUE(Near(p, Vec2(1 + std::cos(angle) * distance, 2 + std::sin(angle) * distance)));
  EXPECT_EQ(mine.GetCount(), 4u);

  // The base rule: points drawn in the bounding circle until one is inside;
  // a box too thin to take any of ten gives the circle's centre.
  const eBoundingObb2 thin(Vec2(5, 5), Vec2::UnitX, 10.0f, 0.0f);
  thin.GetRandomPoint(p);
  EXPECT_TRUE(Near(p, Vec2(5, 5)));
  // Ten failed tries at two draws each add 20 to the 4 already counted.
  EXPECT_EQ(mine.GetCount(), 24u);
  const eBoundingCapsule2 capsule(Vec2(0, 0), Vec2(10, 0), 2.0f);
  // Even if all ten tries missed, the fallback is the circle's centre (5, 0), which lies on the
  // core, so this holds for any seed.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(capsule.Contains2(capsule.GetRandomPoint(p)));
}

TEST(BoundingAreas, BoxIntersectionIsWrittenEvenWhenEmpty) {
  eBoundingBox2 out;
  EXPECT_TRUE(out.SetIntersection(eBoundingBox2(Vec2(0, 0), Vec2(4, 4)), eBoundingBox2(Vec2(2, 1), Vec2(6, 3))));
  EXPECT_TRUE(Near(out.min, Vec2(2, 1)));
  EXPECT_TRUE(Near(out.max, Vec2(4, 3)));
  // The boxes share only the edge x = 4. A result without width counts as empty, unlike the point
  // tests, which accept the edge.
  EXPECT_FALSE(out.SetIntersection(eBoundingBox2(Vec2(0, 0), Vec2(4, 4)), eBoundingBox2(Vec2(4, 0), Vec2(6, 3))));
  EXPECT_TRUE(Near(out.min, Vec2(4, 0)));
  EXPECT_TRUE(Near(out.max, Vec2(4, 3)));
}

TEST(BoundingAreas, VolumesGiveTheirOutlineOnTheMapPlane) {
  eBoundingCircle2 circle;
  circle.SetFromSphere(eBoundingSphere3(2.0f, Vec3(1, 2, 3)));
  EXPECT_TRUE(Near(circle.centre, Vec2(1, 2)));
  EXPECT_FLOAT_EQ(circle.radius, 2.0f);

  eBoundingCapsule2 capsule;
  capsule.SetFromCapsule3(eBoundingCapsule3(1.0f, Vec3(0, 0, 0), Vec3(3, 4, 12)));
  EXPECT_FLOAT_EQ(capsule.core.length, 5.0f);
  EXPECT_TRUE(Near(capsule.core.direction, Vec2(0.6f, 0.8f)));
  // An upright capsule projects to a single point, which has no direction of its own, so the x
  // axis stands in.
  capsule.SetFromCapsule3(eBoundingCapsule3(1.0f, Vec3(1, 1, 0), Vec3(1, 1, 12)));
  EXPECT_FLOAT_EQ(capsule.core.length, 0.0f);
  EXPECT_TRUE(Near(capsule.core.direction, Vec2(1, 0)));

  // Axes running to -x and +y: the outline is still made counter-clockwise.
  eBoundingLozenge3 lozenge;
  lozenge.radius = 0.5f;
  // The rectangle runs from x 10 back to 6 and from y 0 to 2. With the radius 0.5, y 2.45 is
  // inside and 2.55 outside, and x 5.45 lies 0.55 beyond the edge.
  lozenge.core = MakeRect(Vec3(10, 0, 5), Vec3(-1, 0, 0), 4.0f, Vec3(0, 1, 0), 2.0f);
  eBoundingPolygon2 polygon;
  polygon.SetFromLozenge3(lozenge);
  EXPECT_FLOAT_EQ(polygon.radius, 0.5f);
  EXPECT_TRUE(polygon.Contains2(Vec2(8, 1)));
  EXPECT_TRUE(polygon.Contains2(Vec2(8, 2.45f)));
  EXPECT_FALSE(polygon.Contains2(Vec2(8, 2.55f)));
  EXPECT_FALSE(polygon.Contains2(Vec2(5.45f, 1)));
}

}  // namespace
