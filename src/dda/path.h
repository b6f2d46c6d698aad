// Property paths: the names of groups and properties joined by '/', as in
// "video/full_screen" or, for a group, "video/". A path is a list of items
// (a name and, for vector elements, an index) and a flag byte whose bit 0
// says that the path names a group rather than a property.
//
// Every request of the reflection layer carries two paths (where the handler
// currently declares, and what the request addresses) and every declaration
// compares against them, so an item keeps names of up to 23 characters in
// place and paths reuse their storage as they grow and shrink.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dda/recycling_allocator.h"

namespace DDA {

// One component of a path. The name compares byte for byte (property names
// are case-sensitive); the index is -1 when the component names no element.
class ePathItem {
 public:
  ePathItem() { inline_[kInline - 1] = 0; }
  explicit ePathItem(std::string_view name, int32_t index = -1) : index(index) {
    // A new item holds nothing yet: a short name is copied straight in
    // place (every push of a path, and a listing pushes thousands).
    if (name.size() < kInline - 1) {
      if (!name.empty()) std::memcpy(inline_, name.data(), name.size());
      inline_[name.size()] = 0;
      inline_[kInline - 1] = static_cast<char>(name.size());
      return;
    }
    inline_[kInline - 1] = 0;
    SetName(name);
  }
  ePathItem(const ePathItem& other) : index(other.index) {
    // A name held in place is copied as its bytes: listings copy every
    // component of the position into each entry's path.
    if (!other.heap_) {
      std::memcpy(inline_, other.inline_, kInline);
      return;
    }
    inline_[kInline - 1] = 0;
    SetName(other.Name());
  }
  ePathItem(ePathItem&& other) noexcept;
  ePathItem& operator=(const ePathItem& other);
  ePathItem& operator=(ePathItem&& other) noexcept;
  ~ePathItem() { delete[] heap_; }

  void SetName(std::string_view name);
  std::string_view Name() const { return heap_ ? std::string_view(heap_, heapLength_) : InlineName(); }
  // The name with a terminating zero.
  const char* CName() const { return heap_ ? heap_ : inline_; }
  bool HasIndex() const { return index >= 0; }

  // Name byte for byte, then the index when both components carry one: the
  // identity of a vector element.
  bool Matches(const ePathItem& other) const {
    return Name() == other.Name() && (index < 0 || other.index < 0 || index == other.index);
  }

  int32_t index = -1;

 private:
  // 23 characters, their terminator, and the length in the last byte (which
  // fills the padding before the heap pointer: the item is no larger).
  static constexpr size_t kInline = 25;

  std::string_view InlineName() const {
    return std::string_view(inline_, static_cast<unsigned char>(inline_[kInline - 1]));
  }

  char inline_[kInline];
  char* heap_ = nullptr;
  size_t heapLength_ = 0;
};

// A path's components, in storage kept for the next paths when freed.
using ePathItems = std::vector<ePathItem, eRecyclingAllocator<ePathItem>>;

class ePath {
 public:
  // Bit 0: the path names a group. Bit 1 is carried for the vector layer
  // (items that can be switched on and off).
  static constexpr uint8_t kGroup = 0x01;

  // Empty, naming the root group.
  ePath() = default;
  explicit ePath(std::string_view text) { Assign(text); }

  // Splits the text at every '/' (empty pieces are skipped) into components
  // without index; the group bit is set when the text is empty or ends with
  // '/', cleared otherwise.
  void Assign(std::string_view text);
  // The names joined by '/'; a trailing '/' only when the group bit is set
  // (and no '/' after a name that already ends with one).
  std::string ToString() const;

  // Removes every component; the flags stay.
  void Clear() { items_.clear(); }
  // Removes every component and sets the group bit.
  void Reset() {
    items_.clear();
    flags_ = kGroup;
  }

  // Room for `count` components, so that pushing up to that many allocates
  // nothing more.
  void Reserve(size_t count) { items_.reserve(count); }
  void Push(std::string_view name, int32_t index = -1) { items_.emplace_back(name, index); }
  void Push(const ePathItem& item) { items_.push_back(item); }
  void Pop() { items_.pop_back(); }

  size_t Size() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  ePathItem& operator[](size_t i) { return items_[i]; }
  const ePathItem& operator[](size_t i) const { return items_[i]; }
  ePathItem& Back() { return items_.back(); }
  const ePathItem& Back() const { return items_.back(); }
  const ePathItems& Items() const { return items_; }

  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  bool IsGroup() const { return (flags_ & kGroup) != 0; }
  void SetGroup(bool group) { flags_ = static_cast<uint8_t>(group ? (flags_ | kGroup) : (flags_ & ~kGroup)); }

 private:
  ePathItems items_;
  uint8_t flags_ = kGroup;
};

// The order of path sets: component by component, names byte for byte; two
// equal names whose components both carry an index are ordered by index; a
// path that is the beginning of another comes first. Returns <0, 0 or >0.
int ComparePaths(const ePath& a, const ePath& b);

// The order of path sets: ComparePaths, made total. ComparePaths lets a
// component without an index equal one with any index, which is no order a
// set can hold (x[2]/a, x/b and x[1]/c would go round in a circle); here a
// component without an index comes before the same name with one, and the
// rest is as ComparePaths orders.
int ComparePathsTotal(const ePath& a, const ePath& b);

struct ePathLess {
  bool operator()(const ePath& a, const ePath& b) const { return ComparePathsTotal(a, b) < 0; }
};

}  // namespace DDA
