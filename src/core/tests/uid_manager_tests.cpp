#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/uid_manager.h"

namespace {

std::vector<int> NodeFrees(const eUIDManager& ids) {
  std::vector<int> frees;
  for (int node = 0; node < ids.NodeCount(); ++node) frees.push_back(ids.NodeFree(node));
  return frees;
}

TEST(UIDManager, TreeShapeFollowsTheCapacity) {
  struct Case {
    int capacity;
    int words;
    int depth;
    std::vector<int> frees;  // every node, in array order
  };
  const Case cases[] = {
      {0, 0, 0, {0, 0}},
      {-5, 0, 0, {0, 0}},
      {1, 1, 0, {1, 0}},
      {32, 1, 0, {32, 0}},
      {33, 2, 1, {33, 32, 1, 0}},
      {40, 2, 1, {40, 32, 8, 0}},
      {100, 4, 2, {100, 64, 36, 32, 32, 32, 4, 0}},
      {96, 3, 2, {96, 64, 32, 32, 32, 32, 0, 0}},
  };
  for (const Case& c : cases) {
    const eUIDManager ids(c.capacity);
    EXPECT_EQ(ids.WordCount(), c.words) << c.capacity;
    EXPECT_EQ(ids.Depth(), c.depth) << c.capacity;
    EXPECT_EQ(NodeFrees(ids), c.frees) << c.capacity;
  }
  const eUIDManager waypoints(4096);
  EXPECT_EQ(waypoints.WordCount(), 128);
  EXPECT_EQ(waypoints.Depth(), 7);
  EXPECT_EQ(waypoints.NodeCount(), 256);
  EXPECT_EQ(waypoints.NodeFree(0), 4096);
  EXPECT_EQ(waypoints.NodeFree(127), 32);  // the first leaf
}

TEST(UIDManager, EmptyAllocatorHandsOutNothing) {
  eUIDManager ids(0);
  int id = -1;
  EXPECT_FALSE(ids.Allocate(id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(ids.Reserve(0));
  EXPECT_FALSE(ids.IsUsed(0));
}

TEST(UIDManager, AllocatesInOrderAfterReservingZeroAndNeverPastTheCapacity) {
  eUIDManager ids(100);
  ASSERT_TRUE(ids.Reserve(0));
  for (int expected = 1; expected < 100; ++expected) {
    int id = -1;
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, expected);
    EXPECT_TRUE(ids.IsUsed(id));
  }
  int id = -1;
  EXPECT_FALSE(ids.Allocate(id));
  EXPECT_EQ(NodeFrees(ids), std::vector<int>(8, 0));

  // Capacity 40: the last word's bits 40-63 are never handed out.
  eUIDManager partial(40);
  std::vector<int> got;
  while (partial.Allocate(id)) got.push_back(id);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_EQ(got.back(), 39);
}

TEST(UIDManager, ReserveAndReleaseKeepEveryCountOnTheWayToTheRoot) {
  eUIDManager ids(100);
  EXPECT_TRUE(ids.Reserve(70));
  EXPECT_FALSE(ids.Reserve(70));  // already used: nothing changes
  EXPECT_EQ(NodeFrees(ids), (std::vector<int>{99, 64, 35, 32, 32, 31, 4, 0}));
  EXPECT_TRUE(ids.Release(70, 0));
  EXPECT_FALSE(ids.Release(70, 0));  // not used: nothing changes
  EXPECT_FALSE(ids.Release(3, 5));
  EXPECT_EQ(NodeFrees(ids), (std::vector<int>{100, 64, 36, 32, 32, 32, 4, 0}));
  EXPECT_EQ(ids.NodeHoldUntil(0), 0);  // the refused release set no hold
  EXPECT_EQ(ids.NodeHoldUntil(4), 0);
}

TEST(UIDManager, RefusesIdentifiersOutsideTheCapacity) {
  eUIDManager ids(40);
  for (int id : {-1, 40, 63, 64, INT_MAX}) {
    EXPECT_FALSE(ids.Reserve(id)) << id;
    EXPECT_FALSE(ids.Release(id, 1)) << id;
    EXPECT_FALSE(ids.IsUsed(id)) << id;
  }
  EXPECT_EQ(NodeFrees(ids), (std::vector<int>{40, 32, 8, 0}));
}

TEST(UIDManager, PrefersThePartWhoseHoldEndsFirst) {
  eUIDManager ids(64);
  int id = -1;
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(ids.Allocate(id));
  ASSERT_TRUE(ids.Release(5, 10));
  ASSERT_TRUE(ids.Release(40, 3));
  EXPECT_EQ(ids.NodeHoldUntil(0), 3);  // the root keeps only the latest release
  EXPECT_EQ(ids.NodeHoldUntil(1), 10);
  EXPECT_EQ(ids.NodeHoldUntil(2), 3);
  ASSERT_TRUE(ids.Allocate(id));
  EXPECT_EQ(id, 40);
  ASSERT_TRUE(ids.Allocate(id));  // the right half is full now
  EXPECT_EQ(id, 5);
  EXPECT_FALSE(ids.Allocate(id));
}

TEST(UIDManager, RecentlyReleasedIdentifiersComeBackOnlyAfterTheirHold) {
  eUIDManager ids(64);
  ASSERT_TRUE(ids.Reserve(0));
  int id = -1;
  ASSERT_TRUE(ids.Allocate(id));
  ASSERT_EQ(id, 1);
  // Without holds the left half goes first; a hold on it sends allocations
  // right until the hold has run out.
  ASSERT_TRUE(ids.Release(1, 5));
  for (int tick = 0; tick < 5; ++tick) {
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, 32 + tick) << "tick " << tick;
    EXPECT_EQ(ids.Tick(), tick + 1);
  }
  EXPECT_EQ(ids.RemainingHold(1), 0);
  ASSERT_TRUE(ids.Allocate(id));
  EXPECT_EQ(id, 1);
}

TEST(UIDManager, RebasingKeepsTheRemainingHolds) {
  eUIDManager ids(64);
  ids.SetClockForTests(eUIDManager::kClockLimit);
  ASSERT_TRUE(ids.Reserve(40));
  ASSERT_TRUE(ids.Release(40, 8));
  // The tick to 0x40000000 restarts the clock; the hold had 7 ticks left.
  EXPECT_EQ(ids.Tick(), 0);
  EXPECT_EQ(ids.Clock(), 0);
  EXPECT_EQ(ids.RemainingHold(2), 7);
  EXPECT_EQ(ids.RemainingHold(0), 7);
  EXPECT_EQ(ids.RemainingHold(1), 0);

  ids.SetClockForTests(5);
  ids.RebaseHolds();
  EXPECT_EQ(ids.Clock(), 0);
  EXPECT_EQ(ids.RemainingHold(2), 2);

  // A hold too long for the clock's range lasts as long as the range allows.
  ids.SetClockForTests(100);
  ASSERT_TRUE(ids.Reserve(3));
  ASSERT_TRUE(ids.Release(3, INT_MAX));
  EXPECT_EQ(ids.NodeHoldUntil(1), INT_MAX);
}

TEST(UIDManager, FreeDropsEveryIdentifier) {
  eUIDManager ids(100);
  ASSERT_TRUE(ids.Reserve(7));
  ids.Free();
  int id = -1;
  EXPECT_FALSE(ids.Allocate(id));
  EXPECT_FALSE(ids.IsUsed(7));
  EXPECT_FALSE(ids.Release(7, 0));
}

}  // namespace
