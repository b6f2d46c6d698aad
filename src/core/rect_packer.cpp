#include "core/rect_packer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

int64_t Area(const Rect& r) {
  return (static_cast<int64_t>(r.right) - r.left) * (static_cast<int64_t>(r.bottom) - r.top);
}

// The list that every placement rebuilds, reused so that placing allocates
// nothing once it has grown; one per thread, so packers on different threads
// never share it.
thread_local std::vector<Rect> t_scratch;

}  // namespace

bool eRectPacker::Place(Rect& rect) {
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  if (width < 0 || height < 0) return false;
  const int64_t w = width + padding_;
  const int64_t h = height + padding_;

  // Best area fit: the first of the free rectangles that leave the least
  // unused area.
  size_t best = free_.size();
  int64_t bestWaste = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < free_.size(); ++i) {
    const Rect& f = free_[i];
    if (static_cast<int64_t>(f.right) - f.left < w || static_cast<int64_t>(f.bottom) - f.top < h) continue;
    const int64_t waste = Area(f) - w * h;
    if (waste < bestWaste) {
      bestWaste = waste;
      best = i;
    }
  }
  if (best == free_.size()) return false;

  // The chosen rectangle holds w x h from its corner, so the sums stay in range.
  const Rect chosen = free_[best];
  free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
  const Rect placed(chosen.left, chosen.top, chosen.left + static_cast<int32_t>(w),
                    chosen.top + static_cast<int32_t>(h));

  // The two maximal remainders of the chosen rectangle: below and right of
  // the placement.
  const Rect below(chosen.left, placed.bottom, chosen.right, chosen.bottom);
  const Rect right(placed.right, chosen.top, chosen.right, chosen.bottom);
  if (!IsEmpty(below)) free_.push_back(below);
  if (!IsEmpty(right)) free_.push_back(right);

  // Every free rectangle that overlaps the placement is replaced by its parts
  // outside it: left, top, right, bottom.
  t_scratch.clear();
  for (const Rect& r : free_) {
    const Rect overlap(std::max(r.left, placed.left), std::max(r.top, placed.top), std::min(r.right, placed.right),
                       std::min(r.bottom, placed.bottom));
    if (IsEmpty(overlap)) {
      t_scratch.push_back(r);
      continue;
    }
    const Rect parts[] = {
        Rect(r.left, r.top, overlap.left, r.bottom),
        Rect(r.left, r.top, r.right, overlap.top),
        Rect(overlap.right, r.top, r.right, r.bottom),
        Rect(r.left, overlap.bottom, r.right, r.bottom),
    };
    for (const Rect& part : parts) {
      if (!IsEmpty(part)) t_scratch.push_back(part);
    }
  }
  PruneContained(t_scratch);
  free_.swap(t_scratch);

  // The padding stays reserved in the page but is not part of the result.
  rect.Set(placed.left, placed.top, placed.right - padding_, placed.bottom - padding_);
  return true;
}

void eRectPacker::PruneContained(std::vector<Rect>& list) {
  // Pairs are compared in list order. A removal cannot make two remaining
  // rectangles contain each other, so the scan goes on from the pair it
  // stopped at: the pairs before it were already found apart.
  size_t i = 0;
  while (i < list.size()) {
    bool removedFirst = false;
    size_t j = i + 1;
    while (j < list.size()) {
      if (Inside(list[i], list[j])) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        removedFirst = true;
        break;
      }
      if (Inside(list[j], list[i])) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
    if (!removedFirst) ++i;
  }
}
