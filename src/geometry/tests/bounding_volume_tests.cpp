/*
 * Exercises the solid bounding volumes and the vector helpers beneath them. Spheres, capsules and
 * lozenges are treated as a point, segment or rectangle core swept by a radius, and most expected
 * values follow from the core's size plus that radius. The intersection tests pass type codes
 * along with the objects and then read the closest points from one shared result record, which the
 * next query overwrites. The remaining tests cover merging spheres, deriving one bound from
 * another, and degenerate input such as zero sizes, coinciding centres and vectors too short to
 * normalise.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/bounding_volume.h"
#include "geometry/distance_result.h"
#include "geometry_test_helpers.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/math_constants.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/math_near.h"

namespace {

using GeometryTest::MakeRect;
using GeometryTest::Near;

using TestSupport::kTol;

eBoundingLozenge3 Lozenge(float radius, const Rect3& core) {
  eBoundingLozenge3 l;
  l.radius = radius;
  l.core = core;
  return l;
}

TEST(BoundingVolumes, ReportTheirTypeCodes) {
  eCompoundVolume compound;
  // The array owns its raw pointers and the loop deletes them. The compound's clone is released
  // from its unique_ptr to fit the same scheme.
  const std::pair<const eBoundingObject*, int32_t> cases[] = {
      {new eBoundingSphere3, 32},  {new eBoundingBox3, 33},          {new eBoundingCapsule3, 34},
      {new eBoundingLozenge3, 35}, {compound.Clone().release(), 36}, {new eBoundingHandler, 80},
  };
  for (const auto& [object, code] : cases) {
    EXPECT_EQ(object->GetType(), code);
    // Cloning goes through the base pointer, so an equal code shows that the copy keeps its
    // concrete kind. The temporary clone is freed at the end of the statement.
    EXPECT_EQ(object->Clone()->GetType(), code);
    delete object;
  }
}

TEST(BoundingVolumes, PointTestsAreStrictForSweptSpheresAndInclusiveForBoxes) {
  const eBoundingSphere3 unit(1.0f, Vec3::Zero);
  // A point at exactly the radius is outside here, whereas the flat circle accepts it.
  EXPECT_FALSE(unit.Contains(Vec3(1, 0, 0)));
  EXPECT_TRUE(unit.Contains(Vec3(0.999f, 0, 0)));

  const eBoundingCapsule3 capsule(1.0f, Vec3(0, 0, 0), Vec3(0, 0, 4));
  EXPECT_FALSE(capsule.Contains(Vec3(1, 0, 2)));
  // It is 0.5 past the end and 0.5 to the side, about 0.71 from the end point.
  EXPECT_TRUE(capsule.Contains(Vec3(0.5f, 0, 4.5f)));  // beyond the end, inside its cap
  EXPECT_FALSE(capsule.Contains(Vec3(0, 0, 5)));

  const eBoundingBox3 box(Vec3(0, 0, 0), Vec3(1, 2, 3));
  EXPECT_TRUE(box.Contains(Vec3(1, 2, 3)));
  EXPECT_FALSE(box.Contains(Vec3(1, 2, 3.001f)));
  EXPECT_TRUE(box.ContainsBox(Box3(Vec3(0, 0, 0), Vec3(1, 2, 3))));
  EXPECT_FALSE(box.ContainsBox(Box3(Vec3(-0.1f, 0, 0), Vec3(1, 2, 3))));

  // The sphere holds a box when its centre distance plus half its diagonal fit.
  const eBoundingSphere3 big(3.0f, Vec3(1, 1, 1));
  // The centres coincide and the half diagonal is about 1.73, within 3. The next box has its
  // centre 1.73 away and a half diagonal of 3.46, together about 5.2.
  EXPECT_TRUE(big.ContainsBox(Box3(Vec3(0, 0, 0), Vec3(2, 2, 2))));
  EXPECT_FALSE(big.ContainsBox(Box3(Vec3(0, 0, 0), Vec3(4, 4, 4))));
  // A capsule answers false even for a box shrunk to a point on its own axis, so false from it
  // does not mean that the box is outside.
  EXPECT_FALSE(capsule.ContainsBox(Box3(Vec3(0, 0, 1), Vec3(0, 0, 1))));
}

TEST(BoundingVolumes, TheLozengeSphereHoldsTheFarCornerOfTheLozenge) {
  const eBoundingLozenge3 lozenge = Lozenge(1.0f, MakeRect(Vec3::Zero, Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f));
  eBoundingSphere3 sphere;
  lozenge.GetBoundingSphere(sphere);
  EXPECT_TRUE(Near(sphere.centre, Vec3(2, 1, 0)));
  // The half diagonal of the 4 by 2 rectangle is sqrt(4 + 1), and the lozenge's radius 1 is added
  // to it.
  EXPECT_NEAR(sphere.radius, 1.0f + std::sqrt(5.0f), kTol);
  // The point of the lozenge farthest from the middle: the far corner pushed
  // out by the radius along the diagonal.
  const Vec3 far(4.0f + 2.0f / std::sqrt(5.0f), 2.0f + 1.0f / std::sqrt(5.0f), 0.0f);
  // The far point lies exactly on the sphere, so the tolerance is needed to absorb rounding.
  EXPECT_LE(std::sqrt(Vec3::DistanceSquared(far, sphere.centre)), sphere.radius + kTol);
  EXPECT_TRUE(lozenge.Contains(Vec3(4.5f, 2.5f, 0.0f)));
  EXPECT_FALSE(lozenge.Contains(Vec3(2.0f, 1.0f, 1.0f)));  // exactly at the radius above the middle

  eBoundingBox3 box;
  lozenge.GetBoundingBox(box);
  // The rectangle is flat in z, yet the box grows by the radius on that axis too.
  EXPECT_TRUE(Near(box.min, Vec3(-1, -1, -1)));
  EXPECT_TRUE(Near(box.max, Vec3(5, 3, 1)));
}

TEST(BoundingVolumes, MoveAndSetCenterKeepEachShape) {
  eBoundingCapsule3 capsule(1.0f, Vec3(0, 0, 0), Vec3(4, 0, 0));
  // The centre of a capsule is the middle of its core, (2, 0, 0), so both ends shift by (8, 10, 0)
  // and the length stays 4.
  capsule.SetCenter(Vec3(10, 10, 0));
  EXPECT_TRUE(Near(capsule.core.start, Vec3(8, 10, 0)));
  EXPECT_TRUE(Near(capsule.core.end, Vec3(12, 10, 0)));
  capsule.Move(Vec3(0, 0, 1));
  EXPECT_TRUE(Near(capsule.core.end, Vec3(12, 10, 1)));
  EXPECT_FLOAT_EQ(capsule.core.length, 4.0f);

  eBoundingLozenge3 lozenge = Lozenge(0.5f, MakeRect(Vec3::Zero, Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f));
  lozenge.SetCenter(Vec3(0, 0, 5));
  // SetCenter places the middle of the rectangle, while Origin() is its corner, half of each side
  // away: (-2, -1).
  EXPECT_TRUE(Near(lozenge.core.Origin(), Vec3(-2, -1, 5)));

  eBoundingBox3 box(Vec3(0, 0, 0), Vec3(2, 4, 6));
  box.SetCenter(Vec3(0, 0, 0));
  EXPECT_TRUE(Near(box.min, Vec3(-1, -2, -3)));
  box.Move(Vec3(1, 2, 3));
  EXPECT_TRUE(Near(box.min, Vec3(0, 0, 0)));
  eBoundingSphere3 around;
  box.GetBoundingSphere(around);
  EXPECT_TRUE(Near(around.centre, Vec3(1, 2, 3)));
  // The half extents are 1, 2 and 3, so the radius is sqrt(1 + 4 + 9).
  EXPECT_NEAR(around.radius, std::sqrt(14.0f), kTol);
}

TEST(BoundingVolumes, ACompoundBoundsItsMembersAndItsCloneMovesByThePosition) {
  eCompoundVolume compound;
  compound.AddMember(std::make_unique<eBoundingSphere3>(1.0f, Vec3(0, 0, 0)));
  EXPECT_TRUE(Near(compound.sphere.centre, Vec3(0, 0, 0)));
  EXPECT_FLOAT_EQ(compound.sphere.radius, 1.0f);
  compound.AddMember(std::make_unique<eBoundingSphere3>(1.0f, Vec3(4, 0, 0)));
  // The two spheres span x -1 to 5, so the merged sphere is centred at 2 with radius 3. It also
  // covers the gap between them, which is why Contains has to ask the members.
  EXPECT_TRUE(Near(compound.sphere.centre, Vec3(2, 0, 0)));
  EXPECT_FLOAT_EQ(compound.sphere.radius, 3.0f);
  EXPECT_TRUE(compound.Contains(Vec3(4.5f, 0, 0)));
  EXPECT_FALSE(compound.Contains(Vec3(2, 0, 0)));  // between the members

  compound.position = Vec3(5, 0, 0);
  auto clone = compound.Clone();
  // The new centre equals the stored position, so the shift is zero and nothing moves, even though
  // the bounding sphere is centred at (2, 0, 0). The position is the reference, not the sphere.
  clone->SetCenter(Vec3(5, 0, 0));
  const auto& copy = static_cast<const eCompoundVolume&>(*clone);
  ASSERT_EQ(copy.Members().size(), 2u);
  EXPECT_TRUE(Near(static_cast<const eBoundingSphere3&>(*copy.Members()[1]).centre, Vec3(4, 0, 0)));

  // The shift is now (1, 1, 0), applied to the members, the sphere and the position alike. It
  // shows through copy, which refers to the clone itself.
  clone->SetCenter(Vec3(6, 1, 0));
  EXPECT_TRUE(Near(static_cast<const eBoundingSphere3&>(*copy.Members()[1]).centre, Vec3(5, 1, 0)));
  EXPECT_TRUE(Near(copy.sphere.centre, Vec3(3, 1, 0)));
  EXPECT_TRUE(Near(copy.position, Vec3(6, 1, 0)));
  // The source is a separate object.
  EXPECT_TRUE(Near(static_cast<const eBoundingSphere3&>(*compound.Members()[1]).centre, Vec3(4, 0, 0)));
}

TEST(VolumeIntersections, SweptSpheresMeetWhenTheirCoresComeWithinBothRadii) {
  const Rect3 floor = MakeRect(Vec3(0, 0, 0), Vec3::UnitX, 4.0f, Vec3::UnitY, 2.0f);
  struct Case {
    const char* what;
    std::shared_ptr<eBoundingVolume> a;
    std::shared_ptr<eBoundingVolume> b;
    bool meet;
  };
  // Touching counts as meeting here, although Contains is strict: spheres 2 apart with radii 1 and
  // 1 meet, and so do a capsule and a lozenge 1 apart with radii 0.5 each. The first box corner is
  // 0.7 away on two axes, about 0.99 and within the radius; the second box is 1.41 away. The
  // crossing capsules are 0.15 apart against a sum of 0.2, and the last sphere is 2 from the edge
  // against 1.5.
  const Case cases[] = {
      {"spheres touching", std::make_shared<eBoundingSphere3>(1.0f, Vec3(0, 0, 0)),
       std::make_shared<eBoundingSphere3>(1.0f, Vec3(2, 0, 0)), true},
      {"spheres apart", std::make_shared<eBoundingSphere3>(1.0f, Vec3(0, 0, 0)),
       std::make_shared<eBoundingSphere3>(1.0f, Vec3(2.001f, 0, 0)), false},
      {"sphere beside a box corner", std::make_shared<eBoundingSphere3>(1.0f, Vec3(2, 2, 0)),
       std::make_shared<eBoundingBox3>(Vec3(0, 0, 0), Vec3(1.3f, 1.3f, 1)), true},
      {"box away from a sphere", std::make_shared<eBoundingBox3>(Vec3(0, 0, 0), Vec3(1, 1, 1)),
       std::make_shared<eBoundingSphere3>(1.0f, Vec3(2, 2, 0.5f)), false},
      {"boxes sharing a face", std::make_shared<eBoundingBox3>(Vec3(0, 0, 0), Vec3(1, 1, 1)),
       std::make_shared<eBoundingBox3>(Vec3(1, 0, 0), Vec3(2, 1, 1)), true},
      {"capsule over a lozenge", std::make_shared<eBoundingCapsule3>(0.5f, Vec3(1, 1, 1), Vec3(3, 1, 1)),
       std::make_shared<eBoundingLozenge3>(Lozenge(0.5f, floor)), true},
      {"lozenge under a higher capsule", std::make_shared<eBoundingLozenge3>(Lozenge(0.5f, floor)),
       std::make_shared<eBoundingCapsule3>(0.5f, Vec3(1, 1, 1.1f), Vec3(3, 1, 1.1f)), false},
      {"crossing capsules", std::make_shared<eBoundingCapsule3>(0.1f, Vec3(-1, 0, 0), Vec3(1, 0, 0)),
       std::make_shared<eBoundingCapsule3>(0.1f, Vec3(0, -1, 0.15f), Vec3(0, 1, 0.15f)), true},
      {"sphere past a lozenge edge", std::make_shared<eBoundingSphere3>(1.0f, Vec3(6, 1, 0)),
       std::make_shared<eBoundingLozenge3>(Lozenge(0.5f, floor)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eBoundingVolume::Intersects(c.a->GetType(), *c.a, c.b->GetType(), *c.b), c.meet) << c.what;
    // Asking in both orders makes sure that each supported pair gives the same answer whichever
    // type comes first.
    EXPECT_EQ(eBoundingVolume::Intersects(c.b->GetType(), *c.b, c.a->GetType(), *c.a), c.meet) << c.what << " swapped";
  }
}

TEST(VolumeIntersections, TheSharedRecordIsInArgumentOrder) {
  const eBoundingSphere3 sphere(1.0f, Vec3(0, 0, 3));
  const eBoundingCapsule3 capsule(1.0f, Vec3(-2, 0, 0), Vec3(2, 0, 0));
  // This is a reference to the one shared record, not a copy, so every Intersects call below
  // changes what r shows. Read it before the next query.
  const DistanceResult& r = DistanceResult::Shared();

  // The cores are 3 apart and the radii add up to 2, so the answer is false, yet the record is
  // still filled in.
  EXPECT_FALSE(eBoundingVolume::Intersects(sphere.GetType(), sphere, capsule.GetType(), capsule));
  EXPECT_TRUE(Near(r.pointA, Vec3(0, 0, 3)));
  EXPECT_TRUE(Near(r.pointB, Vec3(0, 0, 0)));
  // The separation runs from pointA to pointB; with the arguments swapped below, its sign flips.
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -3)));

  EXPECT_FALSE(eBoundingVolume::Intersects(capsule.GetType(), capsule, sphere.GetType(), sphere));
  EXPECT_TRUE(Near(r.pointA, Vec3(0, 0, 0)));
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, 3)));

  // Of the members that meet, the nearest one's features are kept, whichever
  // side the compound is on.
  eCompoundVolume compound;
  // The first two members meet the capsule, at distances 1.5 and 1, and the third misses. With the
  // nearest in the middle, neither keeping the first hit nor letting the last member tested
  // overwrite the record would pass.
  compound.AddMember(std::make_unique<eBoundingSphere3>(1.5f, Vec3(0, 0, 1.5f)));
  compound.AddMember(std::make_unique<eBoundingSphere3>(1.5f, Vec3(0, 0, 1.0f)));
  compound.AddMember(std::make_unique<eBoundingSphere3>(0.1f, Vec3(9, 0, 0)));
  EXPECT_TRUE(eBoundingVolume::Intersects(capsule.GetType(), capsule, compound.GetType(), compound));
  EXPECT_NEAR(r.distSq, 1.0f, kTol);
  EXPECT_TRUE(Near(r.pointB, Vec3(0, 0, 1)));
  EXPECT_TRUE(eBoundingVolume::Intersects(compound.GetType(), compound, capsule.GetType(), capsule));
  // With the compound as first argument its member's point becomes pointA, so the record has to be
  // turned round to match the caller's order.
  EXPECT_TRUE(Near(r.pointA, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(r.pointB, Vec3(0, 0, 0)));
  EXPECT_TRUE(Near(r.separation, Vec3(0, 0, -1)));
}

TEST(VolumeIntersections, PairsWithoutATestAreRefused) {
  const eBoundingCapsule3 capsule(1.0f, Vec3(0, 0, 0), Vec3(1, 0, 0));
  const eBoundingBox3 box(Vec3(0, 0, 0), Vec3(1, 1, 1));
  const eBoundingHandler handler(Vec3(0, 0, 0), Vec3(1, 1, 1));
  // The callers pass concrete shapes, but the types come from GetType() on base references, just
  // as in code that does not know the kinds.
  const auto refused = [](const eBoundingVolume& a, const eBoundingVolume& b) {
    return CoreTests::FatalMessage([&] { (void)eBoundingVolume::Intersects(a.GetType(), a, b.GetType(), b); });
  };
  // A box can be tested against spheres and other boxes, but not against a capsule, a lozenge or a
  // handler. Such a pair ends in a fatal error instead of a quiet false.
  EXPECT_EQ(refused(capsule, box), "Unknown combination of bounding area types");
  EXPECT_EQ(refused(box, Lozenge(1.0f, Rect3{})), "Unknown combination of bounding area types");
  EXPECT_EQ(refused(handler, box), "Unknown combination of bounding area types");
}

TEST(BoundingSphereMerge, CoversContainmentConcentricAndDegenerateCases) {
  struct Case {
    const char* what;
    Vec3 c1;
    float r1;
    Vec3 c2;
    float r2;
    Vec3 wantCentre;
    float wantRadius;
  };
  // For spheres that do not contain each other, the new diameter is the centre distance plus both
  // radii: 4 + 1 + 1 = 6, so radius 3 and centre halfway. With centres 0.000005 apart, this sphere
  // keeps its centre and only takes the larger radius. In the last case, distance 1 plus radius 1
  // just reaches 2, which still counts as contained.
  const Case cases[] = {
      {"other inside this: unchanged", {0, 0, 0}, 5, {1, 0, 0}, 1, {0, 0, 0}, 5},
      {"concentric, other larger: larger radius", {1, 2, 3}, 1, {1, 2, 3}, 4, {1, 2, 3}, 4},
      {"concentric, this larger: unchanged", {1, 2, 3}, 4, {1, 2, 3}, 1, {1, 2, 3}, 4},
      {"centres within epsilon count as concentric", {0, 0, 0}, 1, {0.000005f, 0, 0}, 2, {0, 0, 0}, 2},
      {"two unit spheres 4 apart", {0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},
      {"this inside other: copy of other", {1, 0, 0}, 1, {0, 0, 0}, 5, {0, 0, 0}, 5},
      {"zero radii: the segment between", {0, 0, 0}, 0, {0, 6, 0}, 0, {0, 3, 0}, 3},
      {"touching from inside stays", {0, 0, 0}, 2, {1, 0, 0}, 1, {0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    eBoundingSphere3 sphere(c.r1, c.c1);
    // Merge changes the sphere in place and returns that same object, which allows calls to be
    // chained.
    EXPECT_EQ(&sphere.Merge(eBoundingSphere3(c.r2, c.c2)), &sphere);
    EXPECT_TRUE(Near(sphere.centre, c.wantCentre)) << c.what;
    EXPECT_NEAR(sphere.radius, c.wantRadius, kTol) << c.what;
    // Concentric spheres have no direction between their centres; dividing by that zero distance
    // would show up here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(sphere.radius) && std::isfinite(sphere.centre.x)) << c.what;
  }
}

TEST(DerivedBounds, DegenerateShapesGiveFiniteBoundsByTheFormulas) {
  struct Case {
    const char* what;
    Box3 got;
    Box3 want;
  };
  eBoundingBox3 fromPointSphere;
  fromPointSphere.SetFromSphere(eBoundingSphere3(0.0f, Vec3(1, 2, 3)));
  eBoundingBox3 fromPointCapsule;
  fromPointCapsule.SetFromCapsule(eBoundingCapsule3(0.5f, Vec3(1, 1, 1), Vec3(1, 1, 1)));
  eBoundingBox3 fromFlatLozenge;
  eBoundingLozenge3 flat;
  // Only the frame is set. The zero-size result expected below relies on a new lozenge having zero
  // radius, length and width.
  flat.core.frame = Mat34{Mat3::Identity, Vec3(0, 0, 0)};
  fromFlatLozenge.SetFromLozenge(flat);
  eBoundingBox3 fromZeroScale;
  Mat34 zero{};
  // With a zero linear part every corner lands on the translation, so the box collapses to the
  // point (7, 8, 9).
  zero.T = Vec3(7, 8, 9);
  fromZeroScale.SetTransformed(Box3(Vec3(-1, -1, -1), Vec3(1, 1, 1)), zero);

  const Case cases[] = {
      {"sphere of radius 0", fromPointSphere, Box3(Vec3(1, 2, 3), Vec3(1, 2, 3))},
      {"capsule with equal ends", fromPointCapsule, Box3(Vec3(0.5f, 0.5f, 0.5f), Vec3(1.5f, 1.5f, 1.5f))},
      {"lozenge of zero size", fromFlatLozenge, Box3(Vec3(0, 0, 0), Vec3(0, 0, 0))},
      {"box through a zero linear part", fromZeroScale, Box3(Vec3(7, 8, 9), Vec3(7, 8, 9))},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(c.got.min, c.want.min)) << c.what;
    EXPECT_TRUE(Near(c.got.max, c.want.max)) << c.what;
  }

  // Starts with an impossible radius and a distant centre, so any value that SetFromBox failed to
  // overwrite would be noticed.
  eBoundingSphere3 sphere(-1.0f, Vec3(9, 9, 9));
  sphere.SetFromBox(Box3(Vec3(2, 2, 2), Vec3(2, 2, 2)));
  EXPECT_TRUE(Near(sphere.centre, Vec3(2, 2, 2)));
  EXPECT_EQ(sphere.radius, 0.0f);

  // The capsule's stored length is used, not the distance between its ends.
  eBoundingCapsule3 capsule(1.0f, Vec3(0, 0, 0), Vec3(0, 0, 4));
  // The ends are 4 apart, but the stored 10 is used: 10 / 2 + 1 = 6, where the real distance would
  // give 3. The centre still comes from the ends. Code that moves an end must therefore update the
  // length as well.
  capsule.core.length = 10.0f;
  sphere.SetFromCapsule(capsule);
  EXPECT_TRUE(Near(sphere.centre, Vec3(0, 0, 2)));
  EXPECT_FLOAT_EQ(sphere.radius, 6.0f);
}

TEST(DerivedBounds, BoxesAroundCapsuleAndLozengeTakeEveryCorner) {
  eBoundingBox3 box;
  // Neither end is the lower one on all axes, so minimum and maximum must be taken per axis: lows
  // (-1, -2, 0) and highs (3, 4, 2), each then pushed out by the radius 1.
  box.SetFromCapsule(eBoundingCapsule3(1.0f, Vec3(3, -2, 0), Vec3(-1, 4, 2)));
  EXPECT_TRUE(Near(box.min, Vec3(-2, -3, -1)));
  EXPECT_TRUE(Near(box.max, Vec3(4, 5, 3)));

  // A lozenge whose axes point to negative x and y still spans all corners.
  eBoundingLozenge3 lozenge;
  lozenge.radius = 0.5f;
  lozenge.core.length = 4.0f;
  lozenge.core.width = 2.0f;
  // Length 4 runs along -x from 10 to 6 and width 2 along -z from 0 to -2, while y stays flat. The
  // radius then adds 0.5 on every side, which gives the bounds below.
  lozenge.core.frame = Mat34{Mat3{Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)}, Vec3(10, 0, 0)};
  box.SetFromLozenge(lozenge);
  EXPECT_TRUE(Near(box.min, Vec3(5.5f, -0.5f, -2.5f)));
  EXPECT_TRUE(Near(box.max, Vec3(10.5f, 0.5f, 0.5f)));

  box.SetFromSphere(eBoundingSphere3(2.0f, Vec3(1, 1, 1)));
  EXPECT_TRUE(Near(box.min, Vec3(-1, -1, -1)));
  EXPECT_TRUE(Near(box.max, Vec3(3, 3, 3)));

  eBoundingSphere3 sphere;
  sphere.SetFromBox(Box3(Vec3(0, 0, 0), Vec3(2, 4, 4)));
  EXPECT_TRUE(Near(sphere.centre, Vec3(1, 2, 2)));
  // The half extents are 1, 2 and 2, so the radius is sqrt(9) = 3.
  EXPECT_FLOAT_EQ(sphere.radius, 3.0f);
}

TEST(DerivedBounds, SetTransformedSwapsExtentsUnderAQuarterTurnAndMovesUnderATranslation) {
  const Box3 box(Vec3(0, 0, 0), Vec3(4, 2, 1));
  Mat34 turn{};
  Mat3::RotationZ(turn, 3.14159265f / 2.0f);
  turn.T = Vec3(0, 0, 0);
  eBoundingBox3 out;
  out.SetTransformed(box, turn);
  // Comparing extents instead of corners keeps these checks independent of which way the turn
  // goes: 4 by 2 becomes 2 by 4, and z is untouched.
  EXPECT_NEAR(out.max.x - out.min.x, 2.0f, 1e-5f);
  EXPECT_NEAR(out.max.y - out.min.y, 4.0f, 1e-5f);
  EXPECT_NEAR(out.max.z - out.min.z, 1.0f, 1e-5f);

  const Mat34 shift{Mat3::Identity, Vec3(10, -5, 3)};
  eBoundingBox3 moved(box);
  // Source and target are the same object, so the new corners must be worked out from the old ones
  // before those are overwritten.
  moved.SetTransformed(moved, shift);  // in place
  EXPECT_TRUE(Near(moved.min, Vec3(10, -5, 3)));
  EXPECT_TRUE(Near(moved.max, Vec3(14, -3, 4)));
}

TEST(SmallVectorOperations, NegateScaleAndNormaliseWithTheirFallbacks) {
  Vec3 v(0, 0, 0);
  // The return value is the length before scaling. A zero vector has no direction, so it becomes
  // the z axis at the requested length.
  EXPECT_EQ(v.ScaleToLength(2.0f), 0.0f);
  EXPECT_TRUE(Near(v, Vec3(0, 0, 2)));
  Vec3 w(3, 4, 0);
  EXPECT_FLOAT_EQ(w.ScaleToLength(10.0f), 5.0f);
  EXPECT_TRUE(Near(w, Vec3(6, 8, 0)));
  Vec3 n;
  EXPECT_TRUE(Near(Vec3(1, -2, 3).Negated(n), Vec3(-1, 2, -3)));

  Vec2 u(0.001f, 0.001f);
  // A length of about 0.0014 already counts as zero. Unlike the 3D version, the 2D fallback is the
  // plain unit x axis and ignores the requested length of 2.
  EXPECT_EQ(u.ScaleToLength(2.0f), 0.0f);
  EXPECT_EQ(u.x, 1.0f);
  EXPECT_EQ(u.y, 0.0f);
  Vec2 out;
  Vec2(1, -2).Negated(out);
  EXPECT_EQ(out.x, -1.0f);
  EXPECT_EQ(out.y, 2.0f);
  ScaledVec2(out, 3.0f, Vec2(1, 2));
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 6.0f);
  Vec2 acc(1, 1);
  // Half of (2, -1) is added in place: (1 + 1, 1 - 0.5).
  acc.AddScaled(Vec2(2, -1), 0.5f);
  EXPECT_EQ(acc.x, 2.0f);
  EXPECT_EQ(acc.y, 0.5f);
  // The height of 100 is ignored, leaving 3 * 3 + 4 * 4 = 25.
  EXPECT_FLOAT_EQ(Vec3::DistanceSquaredXY(Vec3(1, 1, 100), Vec2(4, 5)), 25.0f);

  Vec3 point;
  // The point is the corner plus each axis times its own distance: (1 + 2, 1, 1 + 3).
  Rect3::PointAt(point, Vec3(1, 1, 1), Vec3(1, 0, 0), 2.0f, Vec3(0, 0, 1), 3.0f);
  EXPECT_TRUE(Near(point, Vec3(3, 1, 4)));
}

}  // namespace
