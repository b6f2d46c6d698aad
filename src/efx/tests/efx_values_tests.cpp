/*
 * Compares the text of editor values with the text that other code gives the same data: the
 * reflection handlers for numbers and vectors, the colour type's own ToString for colours. Each
 * test stores chosen awkward cases and then random ones in a value's data member and compares the
 * strings. The generators have fixed seeds and yield the same sequence on each run, so a failure
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/shared_buffer.h"
#include "dda/handlers.h"
#include "efx/efx_values.h"

namespace {

// The property tree's text of a value as the reflection layer's handlers
// make it.
template <class T>
std::string HandlerText(const T& value) {
  SharedBuffer text;
  DDA::eValueTraits<T>::Text(value, &text, DDA::eParamHints());
  return text.c_str();
}

// Floats that printf's "%g" writes in every way it has: integers up to and
// past six digits, halves that round either way, the smallest and largest,
// subnormals, signed zeros, infinities and NaNs of both signs; then random
// bit patterns.
std::vector<float> AwkwardAndRandomFloats() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // Under "%g", 999999 keeps its six digits but 999999.5 rounds up to 1e+06; at the small end 1e-4
  // gives 0.0001 and 1e-5 gives 1e-05.
  std::vector<float> values = {0.0f,      -0.0f,     1.0f,       -1.0f,      2.5f,        0.1f,      1e-4f,
                               9.99995e-5f, 1e-5f,   123456.0f,  999999.0f,  999999.5f,   1e6f,      1234567.0f,
                               0.00012345f, 5e-5f,   0.00005f,   0.99999949f, 0.9999995f, 12345.65f, 1e9f,
                               3.4028235e38f, 1.17549435e-38f, 1e-45f,     nan,         -nan,      infinity,
                               -infinity, 0.5f,      1.5f,       -2.5f,      0.00015f,    0.000149995f};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
  // Eighths are exact in binary and so give true ties at six digits: 1000.125 lies exactly between
  // 1000.12 and 1000.13. The cast to int comes before the subtraction because the generator's
  // result is unsigned and would wrap instead of going below zero.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 8.0f);
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(static_cast<int>(random() % 200001) - 100000) / 1000.0f);
  return values;
}

TEST(FxValues, NumberTextsAreThoseOfTheReflectionHandlers) {
  const std::vector<float> floats = AwkwardAndRandomFloats();
  // A window of three neighbours slides along the list, so a number passes through z, y and x in
  // turn. Adding 2 to the index avoids subtracting from the unsigned size.
  for (size_t i = 0; i + 2 < floats.size(); ++i) {
    EFX::eValue_Vec3 vec3;
    vec3.data = Vec3(floats[i], floats[i + 1], floats[i + 2]);
    ASSERT_EQ(vec3.Text(), HandlerText(vec3.data)) << i;
    EFX::eValue_Vec2 vec2;
    vec2.data = Vec2(floats[i], floats[i + 1]);
    ASSERT_EQ(vec2.Text(), HandlerText(vec2.data)) << i;
    EFX::eValue_Numeric<float> number;
    number.data = floats[i];
    ASSERT_EQ(number.Text(), HandlerText(floats[i])) << i;
  }
  std::mt19937 random(11);
  std::vector<int> ints = {0, -1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (int i = 0; i < 20000; ++i) ints.push_back(static_cast<int>(random()));
  for (const int value : ints) {
    EFX::eValue_Numeric<int> number;
    number.data = value;
    ASSERT_EQ(number.Text(), HandlerText(value)) << value;
  }
}

TEST(FxValues, ColourTextsAreThoseOfTheColour) {
  // The named colours, each with another alpha and one bit off, then random
  // ones.
  std::vector<uint32_t> values;
  for (const uint32_t named : {0xFF000000u, 0xFF00007Fu, 0xFF7F0000u, 0xFF007F00u, 0xFF007F7Fu, 0xFF7F007Fu,
                               0xFF7F7F00u, 0xFF3F3F3Fu, 0xFF7F7F7Fu, 0xFF0000F0u, 0xFFFF0000u, 0xFF00FF00u,
                               0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu}) {
    // For 0xFF000000 this adds 0x00000000, 0xFF000001 and 0xFF010000, near misses that must not
    // receive the name.
    values.insert(values.end(), {named, named & 0x00FFFFFFu, named ^ 1u, named ^ 0x10000u});
  }
  std::mt19937 random(13);
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<uint32_t>(random()));
  for (int i = 0; i < 2000; ++i) values.push_back(0xFF000000u | static_cast<uint32_t>(random() % 0x1000000));
  size_t named = 0;
  for (const uint32_t value : values) {
    EFX::eValue_eRGBAColor colour;
    colour.data = eRGBAColor(value);
    ASSERT_EQ(colour.Text(), colour.data.ToString()) << value;
    // A character outside the lowercase hex digits marks the text as a name. A near miss or random
    // colour that was given a name would push the count past 16.
    named += colour.Text().find_first_not_of("0123456789abcdef") != std::string::npos;
  }
  EXPECT_EQ(named, 16u);
}

}  // namespace
