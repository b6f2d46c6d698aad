// The entities written in the save under way: references climb through
// their parents only up to one of them, and link blocks are written for
// them only. A save adds every entity it writes, asks about few, and at its
// end takes away again everything it added.
//
// They are kept in an open-addressed table of addresses (linear probing,
// at most half full, with the number of times each was added), so that an
// insertion, a question and an erasure each cost a probe or two whatever
// the size of the map: no node allocated per entity, as a tree would, and
// nothing sorted. The table keeps its memory for the next save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eGameEntity;

namespace Scene {

class eWrittenEntities {
 public:
  void Insert(const eGameEntity* entity) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    eSlot& slot = slots_[Find(entity)];
    if (!slot.entity) {
      slot.entity = entity;
      ++used_;
    }
    ++slot.count;
    ++entries_;
  }
  bool Contains(const eGameEntity* entity) { return !slots_.empty() && slots_[Find(entity)].entity != nullptr; }
  // Every entry of an entity in the list goes.
  void Erase(const std::vector<eGameEntity*>& gone) {
    if (used_ == 0) return;
    for (const eGameEntity* entity : gone) {
      size_t hole = Find(entity);
      if (!slots_[hole].entity) continue;
      entries_ -= slots_[hole].count;
      --used_;
      // The entries after the hole in its run move back into it when their
      // own place does not lie between the hole and them, so that every
      // entry stays reachable from its place without marks of the erased.
      const size_t mask = slots_.size() - 1;
      for (size_t next = (hole + 1) & mask; slots_[next].entity; next = (next + 1) & mask) {
        ++probes_;
        const size_t home = Home(slots_[next].entity);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
          slots_[hole] = slots_[next];
          hole = next;
        }
      }
      slots_[hole] = eSlot{};
    }
  }
  size_t size() const { return entries_; }
  // The slots every insertion, question and erasure so far has looked at,
  // summed: the work the set has done.
  uint64_t GetProbes() const { return probes_; }

 private:
  struct eSlot {
    const eGameEntity* entity = nullptr;
    size_t count = 0;
  };

  size_t Home(const eGameEntity* entity) const {
    // Fibonacci hashing of the address: its top bits pick the place.
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> shift_);
  }
  // The slot of the entity, or the empty slot that ends its run.
  size_t Find(const eGameEntity* entity) {
    const size_t mask = slots_.size() - 1;
    size_t at = Home(entity);
    for (++probes_; slots_[at].entity && slots_[at].entity != entity; ++probes_) at = (at + 1) & mask;
    return at;
  }
  void Grow() {
    std::vector<eSlot> old = std::move(slots_);
    const size_t capacity = old.empty() ? kFirstCapacity : 2 * old.size();
    slots_.assign(capacity, eSlot{});
    shift_ = 64;
    for (size_t c = capacity; c > 1; c /= 2) --shift_;
    for (const eSlot& slot : old) {
      if (slot.entity) slots_[Find(slot.entity)] = slot;
    }
  }

  static constexpr size_t kFirstCapacity = 64;

  std::vector<eSlot> slots_;  // empty, or a power of two of them
  int shift_ = 64;            // 64 - log2 of the capacity
  size_t used_ = 0;           // slots holding an entity
  size_t entries_ = 0;        // insertions not erased, counting repeats
  uint64_t probes_ = 0;
};

}  // namespace Scene
