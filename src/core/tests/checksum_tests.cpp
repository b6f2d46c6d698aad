/*
 * Feeds eChecksum text in two pieces and compares the running value, which starts at 0xFFFFFFFF
 * and is not inverted, with one Core::Crc32Update pass.
 */
#include <gtest/gtest.h>

#include "core/checksum.h"
#include "core/crc32.h"

namespace {

TEST(Checksum, IsTheRunningCrc32OfTheBytesAdded) {
  eChecksum checksum;
  EXPECT_EQ(checksum.GetValue(), 0xFFFFFFFFu);
  checksum.Add("1234", 4);
  checksum.Add("56789", 5);
  EXPECT_EQ(checksum.GetValue(), 0x340BC6D9u);
  EXPECT_EQ(checksum.GetValue(), Core::Crc32Update("123456789", 0xFFFFFFFFu));
  checksum.Add(nullptr, 0);
  EXPECT_EQ(checksum.GetValue(), 0x340BC6D9u);
}

}  // namespace
