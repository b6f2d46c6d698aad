// The entities written in the save under way: references climb through
// their parents only up to one of them, and link blocks are written for
// them only. A save adds every entity it writes and asks about few, so they
// are kept as a sorted run with an unsorted tail of the latest: no node
// allocated per entity, as a tree would.
//
// The tail is merged in when it outgrows both a few dozen entries and the
// run itself, so that a save of n entities sorts and merges O(n log n)
// entries in all (merging every few dozen would move the whole run each
// time: quadratic in the entities a map holds). A question merges a tail of
// more than a few dozen first, so that it never scans a long one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class eGameEntity;

namespace Scene {

class eWrittenEntities {
 public:
  void Insert(const eGameEntity* entity) {
    entries_.push_back(entity);
    if (entries_.size() - sorted_ > std::max(kTail, sorted_)) Merge();
  }
  bool Contains(const eGameEntity* entity) {
    if (entries_.size() - sorted_ > kTail) Merge();
    const auto run = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    return std::binary_search(entries_.begin(), run, entity, Order()) ||
           std::find(run, entries_.end(), entity) != entries_.end();
  }
  // Every entry of an entity in the list goes.
  void Erase(const std::vector<eGameEntity*>& gone) {
    std::vector<const eGameEntity*> sortedGone(gone.begin(), gone.end());
    std::sort(sortedGone.begin(), sortedGone.end(), Order());
    const auto isGone = [&](const eGameEntity* entity) {
      return std::binary_search(sortedGone.begin(), sortedGone.end(), entity, Order());
    };
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), isGone), entries_.end());
    sorted_ = 0;
    Merge();
  }
  size_t size() const { return entries_.size(); }
  // The entries every merge so far has sorted or merged, summed: the work
  // the set has done.
  uint64_t GetMergedEntries() const { return mergedEntries_; }

 private:
  using Order = std::less<const eGameEntity*>;
  static constexpr size_t kTail = 32;

  void Merge() {
    const auto run = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::sort(run, entries_.end(), Order());
    std::inplace_merge(entries_.begin(), run, entries_.end(), Order());
    sorted_ = entries_.size();
    mergedEntries_ += entries_.size();
  }

  std::vector<const eGameEntity*> entries_;
  size_t sorted_ = 0;  // entries_[0, sorted_) is in order
  uint64_t mergedEntries_ = 0;
};

}  // namespace Scene
