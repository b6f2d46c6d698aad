// The pool behind every render primitive. Pages of 512 slots, each slot the
// size of one primitive, are made when the last page is full and kept until
// the program ends; freed slots wait on a stack and the most recently freed
// one is handed out first. Nothing here takes a lock: the pool belongs to
// the thread that renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Render {

class ePrimitivePool {
 public:
  static constexpr uint32_t kSlotsPerPage = 512;

  struct eSlot {
    uint32_t page = 0;
    uint32_t slot = 0;
    bool operator==(const eSlot&) const = default;
  };

  // Starts with one empty page.
  ePrimitivePool();
  ~ePrimitivePool();
  ePrimitivePool(const ePrimitivePool&) = delete;
  ePrimitivePool& operator=(const ePrimitivePool&) = delete;

  // Room for one primitive: the last freed slot, else the next one of the
  // last page, else slot 0 of a new page.
  void* Allocate();
  // Gives the slot back. Null and pointers of no page are ignored.
  void Free(void* memory);
  // The page and slot of a pointer handed out; false for any other pointer.
  [[nodiscard]] bool Locate(const void* memory, eSlot& where) const;

  size_t GetPageCount() const { return pages_.size(); }
  size_t GetFreeCount() const { return free_.size(); }
  // Slots ever handed out from the page (never goes down).
  uint32_t GetHandedOut(size_t page) const;

 private:
  struct ePage;
  std::vector<std::unique_ptr<ePage>> pages_;
  std::vector<eSlot> free_;
};

// The pool of the program's primitives, made on first use and never
// destroyed (primitives held by static objects may outlive every other
// static).
ePrimitivePool& PrimitivePool();

}  // namespace Render
