/*
 * Checks the slot hand-out of the pool through its counters and Locate, which turns a pointer into
 * a page and a slot index: pages fill in order, freed slots go out again last in, first out, and
 * pointers that are no slot's start change nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/primitive_pool.h"

namespace {

using Render::ePrimitivePool;

TEST(ePrimitivePool, APageHolds512SlotsAndTheNextAllocationStartsASecondPage) {
  ePrimitivePool pool;
  std::vector<void*> slots;
  for (int i = 0; i < 513; ++i) slots.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetPageCount(), 2u);
  EXPECT_EQ(pool.GetHandedOut(0), 512u);
  EXPECT_EQ(pool.GetHandedOut(1), 1u);
  ePrimitivePool::eSlot where;
  ASSERT_TRUE(pool.Locate(slots[512], where));
  EXPECT_EQ(where, (ePrimitivePool::eSlot{1, 0}));
  ASSERT_TRUE(pool.Locate(slots[511], where));
  EXPECT_EQ(where, (ePrimitivePool::eSlot{0, 511}));
}

TEST(ePrimitivePool, TheSlotFreedLastIsHandedOutFirstWhateverTheLastPageHolds) {
  ePrimitivePool pool;
  std::vector<void*> slots;
  for (int i = 0; i < 600; ++i) slots.push_back(pool.Allocate());
  pool.Free(slots[3]);
  pool.Free(slots[7]);
  EXPECT_EQ(pool.Allocate(), slots[7]);
  EXPECT_EQ(pool.Allocate(), slots[3]);
  // With the freed slots taken, the last page goes on where it stopped.
  ePrimitivePool::eSlot where;
  ASSERT_TRUE(pool.Locate(pool.Allocate(), where));
  // Of the 600 slots, 512 fill page 0 and 88 take indices 0 to 87 of page 1, so the next index is
  // 88.
  EXPECT_EQ(where, (ePrimitivePool::eSlot{1, 88}));
}

TEST(ePrimitivePool, PointersOfNoPageAndNullAreIgnored) {
  ePrimitivePool pool;
  void* slot = pool.Allocate();
  int outside = 0;
  pool.Free(nullptr);
  pool.Free(&outside);
  pool.Free(static_cast<char*>(slot) + 1);  // inside a slot, not its start
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  // The slot is still in use, so it must not be handed out twice.
  EXPECT_NE(pool.Allocate(), slot);
}

}  // namespace
