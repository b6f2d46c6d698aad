#include <gtest/gtest.h>

#include <cstdint>

#include "core/crc32.h"

namespace {

TEST(Crc32, MatchesTheStandardCheckValueWithoutInversion) {
  EXPECT_EQ(Core::Crc32Update("123456789", 0xFFFFFFFF), 0x340BC6D9u);
  EXPECT_EQ(~Core::Crc32Update("123456789", 0xFFFFFFFF), 0xCBF43926u);
  // Running over pieces gives the same as one pass.
  const uint32_t split = Core::Crc32Update("6789", Core::Crc32Update("12345", 0xFFFFFFFF));
  EXPECT_EQ(split, 0x340BC6D9u);
  EXPECT_EQ(Core::Crc32Update(nullptr, 0, 0x1234), 0x1234u);
}

}  // namespace
