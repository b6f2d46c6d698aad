/*
 * Compares random matrices of twelve floats with copies that differ in one flipped bit:
 * SameTransform must notice a flip in any entry, SameRows only in the first nine, since the last
 * three are the translation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "bone/matrix_bits.h"

namespace {

// Goes through memcpy because reading a float through an integer pointer is undefined. The bit
// must be 0 to 31; bit 31 is the sign, so 1.0f becomes -1.0f.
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
    // A NaN is unequal to its own copy under ==, so these rounds fail for a comparison by value.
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

}  // namespace
