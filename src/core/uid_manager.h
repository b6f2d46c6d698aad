// Small integer identifiers from a fixed range (scene objects, waypoints).
// Besides finding a free identifier quickly, the allocator avoids handing out
// again an identifier that was released a short time ago: each release puts a
// hold on its part of the range, and allocation prefers the parts whose hold
// has expired.
//
// A bitmap marks the used identifiers; a complete binary tree of counters
// over the bitmap's 32-bit words (root 0, children of n at 2n + 1 and
// 2n + 2, leaves one word each) keeps the free count and the latest hold of
// every part of the range.
//
// Owners advance the clock once per game quant with Tick and keep identifier
// 0 out of circulation by reserving it right after construction, so that 0
// can mean "no identifier". Not locked: each allocator has one owner on the
// main thread.
#pragma once

#include <cstdint>
#include <vector>

class eUIDManager {
 public:
  // The clock restarts at 0 once it passes this value.
  static constexpr int kClockLimit = 0x3FFFFFFF;

  // Identifiers 0 .. capacity - 1; a negative capacity counts as 0.
  explicit eUIDManager(int capacity);
  eUIDManager(const eUIDManager&) = delete;
  eUIDManager& operator=(const eUIDManager&) = delete;
  ~eUIDManager() { Free(); }

  // Frees the bitmap and the tree; the allocator then holds no identifier.
  void Free();

  // Picks a free identifier, preferring the parts of the range without a
  // recent release and, within them, the lowest identifier; false when none
  // is free.
  bool Allocate(int& id);
  // Marks a given identifier used; false when it already was or lies outside
  // the capacity.
  bool Reserve(int id);
  // Marks an identifier unused and holds its part of the range for the given
  // number of ticks; false when it was not used or lies outside the capacity.
  bool Release(int id, int hold);
  // False for identifiers outside the capacity.
  bool IsUsed(int id) const;

  // Advances the clock and returns it; past kClockLimit the holds are rebased
  // and the clock restarts at 0.
  int Tick();
  // Makes every hold relative to the clock and restarts the clock at 0; the
  // remaining holds do not change.
  void RebaseHolds();

  int Capacity() const { return capacity_; }
  int WordCount() const { return wordCount_; }
  int Depth() const { return depth_; }
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  int Clock() const { return clock_; }
  int NodeFree(int node) const { return nodes_[node].free; }
  int NodeHoldUntil(int node) const { return nodes_[node].holdUntil; }
  // The number of ticks the node's range still counts as recently released.
  int RemainingHold(int node) const;

  // For tests of the clock's restart: moves the clock without ticking.
  void SetClockForTests(int clock) { clock_ = clock; }

 private:
  struct eNode {
    int free = 0;       // unused identifiers below capacity in the node's range
    int holdUntil = 0;  // clock value until which the range was recently released
  };

  bool AllocateBelow(int node, int level, int& id);
  // The first identifier of a node's range and the range's width.
  int64_t NodeStart(int node, int level) const;
  int64_t NodeWidth(int level) const { return int64_t{1} << (depth_ - level + 5); }
  int LeafOf(int id) const { return ((1 << leafLevel_) - 1) + id / 32; }

  int capacity_ = 0;
  int wordCount_ = 0;
  int depth_ = 0;
  int leafLevel_ = 0;
  std::vector<uint32_t> bitmap_;
  int clock_ = 0;
  std::vector<eNode> nodes_;
};
