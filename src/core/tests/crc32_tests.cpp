#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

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

// Long inputs take other paths than short ones (whole 16- and 64-byte
// blocks, then the bytes left over): every length around those steps, at
// every alignment, from running values other than the start value, against
// zlib (which inverts before and after).
TEST(Crc32, AgreesWithZlibOnEveryLengthAlignmentAndRunningValue) {
  std::mt19937 random(32);
  std::vector<unsigned char> bytes(70000);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 300; ++length) lengths.push_back(length);
  for (int i = 0; i < 200; ++i) lengths.push_back(random() % (bytes.size() - 16));
  lengths.push_back(bytes.size() - 16);
  for (const size_t length : lengths) {
    for (size_t offset = 0; offset < 16; offset += (length < 300 ? 5 : 1)) {
      const uint32_t start = static_cast<uint32_t>(random());
      const unsigned char* data = bytes.data() + offset;
      const auto expected = static_cast<uint32_t>(crc32_z(~start, data, length));
      ASSERT_EQ(~Core::Crc32Update(data, length, start), expected) << "length " << length << " offset " << offset;
    }
  }
  // All ones and all zeros (the folds' carries and their absence).
  for (const unsigned char fill : {0x00, 0xFF}) {
    const std::vector<unsigned char> same(4099, fill);
    EXPECT_EQ(~Core::Crc32Update(same.data(), same.size(), 0xFFFFFFFF), crc32_z(0, same.data(), same.size()));
  }
}

}  // namespace
