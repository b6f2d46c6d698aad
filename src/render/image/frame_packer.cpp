/*
 * Finds a page size for a list of rectangles and a place on it for each. Pack sorts the entries,
 * has BuildCandidates refill candidates_ and FilterCandidates drop sizes that cannot work, then
 * runs TryPage on the rest until one takes every entry. The sort must come first, because
 * filtering looks at the first entry and placing follows the list's order.
 */
#include "render/image/frame_packer.h"

#include <algorithm>
#include <cstdlib>

namespace Bitmap {

namespace {

int32_t ShortSide(const Rect& r) { return std::min(r.right - r.left, r.bottom - r.top); }
int32_t LongSide(const Rect& r) { return std::max(r.right - r.left, r.bottom - r.top); }

}  // namespace

eFramePacker& eFramePacker::Get() {
  static eFramePacker packer;
  return packer;
}

bool eFramePacker::Pack(std::vector<ePackEntry>& entries, tPoint2<int32_t>& pageSize) {
  // A single entry needs no gap around it.
  const int32_t padding = entries.size() == 1 ? 0 : packer_.Padding();
  std::sort(entries.begin(), entries.end(), [](const ePackEntry& a, const ePackEntry& b) {
    if (ShortSide(a.rect) != ShortSide(b.rect)) return ShortSide(a.rect) > ShortSide(b.rect);
    return LongSide(a.rect) > LongSide(b.rect);
  });
  BuildCandidates();
  if (entries.empty() || !FilterCandidates(entries, padding)) return false;
  const std::vector<ePackEntry> unplaced = entries;
  for (const tPoint2<int32_t>& page : candidates_) {
    if (TryPage(entries, page, padding)) {
      pageSize = page;
      return true;
    }
    // The failed try may have moved some rectangles, so the next size starts from the copy, which
    // was taken after the sort and keeps its order.
    entries = unplaced;
  }
  return false;
}

void eFramePacker::BuildCandidates() {
  candidates_.clear();
  for (int32_t w = 1; w <= kMaxWidth; w *= 2) {
    for (int32_t h = 1; h <= kMaxHeight; h *= 2) candidates_.emplace_back(w, h);
  }
  // Stable, so pages equal in area and squareness stay in build order: 32 x 64 comes before 64 x
  // 32.
  std::stable_sort(candidates_.begin(), candidates_.end(), [](const tPoint2<int32_t>& a, const tPoint2<int32_t>& b) {
    const int64_t areaA = int64_t{a.x} * a.y;
    const int64_t areaB = int64_t{b.x} * b.y;
    if (areaA != areaB) return areaA < areaB;
    return std::abs(a.x - a.y) < std::abs(b.x - b.y);
  });
}

bool eFramePacker::FilterCandidates(const std::vector<ePackEntry>& entries, int32_t padding) {
  int64_t total = 0;
  for (const ePackEntry& entry : entries) {
    // Two 30 x 30 entries without padding total 1800, which rules out 32 x 32 (1024) but not 32 x
    // 64 (2048).
    total += int64_t{entry.rect.right - entry.rect.left + padding} * (entry.rect.bottom - entry.rect.top + padding);
  }
  const int32_t longest = LongSide(entries.front().rect);
  std::erase_if(candidates_, [&](const tPoint2<int32_t>& page) {
    return int64_t{page.x} * page.y < total || (page.x < longest && page.y < longest);
  });
  return !candidates_.empty();
}

bool eFramePacker::TryPage(std::vector<ePackEntry>& entries, const tPoint2<int32_t>& page, int32_t padding) {
  eRectPacker packer(padding);
  packer.AddFree(Rect(0, 0, page.x, page.y));
  for (ePackEntry& entry : entries) {
    if (!packer.Place(entry.rect)) return false;
  }
  return true;
}

}  // namespace Bitmap
