/*
 * Checks the rotation, scale and quaternion routines by reaching the same result along two routes
 * and comparing them, or by comparing with values worked out by hand. Row vectors are assumed
 * throughout: a vector stands left of its matrix, so in a product the left factor acts first. The
 * RotationScale tests go from angles to a matrix and back, the MatrixUtils tests cover turns,
 * inverses and 4x4 layout, and the Quaternion tests lean on matrices because q and -q describe one
 * rotation. The tests share no state; Product and FromAngles only shorten them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "math/mat3.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "math/math_constants.h"
#include "math/quaternion.h"
#include "math/rotation.h"
#include "math/rotation_scale.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "testsupport/math_near.h"

namespace {

using TestSupport::kTol;

using TestSupport::Near;

// a * b: apply a, then b.
Mat3 Product(const Mat3& a, const Mat3& b) {
  // Each row of a is the image of one axis, so turning the three rows by b gives the rows of the
  // combined matrix.
  Mat3 r;
  RotateVector(r.R0, a.R0, b);
  RotateVector(r.R1, a.R1, b);
  RotateVector(r.R2, a.R2, b);
  return r;
}

Mat3 FromAngles(float a1, float a2, float a3, float scale = 1.0f) {
  Mat3 m;
  return m.SetRotationScale({a1, a2, a3, scale});
}

}  // namespace

TEST(RotationScale, BuildsTurnsAboutZThenYThenZ) {
  // Turning the identity's columns composes the same product from the
  // column operations, independently of the closed form.
  for (const auto& [a1, a2, a3] : {std::tuple{0.3f, 0.5f, 0.4f}, {-2.0f, 1.2f, 3.0f}, {1.0f, -0.7f, -0.2f}}) {
    Mat3 expected = Mat3::Identity;
    // The calls run left to right on the same matrix, so a1 is applied first and a3 last; swapping
    // the two z turns would give another rotation.
    expected.RotateZ(a1).RotateY(a2).RotateZ(a3);
    EXPECT_TRUE(Near(FromAngles(a1, a2, a3), expected)) << a1 << " " << a2 << " " << a3;
  }
  Mat3 doubled = Mat3::Identity;
  // With zero angles and a scale of 2 the entries are exact in float, hence a tolerance of 0.
  EXPECT_TRUE(Near(FromAngles(0, 0, 0, 2), doubled.Scale(2), 0));
}

// Builds a matrix from in and splits it again. want differs from in only where several angle
// triples give the same matrix, so the split has to settle on one of them.
TEST(RotationScale, SplitsBackIntoAnglesAndScale) {
  struct Case {
    RotationScale in;
    RotationScale want;
    bool uniform;
  };
  // The middle angle stays within 0..pi here. Negating it and shifting both z turns by pi gives
  // the same matrix, so the sign could not be recovered from the matrix alone.
  const Case cases[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 2}, true},
      {{0.3f, 0.5f, 0.4f, 1}, {0.3f, 0.5f, 0.4f, 1}, true},
      {{-1.1f, 2.5f, 0.7f, 0.5f}, {-1.1f, 2.5f, 0.7f, 0.5f}, true},
      // Without the turn about y only the sum of the z turns is defined.
      {{0.3f, 0, 0.4f, 1}, {0.7f, 0, 0, 1}, true},
      // ... brought back into -pi..pi.
      {{3.0f, 0, 0.5f, 1}, {3.5f - 2 * MATH_PI, 0, 0, 1}, true},
      {{-3.0f, 0, -0.5f, 1}, {2 * MATH_PI - 3.5f, 0, 0, 1}, true},
  };
  for (const Case& c : cases) {
    Mat3 m;
    m.SetRotationScale(c.in);
    RotationScale got;
    EXPECT_EQ(Mat3::GetRotationScale(m, got), c.uniform);
    EXPECT_NEAR(got.angle1, c.want.angle1, 1e-4f);
    EXPECT_NEAR(got.angle2, c.want.angle2, 1e-4f);
    EXPECT_NEAR(got.angle3, c.want.angle3, 1e-4f);
    EXPECT_NEAR(got.scale, c.want.scale, 1e-5f);
  }
}

TEST(RotationScale, UnevenRowsAreNotAUniformScale) {
  RotationScale got;
  // Row lengths 1, 1 and 2 make the call return false, yet got is still filled in: the reported
  // scale is 1, not 2 or an average.
  EXPECT_FALSE(Mat3::GetRotationScale({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 2)}, got));
  EXPECT_FLOAT_EQ(got.scale, 1);
  // A vanished row counts as the z axis of length 0; a zero matrix is
  // uniform with scale 0.
  EXPECT_FALSE(Mat3::GetRotationScale({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3::Zero}, got));
  EXPECT_TRUE(Mat3::GetRotationScale({Vec3::Zero, Vec3::Zero, Vec3::Zero}, got));
  EXPECT_EQ(got.scale, 0);
}

TEST(RotationScale, AnglesConvertBetweenRadiansAndDegrees) {
  // Both conversions work in place and must leave scale alone. For the third angle, 0.5 * 180 / pi
  // = 28.64789.
  RotationScale r{MATH_PI, -MATH_PI / 2, 0.5f, 3};
  AnglesToDegrees(r);
  EXPECT_NEAR(r.angle1, 180, 1e-4f);
  EXPECT_NEAR(r.angle2, -90, 1e-4f);
  EXPECT_NEAR(r.angle3, 28.64789f, 1e-4f);
  EXPECT_EQ(r.scale, 3);
  AnglesToRadians(r);
  EXPECT_NEAR(r.angle1, MATH_PI, 1e-5f);
  EXPECT_NEAR(r.angle3, 0.5f, 1e-5f);
}

TEST(MatrixUtils, ColumnTurnsFollowTheirAxes) {
  const float a = 0.6f, c = std::cos(a), s = std::sin(a);
  const Mat3 m{Vec3(1, 2, 3), Vec3(-4, 5, 0.5f), Vec3(0, -1, 2)};
  Mat3 z = m;
  Mat3 rz;
  EXPECT_TRUE(Near(z.RotateZ(a), Product(m, Mat3::RotationZ(rz, a))));
  Mat3 x = m;
  x.RotateX(a);
  // A turn about x keeps x and mixes y and z: row (1, 2, 3) at 0.6 rad becomes about (1, -0.043,
  // 3.605).
  EXPECT_TRUE(Near(x.R0, Vec3(1, c * 2 - s * 3, s * 2 + c * 3)));
  Mat3 y = m;
  y.RotateY(a);
  // About y the signs are the other way round: x gains s * z while z loses s * x, so (-4, 5, 0.5)
  // becomes about (-3.019, 5, 2.671).
  EXPECT_TRUE(Near(y.R1, Vec3(c * -4 + s * 0.5f, 5, c * 0.5f - s * -4)));
}

TEST(MatrixUtils, RowTransformAndInversePointUndoTheForwardOnes) {
  Mat34 m;
  // A scale of 1 keeps the rows orthonormal, so the transposed matrix is also the inverse, which
  // the Transform check below relies on.
  m.SetRotationScale({0.4f, 1.1f, -0.3f, 1});
  m.T = Vec3(5, -2, 7);
  const Vec3 p(1.5f, -3, 0.25f);
  Vec3 world;
  TransformPoint(world, p, m);
  Vec3 back;
  EXPECT_TRUE(Near(InverseTransformPoint(back, m, world), p, 1e-4f));
  Vec3 turned;
  RotateVector(turned, p, m);
  // turned is both input and output, so this also requires Transform to read its operand before
  // overwriting it.
  EXPECT_TRUE(Near(Mat3::Transform(turned, m, turned), p, 1e-5f));
  Mat3 scaled = Mat3::Identity;
  EXPECT_TRUE(Near(scaled.Scale(-2).R2, Vec3(0, 0, -2), 0));
}

TEST(MatrixUtils, FourByFourRowsAndIdentities) {
  Mat44 m = Mat44::Identity;
  m.m[12] = 10;  // translation
  m.m[13] = 20;
  m.m[14] = 30;
  m.m[3] = 0.5f;  // w column
  Vec4 point;
  Mat44::TransformPoint(point, Vec3(1, 2, 3), m);
  EXPECT_EQ(point.x, 11);
  EXPECT_EQ(point.y, 22);
  EXPECT_EQ(point.z, 33);
  // A point has an implied w of 1, so w = 1 * 0.5 + 1 = 1.5. The direction below has 0 there,
  // which drops the translation and leaves 0.5.
  EXPECT_EQ(point.w, 1.5f);
  Vec4 direction;
  Mat44::TransformDirection(direction, Vec3(1, 2, 3), m);
  EXPECT_EQ(direction.x, 1);
  EXPECT_EQ(direction.w, 0.5f);
  Vec4 v;
  EXPECT_EQ(Mat44::TransformVec4(v, Vec4::UnitY, m).y, 1);
  Mat44::ClearTranslationAndW(m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], Mat44::Identity.m[i]) << i;

  // Starting from all ones means the assignment has to replace every element for the two checks to
  // pass.
  Mat34 affine{{Vec3::One, Vec3::One, Vec3::One}, Vec3::One};
  affine = Mat34::Identity;
  EXPECT_TRUE(Near(affine, Mat3::Identity, 0));
  EXPECT_TRUE(Near(affine.T, Vec3::Zero, 0));
}

TEST(Quaternion, MatrixRoundTripThroughEveryBranch) {
  Mat3 identity_q;
  EXPECT_TRUE(Near(Quat::FromMatrix(Mat3::Identity), Quat(-1, 0, 0, 0), 0));
  EXPECT_TRUE(Near(Quat::Identity.ToMatrix(identity_q), Mat3::Identity, 0));
  // Small turns take the trace branch; half turns about x, y and z each take
  // the branch of their largest diagonal element.
  const Vec3 axes[] = {Vec3(0.3f, -0.5f, 0.8f), Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ, Vec3(1, 1, 0)};
  for (const Vec3& axis : axes) {
    // The trace is 1 + 2 cos(angle): about 2.84 and 0.17 for the first two angles, -1.00 and -0.88
    // for the others. The axis (1, 1, 0) also makes the two largest diagonal elements tie.
    for (float angle : {0.4f, 2.0f, 3.1f, -2.8f}) {
      Vec3 unit;
      unit.SetLength(axis, 1);
      Mat3 m;
      MakeAxisAngleRotation(m, unit, angle);
      const Quat q = Quat::FromMatrix(m);
      Mat3 back;
      EXPECT_TRUE(Near(q.ToMatrix(back), m, 1e-4f)) << angle;
      EXPECT_NEAR(Quat::Dot(q, q), 1, 1e-4f);
    }
  }
}

TEST(Quaternion, AxisAngleAndProductsMatchTheMatrices) {
  Mat3 rz, got;
  EXPECT_TRUE(Near(Quat::FromAxisAngle(0.7f, Vec3::UnitZ, false).ToMatrix(got), Mat3::RotationZ(rz, 0.7f)));
  // A vanished axis normalises to z; an unnormalised one is used as given.
  EXPECT_TRUE(Near(Quat::FromAxisAngle(0.7f, Vec3::Zero, true), Quat::FromAxisAngle(0.7f, Vec3::UnitZ, false)));
  // The vector part is the axis times sin(angle / 2), so a half turn about an axis of length 2
  // gives y = 2 * 1.
  const Quat twice = Quat::FromAxisAngle(MATH_PI, Vec3(0, 2, 0), false);
  EXPECT_NEAR(twice.y, 2, 1e-6f);

  const Quat a = Quat::FromAxisAngle(0.8f, Vec3(1, 2, 3), true);
  const Quat b = Quat::FromAxisAngle(-1.3f, Vec3(-2, 0.5f, 1), true);
  Mat3 ma, mb, mab;
  a.ToMatrix(ma);
  b.ToMatrix(mb);
  // With row vectors the product a b turns by b first, then by a.
  EXPECT_TRUE(Near(Quat::Multiply(a, b).ToMatrix(mab), Product(mb, ma), 1e-5f));
  EXPECT_TRUE(Near(Quat::Multiply(Quat::Identity, a), a, 0));
}

TEST(Quaternion, InterpolationTakesTheShortArcWithHalfAngleWeights) {
  const Quat q = Quat::FromAxisAngle(1.0f, Vec3(0, 0.6f, 0.8f), false);
  const Quat minus(-q.w, -q.x, -q.y, -q.z);
  // q and minus are the same rotation with a dot product of -1, so nothing should move between
  // them for any t.
  for (float t : {0.0f, 0.3f, 1.0f}) EXPECT_TRUE(Near(Quat::Interpolate(q, minus, t), minus)) << t;

  // 90 degrees apart: a . b = cos 45 degrees, so h = pi / 8.
  const Quat a = Quat::Identity;
  const Quat b = Quat::FromAxisAngle(MATH_PI / 2, Vec3::UnitZ, false);
  // At t = 0.5 both weights are equal, so the result is the exact half turn between a and b.
  EXPECT_TRUE(Near(Quat::Interpolate(a, b, 0.5f), Quat::FromAxisAngle(MATH_PI / 4, Vec3::UnitZ, false)));
  // For t = 0.25 the weights are about 0.759 and 0.256. Since they use half the angle between a
  // and b, the blend is not of unit length (about 0.957) and has to be normalised; it turns by
  // about 21.8 degrees, not 22.5.
  const float h = MATH_PI / 8, wa = std::sin(0.75f * h) / std::sin(h), wb = std::sin(0.25f * h) / std::sin(h);
  Quat blend(wa * a.w + wb * b.w, 0, 0, wa * a.z + wb * b.z);
  const float length = std::sqrt(Quat::Dot(blend, blend));
  blend = Quat(blend.w / length, 0, 0, blend.z / length);
  EXPECT_TRUE(Near(Quat::Interpolate(a, b, 0.25f), blend));
  EXPECT_TRUE(Near(Quat::Interpolate(a, b, 0), a));
  EXPECT_TRUE(Near(Quat::Interpolate(a, b, 1), b));

  // Close quaternions blend linearly before normalising.
  const Quat c = Quat::FromAxisAngle(0.2f, Vec3::UnitX, false);
  // The dot product here is cos 0.1, about 0.995. a is the identity, so its share is 0.5 in w and
  // nothing elsewhere.
  Quat linear(0.5f * (1 + c.w), 0.5f * c.x, 0, 0);
  const float l = std::sqrt(Quat::Dot(linear, linear));
  EXPECT_TRUE(Near(Quat::Interpolate(a, c, 0.5f), Quat(linear.w / l, linear.x / l, 0, 0)));
}
