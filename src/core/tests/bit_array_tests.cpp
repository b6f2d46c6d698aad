/*
 * Checks eBitArray by two routes: direct queries after a chain of Set and Resize calls, and
 * iteration over the set bits. In the first test each expectation depends on the calls before it,
 * so the order of its lines matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/bit_array.h"

namespace {

TEST(BitArray, FindNextAndBounds) {
  eBitArray bits(64);
  EXPECT_EQ(bits.FindNext(-1), -1);
  bits.Set(5, true);
  bits.Set(40, true);
  EXPECT_EQ(bits.Count(), 2);
  EXPECT_EQ(bits.FindNext(-1), 5);
  EXPECT_EQ(bits.FindNext(5), 40);
  EXPECT_EQ(bits.FindNext(40), -1);
  bits.Set(40, false);
  EXPECT_EQ(bits.FindNext(5), -1);
  EXPECT_EQ(bits.Highest(), 40);  // clearing does not move the bounds
  EXPECT_EQ(bits.Lowest(), 5);
  EXPECT_EQ(bits.Count(), 1);
  bits.Set(5, true);  // no change, no count
  EXPECT_EQ(bits.Count(), 1);
  bits.Set(64, true);  // outside: ignored
  bits.Set(-1, true);
  EXPECT_EQ(bits.Count(), 1);
  EXPECT_FALSE(bits.Get(64));
  // Resizing drops the set bits and puts the bounds back to their empty state: the lowest is the
  // new size, 10, and the highest is -1.
  bits.Resize(10);
  EXPECT_EQ(bits.Count(), 0);
  EXPECT_EQ(bits.Lowest(), 10);
  EXPECT_EQ(bits.Highest(), -1);
  EXPECT_FALSE(bits.Get(5));
}

TEST(BitArray, IteratorVisitsSetBitsAcrossWords) {
  eBitArray bits(200);
  const std::vector<int> set = {0, 31, 32, 63, 64, 130, 199};
  for (int i : set) bits.Set(i);
  std::vector<int> seen;
  for (int i : bits) seen.push_back(i);
  EXPECT_EQ(seen, set);
  // Starting on clear bit 33 moves on to the next set one, 63.
  EXPECT_EQ(*eBitArray::eIterator(33, &bits), 63);
  EXPECT_EQ(*eBitArray::eIterator(-5, &bits), -5);  // an end iterator stays as given
  EXPECT_EQ(*eBitArray::eIterator(0, nullptr), -1);
  eBitArray empty(10);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_EQ(*eBitArray::eIterator(200, &bits), -1);
}

}  // namespace
