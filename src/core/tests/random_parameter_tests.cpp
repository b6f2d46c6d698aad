/*
 * Checks that text such as "2 4" is read as the ends of a range, giving center 3 and spread 1, and
 * is written back.
 */
#include <gtest/gtest.h>

#include "core/random_parameter.h"

namespace {

TEST(RandomParameter, TextForms) {
  const struct {
    const char* text;
    float center, spread;
    const char* back;
  } cases[] = {
      {"2 4", 3, 1, "2 4"}, {"5", 5, 0, "5"},     {"-1 1", 0, 1, "-1 1"},
      {"", 0, 0, "0"},      {nullptr, 0, 0, "0"}, {"1.5 1.5", 1.5f, 0, "1.5"},
  };
  for (const auto& c : cases) {
    // Starting from 9 shows that empty or null text sets both fields to 0.
    eRandomParameter p(9, 9);
    p.FromString(c.text);
    EXPECT_EQ(p.center, c.center) << (c.text ? c.text : "null");
    EXPECT_EQ(p.spread, c.spread);
    EXPECT_EQ(p.ToString(), c.back);
  }
}

}  // namespace
