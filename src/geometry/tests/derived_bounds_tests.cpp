/*
 * Checks conversions between boxes, spheres, capsules and lozenges, the merging of spheres and a
 * few vector helpers against results worked out by hand. The geometry functions write their
 * answers through reference parameters, so a test declares the output, makes the call and then
 * inspects it. Larger groups of cases sit in tables whose rows carry a label that is printed when
 * a check fails. Many cases are degenerate on purpose, such as zero radii, equal ends or zero
 * vectors, because those are where a division by a length would go wrong.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/derived_bounds.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/math_constants.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::MakeSegment;
using GeometryTest::Near;

constexpr float kTol = 1e-5f;

TEST(MergeSpheres, CoversContainmentConcentricAndDegenerateCases) {
  struct Case {
    const char* what;
    Vec3 c1;
    float r1;
    Vec3 c2;
    float r2;
    Vec3 wantCentre;
    float wantRadius;
  };
  // Where neither sphere holds the other, the result spans both far sides: for unit spheres 4
  // apart that is 1 + 4 + 1 = 6 across, so the radius is 3 and the centre lies at 2.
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
    // The merged sphere replaces the first one in place, so each row works on copies and the table
    // stays const.
    Vec3 centre = c.c1;
    float radius = c.r1;
    Geometry::MergeSpheres(centre, radius, c.c2, c.r2);
    EXPECT_TRUE(Near(centre, c.wantCentre)) << c.what;
    EXPECT_NEAR(radius, c.wantRadius, kTol) << c.what;
    // Dividing by a zero distance between centres would show up here as NaN or infinity.
    EXPECT_TRUE(std::isfinite(radius) && std::isfinite(centre.x)) << c.what;
  }
}

TEST(DerivedBounds, DegenerateShapesGiveFiniteBoundsByTheFormulas) {
  struct Case {
    const char* what;
    Box3 got;
    Box3 want;
  };
  Box3 fromPointSphere;
  Geometry::BoxFromSphere(fromPointSphere, Vec3(1, 2, 3), 0.0f);
  Box3 fromPointCapsule;
  Geometry::BoxFromCapsule(fromPointCapsule, 0.5f, MakeSegment(Vec3(1, 1, 1), Vec3(1, 1, 1)));
  Box3 fromFlatLozenge;
  // Length and width are left alone, so the zero-size row relies on a new Rect3 having both at
  // zero.
  Rect3 rect;
  rect.frame = Mat34{Mat3::Identity, Vec3(0, 0, 0)};
  Geometry::BoxFromLozenge(fromFlatLozenge, 0.0f, rect);
  Box3 fromZeroScale;
  // With a zero linear part every corner lands on the translation, so the box shrinks to that one
  // point.
  Mat34 zero{};
  zero.T = Vec3(7, 8, 9);
  Geometry::TransformedBox(fromZeroScale, Box3(Vec3(-1, -1, -1), Vec3(1, 1, 1)), zero);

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

  // The starting values differ from the expected ones, so a call that left an output unwritten
  // would fail.
  Vec3 centre(9, 9, 9);
  float radius = -1.0f;
  Geometry::SphereFromBox(centre, radius, Box3(Vec3(2, 2, 2), Vec3(2, 2, 2)));
  EXPECT_TRUE(Near(centre, Vec3(2, 2, 2)));
  EXPECT_EQ(radius, 0.0f);

  // The capsule's stored length is used, not the distance between its ends.
  Segment3 core = MakeSegment(Vec3(0, 0, 0), Vec3(0, 0, 4));
  // The radius becomes 10 / 2 + 1 = 6, where the real gap of 4 would give 3. The centre is still
  // the midpoint of the two ends.
  core.length = 10.0f;
  Geometry::SphereFromCapsule(centre, radius, 1.0f, core);
  EXPECT_TRUE(Near(centre, Vec3(0, 0, 2)));
  EXPECT_FLOAT_EQ(radius, 6.0f);
}

TEST(DerivedBounds, BoxesAroundCapsuleAndLozengeTakeEveryCorner) {
  Box3 box;
  // Neither end is the lower one on every axis, so minimum and maximum are taken per axis before
  // growing by the radius: x runs from -1 - 1 = -2 to 3 + 1 = 4.
  Geometry::BoxFromCapsule(box, 1.0f, MakeSegment(Vec3(3, -2, 0), Vec3(-1, 4, 2)));
  EXPECT_TRUE(Near(box.min, Vec3(-2, -3, -1)));
  EXPECT_TRUE(Near(box.max, Vec3(4, 5, 3)));

  // A lozenge whose axes point to negative x and y still spans all corners.
  Rect3 rect;
  rect.length = 4.0f;
  rect.width = 2.0f;
  // From the corner (10, 0, 0) the sides reach x = 6 and z = -2. Growing by 0.5 then gives x from
  // 5.5 to 10.5 and z from -2.5 to 0.5.
  rect.frame = Mat34{Mat3{Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)}, Vec3(10, 0, 0)};
  Geometry::BoxFromLozenge(box, 0.5f, rect);
  EXPECT_TRUE(Near(box.min, Vec3(5.5f, -0.5f, -2.5f)));
  EXPECT_TRUE(Near(box.max, Vec3(10.5f, 0.5f, 0.5f)));

  Geometry::BoxFromSphere(box, Vec3(1, 1, 1), 2.0f);
  EXPECT_TRUE(Near(box.min, Vec3(-1, -1, -1)));
  EXPECT_TRUE(Near(box.max, Vec3(3, 3, 3)));

  Vec3 centre;
  float radius = 0.0f;
  // The diagonal is sqrt(4 + 16 + 16) = 6, and the radius is half of it.
  Geometry::SphereFromBox(centre, radius, Box3(Vec3(0, 0, 0), Vec3(2, 4, 4)));
  EXPECT_TRUE(Near(centre, Vec3(1, 2, 2)));
  EXPECT_FLOAT_EQ(radius, 3.0f);
}

TEST(DerivedBounds, TransformedBoxSwapsExtentsUnderAQuarterTurnAndMovesUnderATranslation) {
  const Box3 box(Vec3(0, 0, 0), Vec3(4, 2, 1));
  Mat34 turn{};
  Mat3::RotationZ(turn, 3.14159265f / 2.0f);
  turn.T = Vec3(0, 0, 0);
  Box3 out;
  Geometry::TransformedBox(out, box, turn);
  // Only the sizes are compared, so the check holds whichever way the rotation turns.
  EXPECT_NEAR(out.max.x - out.min.x, 2.0f, 1e-5f);
  EXPECT_NEAR(out.max.y - out.min.y, 4.0f, 1e-5f);
  EXPECT_NEAR(out.max.z - out.min.z, 1.0f, 1e-5f);

  const Mat34 shift{Mat3::Identity, Vec3(10, -5, 3)};
  // Source and target are the same box, so the function must not overwrite a value it still has to
  // read.
  Box3 moved = box;
  Geometry::TransformedBox(moved, moved, shift);  // in place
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

  // This length of about 0.0014 already counts as zero. The fallback here is the plain unit x
  // axis, without the requested length of 2.
  Vec2 u(0.001f, 0.001f);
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
  acc.AddScaled(Vec2(2, -1), 0.5f);
  EXPECT_EQ(acc.x, 2.0f);
  EXPECT_EQ(acc.y, 0.5f);
  // The z of 100 plays no part: 3 * 3 + 4 * 4 = 25.
  EXPECT_FLOAT_EQ(Vec3::DistanceSquaredXY(Vec3(1, 1, 100), Vec2(4, 5)), 25.0f);

  Vec3 point;
  // The point is the base plus each axis times its own parameter: (1, 1, 1) + 2x + 3z.
  Rect3::PointAt(point, Vec3(1, 1, 1), Vec3(1, 0, 0), 2.0f, Vec3(0, 0, 1), 3.0f);
  EXPECT_TRUE(Near(point, Vec3(3, 1, 4)));
}

}  // namespace
