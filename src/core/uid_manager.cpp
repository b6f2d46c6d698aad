#include "core/uid_manager.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/error.h"
#include "core/format.h"

eUIDManager::eUIDManager(int capacity) {
  capacity_ = std::max(capacity, 0);
  wordCount_ = static_cast<int>((static_cast<int64_t>(capacity_) + 31) / 32);
  depth_ = 0;
  while ((1 << depth_) < wordCount_) ++depth_;
  leafLevel_ = depth_;
  bitmap_.assign(static_cast<size_t>(wordCount_), 0u);
  clock_ = 0;
  nodes_.assign(size_t{1} << (depth_ + 1), eNode{});
  // Every node of the complete tree starts with the identifiers of its range
  // that lie below capacity.
  for (int level = 0; level <= depth_; ++level) {
    const int first = (1 << level) - 1;
    for (int node = first; node < first + (1 << level); ++node) {
      const int64_t inRange = static_cast<int64_t>(capacity_) - NodeStart(node, level);
      nodes_[node].free = static_cast<int>(std::clamp<int64_t>(inRange, 0, NodeWidth(level)));
    }
  }
}

void eUIDManager::Free() {
  std::vector<uint32_t>().swap(bitmap_);
  std::vector<eNode>().swap(nodes_);
  capacity_ = wordCount_ = depth_ = leafLevel_ = 0;
}

int64_t eUIDManager::NodeStart(int node, int level) const {
  return static_cast<int64_t>(node - ((1 << level) - 1)) * NodeWidth(level);
}

int eUIDManager::RemainingHold(int node) const { return std::max(nodes_[node].holdUntil - clock_, 0); }

bool eUIDManager::Allocate(int& id) {
  if (nodes_.empty()) return false;
  return AllocateBelow(0, 0, id);
}

bool eUIDManager::AllocateBelow(int node, int level, int& id) {
  if (nodes_[node].free <= 0 || NodeStart(node, level) >= capacity_) return false;

  if (level == leafLevel_) {
    const int word = node - ((1 << level) - 1);
    const uint32_t bits = bitmap_[word];
    const int bit = std::countr_one(bits);
    // Bits past the capacity are always clear, but they lie above every
    // identifier that can be free, so a free count above 0 finds one below.
    if (bits == 0xFFFFFFFFu || static_cast<int64_t>(word) * 32 + bit >= capacity_) {
      ERROR_RAISE(eFormat("non-empty leaf node doesn't contain any free ID"));
    }
    bitmap_[word] = bits | (1u << bit);
    --nodes_[node].free;
    id = word * 32 + bit;
    return true;
  }

  // The child whose range was released longer ago goes first, the lower one
  // when they are alike.
  const int left = 2 * node + 1;
  const int right = 2 * node + 2;
  const bool rightFirst = RemainingHold(right) < RemainingHold(left);
  const int first = rightFirst ? right : left;
  const int second = rightFirst ? left : right;
  if (AllocateBelow(first, level + 1, id) || AllocateBelow(second, level + 1, id)) {
    --nodes_[node].free;
    return true;
  }
  return false;
}

bool eUIDManager::Reserve(int id) {
  if (id < 0 || id >= capacity_) return false;
  uint32_t& word = bitmap_[id / 32];
  const uint32_t mask = 1u << (id % 32);
  if (word & mask) return false;
  word |= mask;
  for (int node = LeafOf(id);; node = (node - 1) / 2) {
    --nodes_[node].free;
    if (node == 0) break;
  }
  return true;
}

bool eUIDManager::Release(int id, int hold) {
  if (id < 0 || id >= capacity_) return false;
  uint32_t& word = bitmap_[id / 32];
  const uint32_t mask = 1u << (id % 32);
  if (!(word & mask)) return false;
  word &= ~mask;
  // A negative hold is no hold; one past the end of the int range lasts as
  // long as the clock can tell.
  const int holdUntil =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(clock_) + hold, 0, std::numeric_limits<int>::max()));
  for (int node = LeafOf(id);; node = (node - 1) / 2) {
    ++nodes_[node].free;
    nodes_[node].holdUntil = holdUntil;
    if (node == 0) break;
  }
  return true;
}

bool eUIDManager::IsUsed(int id) const {
  if (id < 0 || id >= capacity_) return false;
  return (bitmap_[id / 32] & (1u << (id % 32))) != 0;
}

int eUIDManager::Tick() {
  ++clock_;
  if (clock_ > kClockLimit) RebaseHolds();
  return clock_;
}

void eUIDManager::RebaseHolds() {
  for (eNode& node : nodes_) node.holdUntil = std::max(node.holdUntil - clock_, 0);
  clock_ = 0;
}
