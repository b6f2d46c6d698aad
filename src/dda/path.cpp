/*
 * Splits text into path components, joins them back and orders whole paths. Each component owns
 * its name either in its inline buffer or in a heap block, and a non-null heap pointer decides
 * which one is read, so whatever changes a name keeps pointer, length and inline bytes in step.
 */
#include "dda/path.h"

#include <utility>

namespace DDA {

ePathItem::ePathItem(ePathItem&& other) noexcept
    : index(other.index), heap_(other.heap_), heapLength_(other.heapLength_) {
  std::memcpy(inline_, other.inline_, kInline);
  // The source gives up the block, or both destructors would delete it; it is left with an empty
  // name but keeps its index.
  other.heap_ = nullptr;
  other.heapLength_ = 0;
  other.inline_[0] = 0;
  other.inline_[kInline - 1] = 0;
}

ePathItem& ePathItem::operator=(const ePathItem& other) {
  if (this != &other) {
    if (other.heap_) {
      SetName(other.Name());
    } else {
      // Name() prefers the heap block, so it has to go before the inline bytes, whose last one
      // carries the length, can count.
      delete[] heap_;
      heap_ = nullptr;
      heapLength_ = 0;
      std::memcpy(inline_, other.inline_, kInline);
    }
    index = other.index;
  }
  return *this;
}

ePathItem& ePathItem::operator=(ePathItem&& other) noexcept {
  if (this != &other) {
    delete[] heap_;
    std::memcpy(inline_, other.inline_, kInline);
    heap_ = other.heap_;
    heapLength_ = other.heapLength_;
    index = other.index;
    other.heap_ = nullptr;
    other.heapLength_ = 0;
    other.inline_[0] = 0;
    other.inline_[kInline - 1] = 0;
  }
  return *this;
}

void ePathItem::SetName(std::string_view name) {
  // With kInline at 25, a name of 23 characters stays in place and one of 24 goes to the heap.
  if (name.size() < kInline - 1) {
    // Copy first: the name may be this item's own text.
    char copy[kInline];
    std::memcpy(copy, name.data(), name.size());
    delete[] heap_;
    heap_ = nullptr;
    heapLength_ = 0;
    std::memcpy(inline_, copy, name.size());
    inline_[name.size()] = 0;
    inline_[kInline - 1] = static_cast<char>(name.size());
    return;
  }
  // The old block is freed only after the copy, since the name may view it; if the allocation
  // throws, the item is unchanged.
  char* block = new char[name.size() + 1];
  std::memcpy(block, name.data(), name.size());
  block[name.size()] = 0;
  delete[] heap_;
  heap_ = block;
  heapLength_ = name.size();
  inline_[0] = 0;
  inline_[kInline - 1] = 0;
}

// The text must not view this path's own names, which are destroyed before it is read.
// "video//full_screen" gives two components and clears the group bit.
void ePath::Assign(std::string_view text) {
  items_.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) items_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  SetGroup(text.empty() || text.back() == '/');
}

// Indices are not written, so x[2]/a becomes "x/a".
std::string ePath::ToString() const {
  std::string text;
  for (const ePathItem& item : items_) {
    if (!text.empty() && text.back() != '/') text += '/';
    text += item.Name();
  }
  if (IsGroup()) {
    if (!text.empty() && text.back() != '/') text += '/';
  } else if (!text.empty() && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

int ComparePaths(const ePath& a, const ePath& b) {
  const size_t common = std::min(a.Size(), b.Size());
  for (size_t i = 0; i < common; ++i) {
    const int names = a[i].Name().compare(b[i].Name());
    if (names != 0) return names < 0 ? -1 : 1;
    // A missing index on either side decides nothing: x[2]/a against x/b goes on to compare a with
    // b.
    if (a[i].HasIndex() && b[i].HasIndex() && a[i].index != b[i].index) return a[i].index < b[i].index ? -1 : 1;
  }
  if (a.Size() == b.Size()) return 0;
  return a.Size() < b.Size() ? -1 : 1;
}

// Zero means equal names, indices and lengths; the group bit is not compared, so a set takes
// "video" and "video/" for one path.
int ComparePathsTotal(const ePath& a, const ePath& b) {
  const size_t common = std::min(a.Size(), b.Size());
  for (size_t i = 0; i < common; ++i) {
    const int names = a[i].Name().compare(b[i].Name());
    if (names != 0) return names < 0 ? -1 : 1;
    // -1 (no index) sorts before every index.
    if (a[i].index != b[i].index) return a[i].index < b[i].index ? -1 : 1;
  }
  if (a.Size() == b.Size()) return 0;
  return a.Size() < b.Size() ? -1 : 1;
}

}  // namespace DDA
