/*
 * Keeps the heap in one array, with the children of index i at 2i + 1 and 2i + 2. Every move goes
 * through Place, which also writes the new index into the record, and that is how Update finds an
 * entry without searching.
 */
#include "pather/priority_queue.h"

#include <algorithm>

#include "core/error.h"

namespace Pather {

namespace {

constexpr const char* kQueueSource = "ePriorityQueue";

}  // namespace

void ePriorityQueue::Grow(uint32_t capacity) {
  if (capacity < count_) Error::Report(kQueueSource, __LINE__, "bad memory allocation for PQ");
  if (capacity <= capacity_) return;
  std::unique_ptr<eEntry[]> grown(new eEntry[capacity]);
  // The entries keep their indices, so the records need no update.
  std::copy(entries_.get(), entries_.get() + count_, grown.get());
  entries_ = std::move(grown);
  capacity_ = capacity;
}

void ePriorityQueue::Push(float key, eSearchCell* cell, uint32_t record) {
  if (count_ == capacity_) Grow(capacity_ == 0 ? kFirstCapacity : capacity_ * 2);
  const uint32_t index = count_++;
  Place(index, eEntry{key, record, cell});
  SiftUp(index);
}

ePriorityQueue::eEntry ePriorityQueue::Pop() {
  const eEntry top = entries_[0];
  --count_;
  if (count_ > 0) {
    Place(0, entries_[count_]);
  }
  top.cell->SetHeapIndex(eSearchCell::kNotInHeap);
  if (count_ > 0) SiftDown(0);
  return top;
}

void ePriorityQueue::Update(eSearchCell* cell, float key) {
  const uint32_t index = cell->HeapIndex();
  // A popped record carries kNotInHeap, which lies past any count, and so ends here too.
  if (index >= count_) Error::Report(kQueueSource, __LINE__, "Attempting to update past end of heap!");
  const bool grew = key > entries_[index].key;
  entries_[index].key = key;
  if (grew) {
    SiftDown(index);
  } else {
    SiftUp(index);
  }
}

void ePriorityQueue::SiftUp(uint32_t index) {
  // The entry is held aside while larger parents move down, then written once. Key 2 at index 5
  // under keys 4 and 3 passes index 2 and ends at 0.
  const eEntry entry = entries_[index];
  while (index > 0) {
    const uint32_t parent = (index - 1) / 2;
    if (!(entry.key < entries_[parent].key)) break;
    Place(index, entries_[parent]);
    index = parent;
  }
  Place(index, entry);
}

void ePriorityQueue::SiftDown(uint32_t index) {
  const eEntry entry = entries_[index];
  for (;;) {
    const uint32_t left = 2 * index + 1;
    const uint32_t right = left + 1;
    uint32_t pick = index;
    float best = entry.key;
    if (left < count_ && entries_[left].key < best) {
      pick = left;
      best = entries_[left].key;
    }
    // Comparing with best picks the smaller child; equal children leave the left one chosen.
    if (right < count_ && entries_[right].key < best) pick = right;
    if (pick == index) break;
    Place(index, entries_[pick]);
    index = pick;
  }
  Place(index, entry);
}

}  // namespace Pather
