/*
 * Checks the text form of a transform from both sides: what the writing functions put out, byte
 * for byte, and what the reading function makes of given texts. For reading, a text goes into a
 * memory stream and through a reader into a matrix, which is then compared element by element
 * within a tolerance. The round trip joins the two sides, and its tolerances follow from the three
 * decimals kept in the text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "core/console.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "math/rotation_scale.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using CoreTests::RaisedMessage;
using IoTests::Written;
using testing::HasSubstr;

// Reads one transform from the text and checks that nothing is left.
Mat34 ReadFrom(const std::string& text) {
  IO::eMemoryStream memory;
  memory.Write(text.data(), static_cast<int32_t>(text.size()));
  // Writing leaves the stream at its end, so it has to be rewound before the reader can see the
  // text.
  memory.Seek(0);
  eSDLReader reader(memory);
  // The nines are a mark: an element that ReadTransform left unset would still be 9 and fail the
  // comparison, so a lone "{pos 5 6 7}" must set the rotation to the identity as well.
  Mat34 m{{Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9)}, Vec3(9, 9, 9)};
  ReadTransform(reader, m);
  EXPECT_EQ(reader.Next().kind, eSDLToken::End) << text;
  return m;
}

::testing::AssertionResult Near(const Mat34& got, const Mat34& want, float tol) {
  // The loop needs the matrix to hold its twelve floats one after another from R0.x on.
  const float* g = &got.R0.x;
  const float* w = &want.R0.x;
  for (int i = 0; i < 12; ++i) {
    // The comparison is negated so that a NaN, for which <= is false, fails too. A tolerance of 0
    // demands equal values.
    if (!(std::fabs(g[i] - w[i]) <= tol)) {
      return ::testing::AssertionFailure() << "element " << i << " is " << g[i] << ", want " << w[i];
    }
  }
  return ::testing::AssertionSuccess();
}

Mat34 Placed(const RotationScale& r, const Vec3& t) {
  Mat34 m;
  m.SetRotationScale(r);
  m.T = t;
  return m;
}

TEST(SDLTransform, WritesAPositionLineAndARotationLine) {
  Mat34 m = Mat34::Identity;
  m.T = Vec3(1, 2, 3);
  EXPECT_EQ(Written([&](eSDLWriter& w) { WriteTransform(w, m); }), "\r\n{pos 1 2 3}\r\n{xform 0 0 0}\r\n");
  // The angles go out in the order the reader maps back: second, first, third.
  EXPECT_EQ(Written([&](eSDLWriter& w) {
              WriteTransform(w, Placed({0.25f, 0.5f, -0.75f, 1}, Vec3::Zero));
            }),
            "\r\n{pos 0 0 0}\r\n{xform 0.5 0.25 -0.75}\r\n");
}

TEST(SDLTransform, RoundsEveryNumberToThreeDecimalsHalfAwayFromZero) {
  // 2.4996 rounds to 2.500 and loses its trailing zeros, -0.0005 goes away from zero to -0.001,
  // and 1234567 keeps its digits instead of taking an exponent.
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.12345f, "0.123"}, {-0.0005f, "-0.001"},     {0.0005f, "0.001"},      {2.4996f, "2.5"},
      {-7.0f, "-7"},       {1234.5678f, "1234.568"}, {1234567.0f, "1234567"}, {1e-4f, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](eSDLWriter& w) { WritePosition(w, Vec3(c.value, 0, 0)); }),
              std::string("{pos ") + c.text + " 0 0}\r\n")
        << c.value;
  }
  EXPECT_EQ(Written([](eSDLWriter& w) {
              WriteMatrix(w, {Vec3(1, 0.00049f, 0), Vec3(0, 1, 0), Vec3(-0.3333333f, 0, 2)});
            }),
            "\r\n1 0 0\r\n0 1 0\r\n-0.333 0 2\r\n");
}

TEST(SDLTransform, ReadsTheTwelveNumberAndBlockForms) {
  const Mat34 at567{Mat3::Identity, Vec3(5, 6, 7)};
  EXPECT_TRUE(Near(ReadFrom("1 0 0 0 1 0 0 0 1 5 6 7"), at567, 0));
  EXPECT_TRUE(Near(ReadFrom("{pos 5 6 7}"), at567, 0));
  EXPECT_TRUE(Near(ReadFrom("{qnion 0 0 0}"), Mat34::Identity, 0));
  // xform a b c is the rotation of the angles (b, a, c).
  EXPECT_TRUE(
      Near(ReadFrom("{XFORM 0.5 0.25 -0.75}{pos 1 2 3}"), Placed({0.25f, 0.5f, -0.75f, 1}, Vec3(1, 2, 3)), 1e-6f));
  Mat34 mirrored = Placed({0.25f, 0.5f, -0.75f, 1}, Vec3::Zero);
  // An nxform block stands for the rotation of the same angles with its second row negated.
  mirrored.R1.Scale(-1);
  EXPECT_TRUE(Near(ReadFrom("{nxform 0.5 0.25 -0.75}"), mirrored, 1e-6f));
  // Later blocks override earlier ones; the position stays through rotations.
  EXPECT_TRUE(Near(ReadFrom("{pos 1 1 1}{xform 1 2 3}{pos 5 6 7}{qnion 0 0 0}"), at567, 1e-6f));
  // A quarter turn about z: w = sqrt(0.5).
  Mat34 quarter = Mat34::Identity;
  Mat3::RotationZ(quarter, 1.5707964f);
  EXPECT_TRUE(Near(ReadFrom("{qnion 0 0 0.70710678}"), quarter, 1e-6f));
}

// In turn: a block name that is not known, a closing brace where the third number is due, the end
// of the text where the brace is due, and a number where the name is due.
TEST(SDLTransform, BadTransformBlocksAreFatal) {
  EXPECT_THAT(RaisedMessage([] { ReadFrom("{scale 2}"); }), HasSubstr("unexpected token"));
  EXPECT_THAT(RaisedMessage([] { ReadFrom("{pos 1 2}"); }), HasSubstr("Number expected!"));
  EXPECT_THAT(RaisedMessage([] { ReadFrom("{pos 1 2 3"); }), HasSubstr("Block terminator expected!"));
  EXPECT_THAT(RaisedMessage([] { ReadFrom("{5}"); }), HasSubstr("Identifier expected!"));
}

TEST(SDLTransform, WrittenTransformsReadBackWithinTheRounding) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
  std::uniform_real_distribution<float> coordinate(-5000, 5000);
  for (int i = 0; i < 200; ++i) {
    Mat34 m = Placed({angle(random), angle(random), angle(random), 1},
                     Vec3(coordinate(random), coordinate(random), coordinate(random)));
    // Odd rounds negate the second row, so both block names get their share of the 200 transforms.
    const bool mirror = i % 2 == 1;
    if (mirror) m.R1.Scale(-1);
    const std::string text = Written([&](eSDLWriter& w) { WriteTransform(w, m); });
    EXPECT_THAT(text, HasSubstr(mirror ? "{nxform " : "{xform ")) << text;
    // Each angle is off by at most 0.0005 after rounding.
    EXPECT_TRUE(Near(ReadFrom(text), m, 0.003f)) << text;
  }
  const Mat3 matrix{Vec3(0.1234f, -5.5f, 3), Vec3(1, 2, 3), Vec3(-0.0004f, 1e6f, 0.5f)};
  IO::eMemoryStream memory;
  {
    // The inner scope ends the writer, which brings its text into the stream, before the stream is
    // rewound and read.
    eSDLWriter writer(memory);
    WriteMatrix(writer, matrix);
  }
  memory.Seek(0);
  eSDLReader reader(memory);
  Mat3 back;
  ReadMatrix(reader, back);
  EXPECT_TRUE(Near(Mat34{back, Vec3::Zero}, Mat34{matrix, Vec3::Zero}, 0.0005f));
}

TEST(SDLTransform, TheMatrixLoadSwitchIsRegisteredOff) {
  Core::eConsoleVariable* variable = Core::FindVariable("dbg_matrixLoad");
  // Has to stop the test on failure, since the next lines go through the pointer.
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->Type(), Core::eConsoleVariable::eType::Bool);
  EXPECT_FALSE(variable->GetBool());
}

}  // namespace
