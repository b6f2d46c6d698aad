/*
 * Hands out primitive-sized slots of raw memory and takes them back. Allocate empties the stack of
 * freed slots before it touches an unused one, so only the last page can hold slots that were
 * never handed out. Free turns a pointer back into page and slot through Locate. The pages are
 * held by pointer, so a growing page list never moves a slot in use.
 */
#include "render/primitive_pool.h"

#include <functional>

#include "render/primitive.h"

namespace Render {

// A slot is exactly one primitive: the page is an array of them in raw
// storage, so slot i starts i primitives after the first.
struct ePrimitivePool::ePage {
  alignas(ePrimitive) std::byte slots[kSlotsPerPage * sizeof(ePrimitive)];
  // Doubles as the index of the next unused slot, so freeing must not lower it.
  uint32_t handedOut = 0;

  std::byte* Slot(uint32_t index) { return slots + static_cast<size_t>(index) * sizeof(ePrimitive); }

  static_assert(sizeof(ePrimitive) % alignof(ePrimitive) == 0, "consecutive slots keep the primitive's alignment");
};

ePrimitivePool::ePrimitivePool() { pages_.push_back(std::make_unique<ePage>()); }

// Defined here because unique_ptr can delete a page only where its type is complete.
ePrimitivePool::~ePrimitivePool() = default;

void* ePrimitivePool::Allocate() {
  if (!free_.empty()) {
    const eSlot slot = free_.back();
    free_.pop_back();
    return pages_[slot.page]->Slot(slot.slot);
  }
  if (pages_.back()->handedOut == kSlotsPerPage) pages_.push_back(std::make_unique<ePage>());
  ePage& page = *pages_.back();
  return page.Slot(page.handedOut++);
}

void ePrimitivePool::Free(void* memory) {
  eSlot where;
  if (Locate(memory, where)) free_.push_back(where);
}

bool ePrimitivePool::Locate(const void* memory, eSlot& where) const {
  if (!memory) return false;
  // std::less orders pointers into unrelated arrays, which the built-in comparison does not
  // promise.
  const std::less<const void*> before;
  for (size_t page = 0; page < pages_.size(); ++page) {
    const std::byte* first = pages_[page]->slots;
    const std::byte* last = first + (kSlotsPerPage - 1) * sizeof(ePrimitive);
    if (before(memory, first) || before(last, memory)) continue;
    const size_t offset = static_cast<size_t>(static_cast<const std::byte*>(memory) - first);
    if (offset % sizeof(ePrimitive) != 0) return false;  // inside a slot, not at its start
    where.page = static_cast<uint32_t>(page);
    where.slot = static_cast<uint32_t>(offset / sizeof(ePrimitive));
    return true;
  }
  return false;
}

uint32_t ePrimitivePool::GetHandedOut(size_t page) const { return page < pages_.size() ? pages_[page]->handedOut : 0; }

ePrimitivePool& PrimitivePool() {
  static ePrimitivePool* pool = new ePrimitivePool();
  return *pool;
}

}  // namespace Render
