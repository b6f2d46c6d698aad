// The open list of the searches: a binary min-heap of (key, record)
// entries. Each record keeps its heap position in the low 27 bits of its
// state word, written at every move, so a record's key can be changed in
// place. Ties never move an entry: sift-up stops at a parent whose key is
// not greater, sift-down takes a child only when it is strictly smaller.
//
// A queue grows by doubling from 512 entries at first use and never
// shrinks; a search empties it at its start and keeps its storage.
#pragma once

#include <cstdint>
#include <memory>

namespace Pather {

// A search record: the cost from the start and the state word (heap index
// bits 0-26, the step that reached it bits 27-29, open bit 30, closed bit
// 31).
struct eSearchCell {
  static constexpr uint32_t kIndexMask = 0x07FFFFFFu;
  // The heap index of a record not in the heap: no valid index has it.
  static constexpr uint32_t kNotInHeap = kIndexMask;
  static constexpr uint32_t kParentShift = 27;
  static constexpr uint32_t kParentMask = 0x7u << kParentShift;
  static constexpr uint32_t kOpen = 1u << 30;
  static constexpr uint32_t kClosed = 1u << 31;

  uint32_t HeapIndex() const { return bits & kIndexMask; }
  void SetHeapIndex(uint32_t index) { bits = (bits & ~kIndexMask) | (index & kIndexMask); }
  uint32_t ParentDir() const { return (bits & kParentMask) >> kParentShift; }
  void SetParentDir(uint32_t dir) { bits = (bits & ~kParentMask) | ((dir << kParentShift) & kParentMask); }
  bool IsOpen() const { return (bits & kOpen) != 0; }
  bool IsClosed() const { return (bits & kClosed) != 0; }
  void SetOpen(bool on) { bits = on ? (bits | kOpen) : (bits & ~kOpen); }
  void SetClosed(bool on) { bits = on ? (bits | kClosed) : (bits & ~kClosed); }

  float g = 0.0f;
  uint32_t bits = 0;
};

class ePriorityQueue {
 public:
  static constexpr uint32_t kFirstCapacity = 512;

  // The record number rides along for the searches whose records do not
  // lie in one array of search cells (it fills the entry's padding).
  struct eEntry {
    float key = 0.0f;
    uint32_t record = 0;
    eSearchCell* cell = nullptr;
  };

  ePriorityQueue() = default;
  ePriorityQueue(const ePriorityQueue&) = delete;
  ePriorityQueue& operator=(const ePriorityQueue&) = delete;
  ePriorityQueue(ePriorityQueue&&) noexcept = default;
  ePriorityQueue& operator=(ePriorityQueue&&) noexcept = default;

  // Count 0; the storage stays.
  void Clear() { count_ = 0; }
  bool IsEmpty() const { return count_ == 0; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }

  void Push(float key, eSearchCell* cell, uint32_t record = 0);
  // The entry of the smallest key; its record's heap index becomes the
  // not-in-heap mark. The queue must not be empty.
  eEntry Pop();
  // The record's key changes in place: sift down when it grew, else up. An
  // index at or past the count is fatal.
  void Update(eSearchCell* cell, float key);
  // The storage for at least the capacity; below the count is fatal.
  void Grow(uint32_t capacity);

  const eEntry& At(uint32_t index) const { return entries_[index]; }

 private:
  void Place(uint32_t index, const eEntry& entry) {
    entries_[index] = entry;
    entry.cell->SetHeapIndex(index);
  }
  void SiftUp(uint32_t index);
  void SiftDown(uint32_t index);

  std::unique_ptr<eEntry[]> entries_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace Pather
