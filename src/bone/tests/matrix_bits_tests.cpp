#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <iterator>
#include <random>

#include "bone/matrix_bits.h"

namespace {

float FlipBit(float value, int bit) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  bits ^= 1u << bit;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Every entry counts, to the bit: one bit flipped anywhere makes the
// matrices differ, -0 is not 0, and a NaN equals itself by its bits.
TEST(MatrixBits, TransformsAndRowsAreTheSameOnlyWhenEveryBitIs) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  for (int round = 0; round < 200; ++round) {
    Mat34 a;
    float* entries = &a.R0.x;
    for (int i = 0; i < 12; ++i) entries[i] = value(random);
    if (round % 3 == 0) entries[random() % 12] = std::numeric_limits<float>::quiet_NaN();
    Mat34 b = a;
    EXPECT_TRUE(Bone::SameTransform(a, b));
    EXPECT_TRUE(Bone::SameRows(a, b));
    for (int i = 0; i < 12; ++i) {
      const int bit = static_cast<int>(random() % 32);
      Mat34 c = a;
      (&c.R0.x)[i] = FlipBit((&c.R0.x)[i], bit);
      EXPECT_FALSE(Bone::SameTransform(a, c)) << i << " " << bit;
      if (i < 9)
        EXPECT_FALSE(Bone::SameRows(a, c)) << i << " " << bit;
      else
        EXPECT_TRUE(Bone::SameRows(a, c)) << i;
    }
  }
  Mat34 zero = Mat34::Identity;
  Mat34 negative = zero;
  negative.T.z = -0.0f;
  EXPECT_FALSE(Bone::SameTransform(zero, negative));
}

// A row of the product computed alone is that row of the whole product to
// the bit, also for entries that are zeros of either sign, tiny, huge or
// infinite; where the product gives a NaN the row alone gives a NaN too,
// whose sign and payload may differ: which of two NaN operands a sum passes
// on follows the order the compiler gave the operands, and a NaN's bits are
// nobody's answer. The rows alone leave the translation as it was, and
// either input may be the output.
TEST(MatrixBits, ProductRowsAloneAreThoseOfTheWholeProduct) {
  const float odd[] = {0.0f,
                       -0.0f,
                       1e-40f,
                       -1e-45f,
                       3e38f,
                       -3e38f,
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::lowest(),
                       std::numeric_limits<float>::min()};
  auto same = [](const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i) {
      if (std::isnan(a[i]) != std::isnan(b[i])) return false;
      if (!std::isnan(a[i]) && std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return false;
    }
    return true;
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  for (int round = 0; round < 2000; ++round) {
    Mat34 a, b;
    for (Mat34* m : {&a, &b}) {
      float* entries = &m->R0.x;
      for (int i = 0; i < 12; ++i) {
        entries[i] = random() % 4 == 0 ? odd[random() % std::size(odd)] : value(random);
      }
    }
    Mat34 whole;
    MultiplyMat34(whole, a, b);
    for (int row = 0; row < 3; ++row) {
      Vec3 alone;
      Bone::ProductRow(alone, (&a.R0)[row], b);
      ASSERT_TRUE(same(&alone.x, &(&whole.R0)[row].x, 3)) << round << " row " << row;
    }
    Mat34 rows = a;
    rows.T = Vec3(1.0f, 2.0f, 3.0f);
    Bone::ProductRows(rows, rows, b);
    ASSERT_TRUE(same(&rows.R0.x, &whole.R0.x, 9)) << round;
    ASSERT_TRUE(rows.T.x == 1.0f && rows.T.y == 2.0f && rows.T.z == 3.0f) << round;
    Mat34 right = b;
    Bone::ProductRows(right, a, right);
    ASSERT_TRUE(same(&right.R0.x, &whole.R0.x, 9)) << round;
    ASSERT_EQ(std::memcmp(&right.T, &b.T, sizeof(Vec3)), 0) << round;
  }
}

}  // namespace
