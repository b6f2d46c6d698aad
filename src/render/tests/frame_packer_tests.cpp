/*
 * Checks the packer that places rectangles on one texture page: the page size it picks, the order
 * it leaves the entries in, and its refusals. Each test turns plain sizes into entries, hands them
 * to the shared packer and reads the rectangles and page that Pack writes back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/image/frame_packer.h"

namespace {

using Bitmap::eFramePacker;
using Bitmap::ePackEntry;

// The frame number is the index into sizes, which still identifies an entry after Pack has
// reordered the list.
std::vector<ePackEntry> Entries(const std::vector<tPoint2<int32_t>>& sizes) {
  std::vector<ePackEntry> entries;
  for (size_t i = 0; i < sizes.size(); ++i) {
    entries.push_back({static_cast<int32_t>(i), nullptr, Rect(0, 0, sizes[i].x, sizes[i].y)});
  }
  return entries;
}

TEST(FramePacker, FindsTheSmallestPageThatHoldsEveryEntry) {
  struct eCase {
    const char* name;
    std::vector<tPoint2<int32_t>> sizes;
    tPoint2<int32_t> page;
  };
  // Three 100 x 100 squares need 30000 of the 32768 pixels in 256 x 128, but that page fits only
  // two of them, hence 256 x 256.
  const std::vector<eCase> cases = {
      // 256 x 256 has the area but both its sides are under 300.
      {"one 300 x 200", {{300, 200}}, {512, 256}},
      {"one 1 x 1", {{1, 1}}, {1, 1}},
      {"four 64 x 64", {{64, 64}, {64, 64}, {64, 64}, {64, 64}}, {128, 128}},
      {"three 100 x 100", {{100, 100}, {100, 100}, {100, 100}}, {256, 256}},
  };
  for (const eCase& c : cases) {
    std::vector<ePackEntry> entries = Entries(c.sizes);
    tPoint2<int32_t> page;
    ASSERT_TRUE(eFramePacker::Get().Pack(entries, page)) << c.name;
    EXPECT_EQ(page, c.page) << c.name;
    EXPECT_EQ(entries.front().rect.left, 0) << c.name;
    EXPECT_EQ(entries.front().rect.top, 0) << c.name;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Rect& a = entries[i].rect;
      const tPoint2<int32_t>& size = c.sizes[static_cast<size_t>(entries[i].frame)];
      EXPECT_EQ(a.right - a.left, size.x) << c.name;
      EXPECT_EQ(a.bottom - a.top, size.y) << c.name;
      EXPECT_TRUE(a.right <= page.x && a.bottom <= page.y) << c.name;
      for (size_t j = 0; j < i; ++j) {
        const Rect& b = entries[j].rect;
        // Right and bottom are exclusive, so rectangles at 0-64 and 64-128 touch without
        // overlapping.
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) << c.name;
      }
    }
  }
}

TEST(FramePacker, EntriesComeBackLargestShortSideFirst) {
  // The short sides are 10, 30 and 10; the tie goes to the longer long side, 50 before 40.
  std::vector<ePackEntry> entries = Entries({{10, 40}, {30, 30}, {10, 50}});
  tPoint2<int32_t> page;
  ASSERT_TRUE(eFramePacker::Get().Pack(entries, page));
  EXPECT_EQ(entries[0].frame, 1);
  EXPECT_EQ(entries[1].frame, 2);
  EXPECT_EQ(entries[2].frame, 0);
}

TEST(FramePacker, RefusesWhatNoPageUpToTheLargestHolds) {
  for (const std::vector<tPoint2<int32_t>>& sizes :
       {std::vector<tPoint2<int32_t>>{{2049, 10}}, std::vector<tPoint2<int32_t>>{{2048, 2048}, {1, 1}},
        std::vector<tPoint2<int32_t>>{}}) {
    std::vector<ePackEntry> entries = Entries(sizes);
    // A value no page would have, to show that a refusal leaves the output untouched.
    tPoint2<int32_t> page{7, 7};
    EXPECT_FALSE(eFramePacker::Get().Pack(entries, page));
    EXPECT_EQ(page, tPoint2<int32_t>(7, 7));
  }
}

}  // namespace
