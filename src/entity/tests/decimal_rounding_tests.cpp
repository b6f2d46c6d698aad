/*
 * Checks the entity code's own rounding against the standard library, bit for bit. RoundHalfAway
 * is compared with std::round on chosen edge values and on millions of random doubles, then
 * RoundedTo with the same rounding done in double and narrowed to float. The generator has a fixed
 * seed, so a failure repeats.
 */
#include "entity/files/decimal_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Bit for bit, so that the sign of a zero and NaN count.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(DecimalRounding, RoundsAsTheLibraryDoesOnTheAwkwardValues) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Chosen to break shortcuts such as adding 0.5 and truncating: 0.49999999999999994 + 0.5 rounds
  // up to 1 in double, yet the answer is 0. From 4503599627370496 (2 to the 52nd) on, doubles have
  // no fraction and must come back unchanged; -0.3 must give a negative zero.
  const double cases[] = {0.0,
                          -0.0,
                          0.3,
                          -0.3,
                          0.5,
                          -0.5,
                          1.5,
                          -1.5,
                          2.5,
                          -2.5,
                          0.49999999999999994,
                          -0.49999999999999994,
                          std::nextafter(0.5, 1.0),
                          std::nextafter(1.5, 0.0),
                          4503599627370495.5,
                          -4503599627370495.5,
                          4503599627370496.0,
                          9007199254740993.0,
                          1e300,
                          -1e300,
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          kInf,
                          -kInf,
                          std::numeric_limits<double>::quiet_NaN()};
  for (const double x : cases) EXPECT_TRUE(SameBits(Entity::RoundHalfAway(x), std::round(x))) << x;
}

TEST(DecimalRounding, RoundsAsTheLibraryDoesOnRandomValues) {
  std::mt19937_64 random(85);
  std::uniform_real_distribution<double> exponent(-8.0, 17.0);
  for (int i = 0; i < 2000000; ++i) {
    // Any bit pattern, and magnitudes where the fraction matters.
    const double raw = std::bit_cast<double>(random());
    // Magnitudes run from 1e-8 to 1e17, so from pure fractions to beyond the last double with a
    // fractional part.
    double scaled = std::pow(10.0, exponent(random)) * ((random() & 1) ? -1.0 : 1.0);
    // Near halves as often as not.
    if (random() & 1) scaled = std::trunc(scaled) + std::copysign(0.5, scaled);
    ASSERT_TRUE(SameBits(Entity::RoundHalfAway(raw), std::round(raw))) << raw;
    ASSERT_TRUE(SameBits(Entity::RoundHalfAway(scaled), std::round(scaled))) << scaled;
  }
  // Saved numbers: floats to two and three places.
  std::uniform_real_distribution<float> position(-60000.0f, 60000.0f);
  for (int i = 0; i < 1000000; ++i) {
    // Every third value is an arbitrary 32-bit pattern, infinities and NaN included; the others
    // are ordinary coordinates.
    const float value = (i % 3 == 0) ? std::bit_cast<float>(static_cast<uint32_t>(random())) : position(random);
    for (const int places : {2, 3}) {
      const double scale = std::pow(10.0, places);
      // Scaling and rounding stay in double and narrow once at the end. The float nearest 2.675 is
      // slightly below it, so two places give 267.499995, then 267, then 2.67.
      const float want = static_cast<float>(std::round(static_cast<double>(value) * scale) / scale);
      const float got = Entity::RoundedTo(value, places);
      // Compared as bits, since NaN never equals itself and 0 equals -0.
      ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << value << " " << places;
    }
  }
}

}  // namespace
