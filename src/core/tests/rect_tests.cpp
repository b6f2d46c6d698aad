/*
 * Checks bit addressing, point comparison, setting a rectangle, and a grid stored row by row.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/rect.h"

namespace {

TEST(Rect, BitRefsPointsAndRects) {
  // Bit 13 is in byte 13 / 8 = 1 at position 13 % 8 = 5, and 1 << 5 is 0x20.
  const Core::eBitRef ref = Core::MakeBitRef(13);
  EXPECT_EQ(ref.byte, 1);
  EXPECT_EQ(ref.mask, 0x20);
  EXPECT_EQ(Core::MakeBitRef(0).mask, 1);
  EXPECT_TRUE(Core::PointsDiffer({1, 2}, {1, 3}));
  EXPECT_TRUE(Core::PointsDiffer({0, 2}, {1, 2}));
  EXPECT_FALSE(Core::PointsDiffer({1, 2}, {1, 2}));
  Rect r;
  EXPECT_EQ(r.Set(1, 2, 3, 4), Rect(1, 2, 3, 4));
}

TEST(Array2D, IndexesByRowsAndClears) {
  eArray2D<int32_t> grid(3, 2);
  grid.At(2, 1) = 7;
  EXPECT_EQ(grid.Data()[2 + 1 * 3], 7);
  EXPECT_EQ(grid.End() - grid.Data(), 6);
  grid.Clear();
  EXPECT_EQ(grid.Width(), 0);
  EXPECT_EQ(grid.Height(), 0);
  EXPECT_EQ(grid.Data(), grid.End());
}

}  // namespace
