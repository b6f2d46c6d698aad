/*
 * Checks the vector, box, matrix and rotation helpers, partly through tables of hand-worked
 * results and partly against a plainer reference computation or a property such as a matrix times
 * its inverse. Points are row vectors that multiply a matrix from the left: a matrix's first three
 * rows are the images of the axes, its last row is the translation, and the first factor of a
 * product acts first. Many destinations start with a marker value, so that a missed write, or a
 * write after a refusal, shows up. Several calls pass the destination as an input too, which pins
 * down that the helpers may work in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "math/box2.h"
#include "math/box3.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "math/math_constants.h"
#include "math/min_max.h"
#include "math/rotation.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "testsupport/math_near.h"

namespace {

using TestSupport::Near;

using TestSupport::kTol;

// Rows of unit length, mutually perpendicular, right-handed (R0 x R1 = R2).
::testing::AssertionResult IsRotation(const Mat3& m) {
  Vec3 c;
  c.SetCross(m.R0, m.R1);
  if (std::fabs(m.R0.Length() - 1) > kTol || std::fabs(m.R1.Length() - 1) > kTol || std::fabs(m.R2.Length() - 1) > kTol)
    return ::testing::AssertionFailure() << "a row is not of unit length";
  // R1 against R2 needs no test here: the last comparison, of R0 x R1 with R2, already forces R2
  // to be perpendicular to both. That comparison also rejects a mirrored frame, whose R2 would
  // have the opposite sign.
  if (std::fabs(DotProduct(m.R0, m.R1)) > kTol || std::fabs(DotProduct(m.R0, m.R2)) > kTol)
    return ::testing::AssertionFailure() << "rows are not perpendicular";
  return Near(c, m.R2) << " (R0 x R1 against R2)";
}

Mat34 Affine(const Mat3& r, const Vec3& t) {
  Mat34 m;
  // Assigning through the Mat3 base replaces the three rows and leaves T alone, so T has to be set
  // separately.
  static_cast<Mat3&>(m) = r;
  m.T = t;
  return m;
}

// Gives all twelve floats one value, as a marker for destinations that a failed inversion must
// leave untouched.
Mat34 Filled(float value) {
  return Affine({Vec3(value, value, value), Vec3(value, value, value), Vec3(value, value, value)},
                Vec3(value, value, value));
}

}  // namespace

TEST(MathConstants, EpsilonSquareIsTheSinglePrecisionProduct) {
  // The volatile read keeps the product a run-time float multiplication. The comparison below is
  // exact, so a squared constant rounded differently in its last bit would fail.
  const volatile float e = GEOM_EPSILON;
  EXPECT_EQ(GEOM_EPSILON, 0.00001f);
  EXPECT_EQ(GEOM_EPSILON_SQ, e * e);
  EXPECT_TRUE(Near(Vec3::NegUnitY, Vec3(0, -1, 0), 0));
  EXPECT_TRUE(Near(Mat3::Identity, {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ}, 0));
}

// The squared length is compared with the squared epsilon here, unlike in Vec2, and the fallback
// vector takes the asked length. Otherwise the factor is len / old length: (3, 0, 4) has length 5,
// so -10 gives the factor -2 and the result (-6, 0, -8). The returned old length is 0 whenever the
// fallback is used.
TEST(MathVec3, SetLengthScalesOrFallsBackToUpScaledToTheLength) {
  struct Case {
    Vec3 v;
    float len;
    Vec3 want;
    float old;
  };
  const Case cases[] = {
      {{0, 0, 0}, 5, {0, 0, 5}, 0},      // zero vector: UnitZ at the asked length
      {{3, 4, 0}, 10, {6, 8, 0}, 5},     // ordinary scaling returns the old length
      {{1e-6f, 0, 0}, 2, {0, 0, 2}, 0},  // |v|^2 = 1e-12 is not above the squared epsilon
      {{0, 0, -2}, 1, {0, 0, -1}, 2},    // direction kept, even straight down
      {{3, 0, 4}, -10, {-6, 0, -8}, 5},  // a negative length flips the vector
      {{0, 0, 0}, 0, {0, 0, 0}, 0},      // zero length of a zero vector stays finite
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "v = (" << c.v.x << ", " << c.v.y << ", " << c.v.z << "), len " << c.len);
    Vec3 self = c.v;
    EXPECT_FLOAT_EQ(self.SetLength(self, c.len), c.old);  // in place
    EXPECT_TRUE(Near(self, c.want));
    // Starts away from every expected result, so a component left unwritten would be noticed.
    Vec3 out(9, 9, 9);
    ScaleToLength(out, c.v, c.len);
    EXPECT_TRUE(Near(out, c.want));
  }
}

TEST(MathVec3, ClampLengthShortensOnlyVectorsLongerThanTheLimit) {
  struct Case {
    Vec3 v;
    float max;
    Vec3 want;
  };
  const Case cases[] = {
      {{3, 4, 0}, 10, {3, 4, 0}},   // shorter: untouched
      {{3, 4, 0}, 5, {3, 4, 0}},    // exactly at the limit: untouched
      {{0, 6, -8}, 5, {0, 3, -4}},  // longer: scaled down, direction kept
      {{0, 0, 0}, 0, {0, 0, 0}},    // a zero vector never exceeds a zero limit
  };
  for (const Case& c : cases) {
    Vec3 v = c.v;
    // The comparison uses the returned value. In the third case the length is 10 against a limit
    // of 5, so the factor is 0.5.
    EXPECT_TRUE(Near(v.ClampLength(c.max), c.want)) << "max " << c.max;
  }
}

TEST(MathVec2, SetLengthFallsBackToUnitXUnscaledBelowThePlainEpsilon) {
  struct Case {
    Vec2 v;
    float len;
    Vec2 want;
    float old;
  };
  const Case cases[] = {
      {{0.001f, 0.001f}, 2, {1, 0}, 0},  // 0.000002 is not above 0.00001
      {{3, 4}, 1, {0.6f, 0.8f}, 5},
      {{0, 0}, 7, {1, 0}, 0},            // the fallback ignores the length
      {{0, -0.01f}, 3, {0, -3}, 0.01f},  // 0.0001 is above the plain epsilon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "v = (" << c.v.x << ", " << c.v.y << "), len " << c.len);
    Vec2 r(5, 5);
    EXPECT_FLOAT_EQ(r.SetLength(c.v, c.len), c.old);
    EXPECT_NEAR(r.x, c.want.x, kTol);
    EXPECT_NEAR(r.y, c.want.y, kTol);
  }
}

TEST(MathVec3, ArithmeticWritesTheNamedTargetAndChains) {
  const Vec3 a(1, 2, 3), b(4, -5, 6);
  Vec3 out;
  // Comparing addresses shows that the call returns the target itself and not a copy, which
  // chained calls depend on.
  EXPECT_EQ(&a.Plus(out, b), &out);
  EXPECT_TRUE(Near(out, {5, -3, 9}, 0));
  EXPECT_TRUE(Near(a.Minus(out, b), {-3, 7, -3}, 0));
  Vec3 c = a;
  // Add changes c to (5, -3, 9) before Scale doubles it, so the calls act from left to right on
  // the same object.
  EXPECT_TRUE(Near(c.Add(b).Scale(2), {10, -6, 18}, 0));
  EXPECT_TRUE(Near(c.SetAddScaled(a, b, 0.5f), {3, -0.5f, 6}, 0));
  EXPECT_TRUE(Near(ScaleVec3(out, b, -1), {-4, 5, -6}, 0));
  EXPECT_TRUE(Near(c.SetCross(Vec3::UnitX, Vec3::UnitY), Vec3::UnitZ, 0));
  c = a;
  // The expected result is (27, 6, -13). If x were stored before y is computed, y would become 3 *
  // 4 - 27 * 6 = -150, so the factors must be read before the target is written.
  EXPECT_TRUE(Near(c.SetCross(c, b), {2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4}, 0));  // aliasing a factor
  EXPECT_FLOAT_EQ(DotProduct(a, b), 4 - 10 + 18);
  EXPECT_FLOAT_EQ(Vec3::DistanceSquared(a, b), 9 + 49 + 9);
  EXPECT_FLOAT_EQ(Vec3(2, 3, 6).Length(), 7);
  EXPECT_TRUE(Near(Vec3(2, 4, 8).DivideTo(out, 4), {0.5f, 1, 2}));
}

// The reciprocal of 1e-40 is about 1e40, beyond the float range, so multiplying by it would give
// infinities. Such a divisor has to be treated like zero, and the result must be exactly zero.
TEST(MathVec3, DividingByZeroOrADenormalGivesTheZeroVector) {
  for (float s : {0.0f, -0.0f, 1e-40f}) {
    Vec3 out(7, 7, 7);
    Vec3(1, -2, 3).DivideTo(out, s);
    EXPECT_TRUE(Near(out, Vec3::Zero, 0)) << "divisor " << s;
  }
}

TEST(MathBox, AssignCopiesBothCornersInFieldOrder) {
  Box3 b;
  const Box3 src(Vec3(-1, -2, -3), Vec3(4, 5, 6));
  EXPECT_EQ(&b.Assign(src), &b);
  float raw[6];
  // Reading the object as raw floats fixes its memory layout: min x, y, z and then max x, y, z,
  // with no padding between them. Reordering the fields would fail here even if every accessor
  // still worked.
  std::memcpy(raw, &b, sizeof raw);
  EXPECT_EQ(std::vector<float>(raw, raw + 6), (std::vector<float>{-1, -2, -3, 4, 5, 6}));
  const Box2 r(Vec2(1, 2), Vec2(3, 4));
  float raw2[4];
  std::memcpy(raw2, &r, sizeof raw2);
  EXPECT_EQ(std::vector<float>(raw2, raw2 + 4), (std::vector<float>{1, 2, 3, 4}));
}

// A value below min moves min and leaves max unexamined. With the range 5 to 1, the value 3 is
// both below min and above max, yet the result is 3 to 1. Seeding an inverted range and adding a
// single value therefore does not set both bounds.
TEST(MathMinMax, ExpandMinMaxMovesAtMostOneBound) {
  struct Case {
    float value, min, max, want_min, want_max;
  };
  const Case cases[] = {
      {3, 5, 1, 3, 1},     // inverted range: only min moves
      {0, 1, 2, 0, 2},     // below
      {9, 1, 2, 1, 9},     // above
      {1.5f, 1, 2, 1, 2},  // inside
  };
  for (const Case& c : cases) {
    float lo = c.min, hi = c.max;
    ExpandMinMax(c.value, lo, hi);
    EXPECT_EQ(lo, c.want_min) << "value " << c.value;
    EXPECT_EQ(hi, c.want_max) << "value " << c.value;
  }
}

TEST(MathMat34, InversionRefusesNearSingularMatricesAndLeavesTheDestination) {
  struct Case {
    const char* name;
    Mat34 src;
    bool ok;
    Mat34 want;
  };
  // Its determinant is 0.01 cubed, 1e-6, which must count as singular although the matrix is a
  // plain uniform scale.
  const Mat3 diag001{Vec3(0.01f, 0, 0), Vec3(0, 0.01f, 0), Vec3(0, 0, 0.01f)};
  const Mat3 diag2{Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(0, 0, 2)};
  const Mat3 half{Vec3(0.5f, 0, 0), Vec3(0, 0.5f, 0), Vec3(0, 0, 0.5f)};
  // In the last row the inverse translation is the negated translation put through the inverse
  // linear part: -(2, 4, 6) * 0.5 = (-1, -2, -3).
  const Case cases[] = {
      {"zero linear part", Affine({}, Vec3(1, 2, 3)), false, {}},
      {"determinant 1e-6", Affine(diag001, Vec3()), false, {}},
      {"uniform scale 2", Affine(diag2, Vec3(2, 4, 6)), true, Affine(half, Vec3(-1, -2, -3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat34 dst = Filled(42);
    EXPECT_EQ(InvertMat34(dst, c.src), c.ok);
    const Mat34 want = c.ok ? c.want : Filled(42);
    EXPECT_TRUE(Near(dst, want));
    EXPECT_TRUE(Near(dst.T, want.T));
    // Only the Mat3 part of the filled matrix is copied here, and InvertMat3 likewise reads just
    // the linear part of the source. It must refuse the same cases as InvertMat34.
    Mat3 dst3 = Filled(42);
    EXPECT_EQ(InvertMat3(dst3, c.src), c.ok);
    EXPECT_TRUE(Near(dst3, want));
  }
}

TEST(MathMat34, InverseOfASkewedScaledTransformMapsPointsBack) {
  // The off-diagonal entries differ from their mirror images, so an inverse with rows and columns
  // swapped would not map the points back.
  const Mat34 m = Affine({Vec3(2, 0.5f, 0), Vec3(-0.3f, 1.5f, 0.2f), Vec3(0.1f, 0, 3)}, Vec3(10, -20, 5));
  Mat34 inv;
  ASSERT_TRUE(InvertMat34(inv, m));
  for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 2, 3), Vec3(-40, 7, 0.5f)}) {
    Vec3 q, back;
    TransformPoint(q, p, m);
    TransformPoint(back, q, inv);
    // The tolerance is wider than the default because the intermediate coordinates reach the tens,
    // and their rounding error grows with them.
    EXPECT_TRUE(Near(back, p, 1e-4f));
  }
  Mat34 both;
  MultiplyMat34(both, m, inv);
  // Mat3::Identity covers the linear part, so the translation gets its own check below.
  EXPECT_TRUE(Near(both, Mat3::Identity, 1e-5f));
  EXPECT_TRUE(Near(both.T, Vec3::Zero, 1e-4f));
}

TEST(MathMat34, ProductAppliesTheFirstArgumentFirst) {
  const Mat34 a = Affine(Mat3::Identity, Vec3(1, 0, 0));
  Mat34 b;
  Mat3::RotationZ(b, MATH_PI / 2);
  // RotationZ fills in the linear part, so the translation is set by hand.
  b.T = Vec3(0, 0, 7);
  Mat34 dst;
  EXPECT_EQ(&MultiplyMat34(dst, a, b), &dst);
  // For the origin, a gives (1, 0, 0), the quarter turn gives (0, 1, 0) and the lift gives (0, 1,
  // 7). With the factors swapped the result would be (1, 0, 7).
  for (const Vec3& p : {Vec3::Zero, Vec3(3, -1, 2)}) {
    Vec3 direct, step, twice;
    TransformPoint(direct, p, dst);
    TransformPoint(twice, TransformPoint(step, p, a), b);
    EXPECT_TRUE(Near(direct, twice));
  }
  Vec3 o;
  EXPECT_TRUE(Near(TransformPoint(o, Vec3::Zero, dst), {0, 1, 7}));   // (1,0,0) turned +90 about z, lifted
  EXPECT_TRUE(Near(RotateVector(o, Vec3::UnitX, dst), Vec3::UnitY));  // directions ignore T
}

// The product row by row, as RotateVector and TransformPoint give it.
Mat34 PlainProduct(const Mat34& a, const Mat34& b) {
  Mat34 r;
  RotateVector(r.R0, a.R0, b);
  RotateVector(r.R1, a.R1, b);
  RotateVector(r.R2, a.R2, b);
  // The first three rows go through as directions, but the translation row goes through as a
  // point, so that b.T is added to it and to no other row.
  TransformPoint(r.T, a.T, b);
  return r;
}

// Every float the same to the bit; a NaN matches any NaN (which of two NaN
// operands an addition passes on is the compiler's choice of operand order).
bool SameBits(const Mat34& a, const Mat34& b) {
  // Walks from R0.x across all twelve floats, which relies on R0, R1, R2 and T lying next to each
  // other without padding.
  const float* x = &a.R0.x;
  const float* y = &b.R0.x;
  for (int i = 0; i < 12; ++i) {
    if (std::isnan(x[i]) && std::isnan(y[i])) continue;
    // Comparing bytes tells -0.0 from 0.0, which the == operator would treat as equal.
    if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) return false;
  }
  return true;
}

TEST(MathMat34, ProductEqualsTheRowByRowProductToTheBit) {
  // Awkward values among ordinary ones: signed zeros (whose sums keep or
  // lose the sign), tiny and huge magnitudes, infinities and NaN.
  const float odd[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN, 1.0f, -1.0f};
  // The fixed seed repeats the same sequence with a given standard library, so the round number in
  // a failure message can be reproduced.
  std::mt19937 random(20261216);
  std::uniform_real_distribution<float> ordinary(-50.0f, 50.0f);
  // Both ends are included: with 11 odd values the draw runs from 0 to 33, and 11 of those 34
  // results pick an odd value. About a third of the entries are awkward, which leaves enough
  // ordinary ones to mix with them.
  std::uniform_int_distribution<int> pick(0, 3 * static_cast<int>(std::size(odd)));
  auto fill = [&](Mat34& m) {
    float* f = &m.R0.x;
    for (int i = 0; i < 12; ++i) {
      const int k = pick(random);
      f[i] = k < static_cast<int>(std::size(odd)) ? odd[k] : ordinary(random);
    }
  };
  for (int round = 0; round < 20000; ++round) {
    Mat34 a, b;
    fill(a);
    fill(b);
    const Mat34 want = PlainProduct(a, b);
    Mat34 dst;
    MultiplyMat34(dst, a, b);
    // Into either input, and a square.
    Mat34 intoA = a, intoB = b, square = a;
    // Each result row depends on the whole of b, so writing into b, or squaring in place, spoils
    // later rows unless the inputs are loaded first. Writing into a endangers just the row being
    // computed.
    MultiplyMat34(intoA, intoA, b);
    MultiplyMat34(intoB, a, intoB);
    MultiplyMat34(square, square, square);
    const Mat34 wantSquare = PlainProduct(a, a);
    ASSERT_TRUE(SameBits(dst, want)) << "round " << round;
    ASSERT_TRUE(SameBits(intoA, want)) << "round " << round;
    ASSERT_TRUE(SameBits(intoB, want)) << "round " << round;
    ASSERT_TRUE(SameBits(square, wantSquare)) << "round " << round;
  }
}

TEST(MathMat44, ProjectionDividesByWAndNeverByZero) {
  // The test relies on a new Mat44 being all zeros: with element 15 at 0, w is exactly z.
  Mat44 m;
  m.m[0] = m.m[5] = m.m[10] = 1;
  m.m[11] = 1;  // w = z
  struct Case {
    Vec3 p;
    Vec3 want;
  };
  // A w closer to zero than 0.00001 is replaced by that amount with its sign kept, and an exact 0
  // counts as negative. For z = 1e-6 this gives x = 1 / 0.00001 = 1e5 and z = 1e-6 / 0.00001 =
  // 0.1.
  const Case cases[] = {
      {{2, 4, 2}, {1, 2, 1}},
      {{1, 2, 0}, {-1e5f, -2e5f, 0}},      // w exactly 0 divides by -0.00001
      {{1, 0, 1e-6f}, {1e5f, 0, 0.1f}},    // tiny positive w becomes +0.00001
      {{1, 0, -1e-6f}, {-1e5f, 0, 0.1f}},  // tiny negative w becomes -0.00001
  };
  for (const Case& c : cases) {
    Vec3 out;
    ProjectPoint(out, c.p, m);
    // The tolerance grows with the expected x: at 1e5 it is about 1, since a fixed small one would
    // be finer than float rounding there.
    EXPECT_TRUE(Near(out, c.want, std::fabs(c.want.x) * 1e-5f + 1e-5f)) << "z = " << c.p.z;
    Vec3 in_place = c.p;
    EXPECT_TRUE(Near(in_place.TransformProjective(m), out, 0));
  }
  m.m[12] = 5;  // translation row
  Vec3 out;
  // The translation is added before the divide: x = (2 + 5) / 2 = 3.5.
  EXPECT_TRUE(Near(ProjectPoint(out, Vec3(2, 4, 2), m), {3.5f, 2, 1}));
}

TEST(MathMat44, InversionPivotsAndRefusesSingularMatrices) {
  // Zero on the leading diagonal: needs the row exchange.
  Mat44 m;
  // Together with the 0.5 set below, the determinant is 55, so the matrix is far from singular and
  // just the order of its rows makes it awkward.
  const float values[16] = {0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 3, 5, 7, 1};
  std::memcpy(m.m, values, sizeof values);
  m.m[10] = 0.5f;
  Mat44 inv;
  ASSERT_TRUE(Mat44::Invert(inv, m));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m.m[r * 4 + k] * inv.m[k * 4 + c];
      EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    }
  }
  Mat44 singular = m;
  // The sums of these small integers are exact in float, so rounding cannot hide the dependence
  // between the rows.
  for (int c = 0; c < 4; ++c) singular.m[12 + c] = singular.m[c] + singular.m[4 + c];  // dependent rows
  Mat44 dst;
  for (float& f : dst.m) f = 42;
  EXPECT_FALSE(Mat44::Invert(dst, singular));
  for (float f : dst.m) EXPECT_EQ(f, 42);
}

TEST(MathMat44, TheFitStepsActAsMultiplicationsFromTheRight) {
  Mat44 m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  // RotateZ: m times a turn about z.
  Mat44 turn = Mat44::Identity;
  // Under row vectors the sine in the first row is positive: x turns towards +y. Swapping the two
  // signs would describe the opposite turn.
  turn.m[0] = std::cos(0.3f);
  turn.m[1] = std::sin(0.3f);
  turn.m[4] = -std::sin(0.3f);
  turn.m[5] = std::cos(0.3f);
  Mat44 expected;
  Mat44::Multiply(expected, m, turn);
  Mat44 rotated = m;
  Mat44::RotateZ(rotated, 0.3f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(rotated.m[i], expected.m[i], 1e-4f) << i;
  // ScaleXY: m times the scaling (s.x, s.y, 1); Scaling is that diagonal.
  Mat44 scale;
  Mat44::Scaling(scale, Vec3(2, -3, 1));
  Mat44::Multiply(expected, m, scale);
  Mat44 scaled = m;
  Mat44::ScaleXY(scaled, Vec2(2, -3));
  // Exact equality is fair because the products are small integers: row 0 goes from (1, 2, 3, 4)
  // to (2, -6, 3, 4).
  for (int i = 0; i < 16; ++i) EXPECT_EQ(scaled.m[i], expected.m[i]) << i;
  // MultiplyMat3 keeps every row's fourth element, the translation row's
  // included, and may overwrite its input.
  Mat3 r;
  Mat3::RotationZ(r, MATH_PI / 2);
  Mat44 turned = m;
  Mat44::MultiplyMat3(turned, turned, r);
  // A quarter turn maps (x, y) to (-y, x), so row 0 changes from (1, 2, 3, 4) to (-2, 1, 3, 4).
  // The input was overwritten, so the expected values come from m.
  for (int row = 0; row < 4; ++row) {
    EXPECT_NEAR(turned.m[row * 4], -m.m[row * 4 + 1], 1e-5f);
    EXPECT_NEAR(turned.m[row * 4 + 1], m.m[row * 4], 1e-5f);
    EXPECT_EQ(turned.m[row * 4 + 2], m.m[row * 4 + 2]);
    EXPECT_EQ(turned.m[row * 4 + 3], m.m[row * 4 + 3]);
  }
  Vec4 v(1, 2, 3, 7);
  Mat44::TransformByMat3(v, v, r);
  EXPECT_NEAR(v.x, -2, 1e-5f);
  EXPECT_NEAR(v.y, 1, 1e-5f);
  EXPECT_EQ(v.z, 3);
  EXPECT_EQ(v.w, 7);
}

TEST(MathMat44, AnAffineTransformAsAProductAppliesTheFirstFactorFirstAndMayOverwriteAFactor) {
  Mat34 turn;
  Mat3::RotationZ(turn, MATH_PI / 2);
  turn.T = Vec3(0, 0, 0);
  Mat34 shift = Mat34::Identity;
  shift.T = Vec3(10, 0, 0);
  Mat44 a;
  Mat44 b;
  Mat44::FromMat34(a, turn);
  Mat44::FromMat34(b, shift);
  // The point (1, 0, 0) turns to (0, 1, 0) and then shifts to (10, 1, 0). Shifting first would
  // give (0, 11, 0).
  Mat44::Multiply(a, a, b);  // turn, then shift
  Vec4 out;
  Mat44::TransformPoint(out, Vec3(1, 0, 0), a);
  EXPECT_NEAR(out.x, 10, 1e-5f);
  EXPECT_NEAR(out.y, 1, 1e-5f);
  EXPECT_EQ(out.w, 1);
  Mat34 both;
  Vec3 expected;
  // The affine product must agree with the 4x4 one: (2, 3, 4) turns to (-3, 2, 4) and shifts to
  // (7, 2, 4).
  TransformPoint(expected, Vec3(2, 3, 4), MultiplyMat34(both, turn, shift));
  Mat44::TransformPoint(out, Vec3(2, 3, 4), a);
  EXPECT_TRUE(Near(Vec3(out.x, out.y, out.z), expected));
}

TEST(MathMat44, TransformRowWeightsTheTranslationByTheFourthComponent) {
  Mat34 m;
  Mat3::RotationZ(m, MATH_PI / 2);
  m.T = Vec3(10, 20, 30);
  float row[4] = {1, 0, 2, 0.5f};
  float dst[4];
  // The first three components turn to (0, 1, 2), then half the translation, (5, 10, 15), is
  // added, giving (5, 11, 17). A weight of 0 would treat the row as a direction and a weight of 1
  // as a point.
  Mat44::TransformRow(dst, row, m);
  EXPECT_NEAR(dst[0], 5, kTol);
  EXPECT_NEAR(dst[1], 11, kTol);
  EXPECT_NEAR(dst[2], 17, kTol);
  EXPECT_EQ(dst[3], 0.5f);
  Mat44::TransformRow(row, row, m);  // in place
  // The second component reveals an early overwrite: with row[0] already replaced by 5, it would
  // come out as 5 + 10 = 15.
  EXPECT_NEAR(row[1], 11, kTol);
}

TEST(MathRotation, AxisAngleTurnsByMinusTheAngleUnderRowVectors) {
  Mat3 m;
  Vec3 out;
  // Callers who mix this with RotationZ must negate one of the angles: the same +90 degrees takes
  // x to -y here and to +y there.
  MakeAxisAngleRotation(m, Vec3::UnitZ, MATH_PI / 2);
  EXPECT_TRUE(Near(RotateVector(out, Vec3::UnitX, m), {0, -1, 0}));
  Mat3 z;
  Mat3::RotationZ(z, -MATH_PI / 2);
  EXPECT_TRUE(Near(m, z));  // same turn as RotationZ of the opposite angle

  const Vec3 axis(0.48f, 0.6f, 0.64f);  // unit
  MakeAxisAngleRotation(m, axis, 1.1f);
  EXPECT_TRUE(IsRotation(m));
  EXPECT_TRUE(Near(RotateVector(out, axis, m), axis));
  const Vec3 v(1, -2, 0.5f);
  // A turn about an axis keeps the part of a vector along that axis, so this checks a general
  // vector without needing its exact image.
  EXPECT_NEAR(DotProduct(RotateVector(out, v, m), axis), DotProduct(v, axis), kTol);
}

TEST(MathRotation, BasisFromDirectionReplacesDegenerateHints) {
  struct Case {
    const char* name;
    Vec3 d, up;
    Mat3 want;
  };
  // In each expected frame R2 is the direction, R0 the unit hint after removing its part along the
  // direction, and R1 = R2 x R0. For d = y and the hint (0.3, 0.4, 0), removing 0.4 y leaves (0.3,
  // 0, 0), so R0 is UnitX and R1 is -z.
  const Case cases[] = {
      {"d = up = z: hint becomes UnitX", Vec3::UnitZ, Vec3::UnitZ, {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ}},
      {"d = up = x: hint becomes UnitZ", Vec3::UnitX, Vec3::UnitX, {Vec3::UnitZ, {0, -1, 0}, Vec3::UnitX}},
      {"hint flattened against d", Vec3::UnitY, Vec3(0.3f, 0.4f, 0), {Vec3::UnitX, {0, 0, -1}, Vec3::UnitY}},
      {"horizontal d, hint -d: R0 = UnitZ", Vec3::UnitX, Vec3::NegUnitX, {Vec3::UnitZ, {0, -1, 0}, Vec3::UnitX}},
      {"horizontal d, zero hint: R0 = UnitZ", Vec3::UnitY, Vec3::Zero, {Vec3::UnitZ, Vec3::UnitX, Vec3::UnitY}},
      {"looking straight down with up = z", Vec3::NegUnitZ, Vec3::UnitZ, {Vec3::UnitX, {0, -1, 0}, Vec3::NegUnitZ}},
      {"d = z, hint -z", Vec3::UnitZ, Vec3::NegUnitZ, {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat3 m;
    EXPECT_EQ(&BuildBasisFromDirection(m, c.d, c.up), &m);
    EXPECT_TRUE(Near(m, c.want));
    EXPECT_TRUE(IsRotation(m));
    // Starts with a nonzero translation, because the call is expected to clear it as well as build
    // the rows.
    Mat34 t = Affine({}, Vec3(1, 2, 3));
    Geometry::BasisFromAxis(t, c.d, c.up);
    EXPECT_TRUE(Near(t, c.want));
    EXPECT_TRUE(Near(t.T, Vec3::Zero, 0));
  }
  // A tilted direction whose hint is its opposite still gets a proper frame.
  const Vec3 d(0.6f, 0, 0.8f);
  Mat3 m;
  BuildBasisFromDirection(m, d, Vec3(-0.6f, 0, -0.8f));
  EXPECT_TRUE(IsRotation(m));
  // The direction must arrive in R2 unchanged, hence the zero tolerance. R0 and R1 are held just
  // to being a proper frame, as the choice of side vector is free here.
  EXPECT_TRUE(Near(m.R2, d, 0));
}

TEST(MathRotation, RotationBetweenTurnsTheFirstDirectionOntoTheSecond) {
  struct Case {
    const char* name;
    Vec3 a, b;
  };
  // The opposite pairs matter most: their cross product is zero, so it gives no axis to turn about
  // and one has to be chosen another way.
  const Case cases[] = {
      {"same direction", Vec3(0.6f, 0, 0.8f), Vec3(0.6f, 0, 0.8f)},
      {"x to y", Vec3::UnitX, Vec3::UnitY},
      {"horizontal opposite", Vec3::UnitX, Vec3::NegUnitX},
      {"vertical opposite", Vec3::UnitZ, Vec3::NegUnitZ},
      {"tilted opposite", Vec3(0, 0.6f, 0.8f), Vec3(0, -0.6f, -0.8f)},
      {"general", Vec3(0.48f, 0.6f, 0.64f), Vec3(0, -0.8f, 0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat34 m = Affine({}, Vec3(5, 5, 5));
    EXPECT_EQ(&RotationBetween(m, c.a, c.b), &m);
    Vec3 out;
    // Many rotations take a onto b, differing by a twist about b, so this check alone does not fix
    // the matrix. The exact matrices below do that for three pairs.
    EXPECT_TRUE(Near(RotateVector(out, c.a, m), c.b, 1e-4f));
    EXPECT_TRUE(IsRotation(m));
    EXPECT_TRUE(Near(m.T, Vec3::Zero, 0));
  }
  Mat34 m;
  RotationBetween(m, Vec3::UnitX, Vec3::UnitY);
  // Each row is the image of an axis: x goes to y, y goes to -x and z stays.
  EXPECT_TRUE(Near(m, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}));
  RotationBetween(m, Vec3::UnitY, Vec3::UnitY);
  EXPECT_TRUE(Near(m, Mat3::Identity));
  RotationBetween(m, Vec3::UnitX, Vec3::NegUnitX);  // 180 degrees about z
  EXPECT_TRUE(Near(m, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
}
