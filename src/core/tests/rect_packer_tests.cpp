/*
 * Checks where a rectangle packer puts each request and the exact list of free rectangles it keeps
 * afterwards. Free rectangles may overlap: a placement cuts each one it touches into the strips
 * that remain, and strips lying inside another are dropped. Place moves its argument to the chosen
 * spot on success and leaves it alone on failure, so tests compare both the argument and the list,
 * including its order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/rect_packer.h"

// googletest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// Rect, outside the unnamed one.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Rects = std::vector<Rect>;

TEST(RectPacker, PlacesAtTheCornerOfTheBestAreaFit) {
  eRectPacker packer;
  packer.AddFree(Rect(0, 0, 512, 512));
  Rect first(7, 9, 107, 59);  // only the size counts
  ASSERT_TRUE(packer.Place(first));
  EXPECT_EQ(first, Rect(0, 0, 100, 50));
  // The strips below and to the right both run to the page's edges, so they overlap in the lower
  // right.
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 50, 512, 512}, {100, 0, 512, 512}}));

  // Both free rectangles hold it; the right one leaves less unused area.
  Rect second(0, 0, 100, 50);
  // The lower strip has area 512 * 462 = 236544 and the right one 412 * 512 = 210944, so the right
  // one is chosen.
  ASSERT_TRUE(packer.Place(second));
  EXPECT_EQ(second, Rect(100, 0, 200, 50));
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 50, 512, 512}, {200, 0, 512, 512}}));

  // A tall one cuts both free rectangles it overlaps.
  Rect tall(0, 0, 50, 400);
  ASSERT_TRUE(packer.Place(tall));
  EXPECT_EQ(tall, Rect(200, 0, 250, 400));
  // The cuts also yield (250, 50, 512, 512) and (200, 400, 512, 512), but each lies inside a
  // listed rectangle and is dropped.
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 50, 200, 512}, {0, 400, 512, 512}, {250, 0, 512, 512}}));
}

TEST(RectPacker, PaddingStaysReservedButIsNotInTheResult) {
  eRectPacker packer(2);
  packer.AddFree(Rect(0, 0, 512, 512));
  Rect first(0, 0, 100, 50);
  ASSERT_TRUE(packer.Place(first));
  EXPECT_EQ(first, Rect(0, 0, 100, 50));
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 52, 512, 512}, {102, 0, 512, 512}}));
  Rect second(0, 0, 100, 50);
  ASSERT_TRUE(packer.Place(second));
  EXPECT_EQ(second, Rect(102, 0, 202, 50));

  // A rectangle needs its padding to fit: 510 + 2 fills the page exactly,
  // 511 + 2 does not.
  eRectPacker exact(2);
  exact.AddFree(Rect(0, 0, 512, 512));
  Rect tooWide(0, 0, 511, 10);
  EXPECT_FALSE(exact.Place(tooWide));
  Rect fits(0, 0, 510, 10);
  ASSERT_TRUE(exact.Place(fits));
  EXPECT_EQ(fits, Rect(0, 0, 510, 10));
  EXPECT_EQ(exact.FreeList(), (Rects{{0, 12, 512, 512}}));
}

TEST(RectPacker, RequestThatFitsNowhereChangesNothing) {
  eRectPacker packer;
  packer.AddFree(Rect(0, 0, 512, 512));
  Rect placed(0, 0, 300, 300);
  ASSERT_TRUE(packer.Place(placed));
  const Rects before = packer.FreeList();
  // The first is wider than the page, the second needs 300 both ways while each remaining strip is
  // only 212 across, and the third has the negative width 4 - 5.
  for (const Rect& request : {Rect(0, 0, 513, 10), Rect(0, 0, 300, 300), Rect(5, 5, 4, 10)}) {
    Rect rect = request;
    EXPECT_FALSE(packer.Place(rect));
    EXPECT_EQ(rect, request);
    EXPECT_EQ(packer.FreeList(), before);
  }
  eRectPacker empty;
  Rect rect(0, 0, 1, 1);
  EXPECT_FALSE(empty.Place(rect));
}

TEST(RectPacker, EqualFreeRectanglesCollapseIntoOne) {
  eRectPacker packer;
  packer.AddFree(Rect(0, 0, 512, 512));
  packer.AddFree(Rect(0, 0, 512, 512));
  Rect rect(0, 0, 100, 50);
  ASSERT_TRUE(packer.Place(rect));
  EXPECT_EQ(rect, Rect(0, 0, 100, 50));
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 50, 512, 512}, {100, 0, 512, 512}}));
}

TEST(RectPacker, PruningDropsContainedRectanglesAndKeepsTheOrder) {
  // The third rectangle removes two before it and one after it, so containment is checked in both
  // directions; of the last two, the inner one goes.
  Rects list{{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 40, 10}, {20, 0, 30, 10}, {50, 0, 60, 10}, {52, 2, 58, 8}};
  eRectPacker::PruneContained(list);
  EXPECT_EQ(list, (Rects{{0, 0, 40, 10}, {50, 0, 60, 10}}));
}

TEST(RectPacker, SetFreeListStartsAPageAnew) {
  eRectPacker packer;
  packer.AddFree(Rect(0, 0, 64, 64));
  packer.SetFreeList({Rect(0, 0, 16, 16), Rect(100, 100, 132, 132)});
  Rect rect(0, 0, 20, 20);
  ASSERT_TRUE(packer.Place(rect));
  EXPECT_EQ(rect, Rect(100, 100, 120, 120));
  EXPECT_EQ(packer.FreeList(), (Rects{{0, 0, 16, 16}, {100, 120, 132, 132}, {120, 100, 132, 132}}));
}

TEST(RectPacker, LargePagesAreNotLimitedByTheirArea) {
  eRectPacker packer;
  packer.AddFree(Rect(0, 0, 40000, 40000));
  Rect rect(0, 0, 1, 1);
  ASSERT_TRUE(packer.Place(rect));
  EXPECT_EQ(rect, Rect(0, 0, 1, 1));
}

}  // namespace
