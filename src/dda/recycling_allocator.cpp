#include "dda/recycling_allocator.h"

#include <new>

namespace DDA::Recycling {

namespace Detail {

thread_local constinit eKept t_kept;

namespace {

// Frees the kept blocks when the thread ends; blocks freed after that (by
// objects destroyed at exit) go to the heap at once.
struct eDrain {
  ~eDrain() {
    eKept& kept = t_kept;
    kept.closed = true;
    for (eLink*& head : kept.heads) {
      while (eLink* link = head) {
        head = link->next;
        ::operator delete(link);
      }
    }
    kept.bytes = 0;
  }
};

}  // namespace

void* AllocateFromHeap(size_t bytes) {
  if (!kKeep || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
  return ::operator new((ClassOf(bytes) + 1) * kGrain);
}

void FreeSlowly(void* memory, size_t bytes) noexcept {
  if (!memory) return;
  if (!kKeep || bytes == 0 || bytes > kLargest) {
    ::operator delete(memory);
    return;
  }
  const size_t index = ClassOf(bytes);
  const size_t size = (index + 1) * kGrain;
  eKept& kept = t_kept;
  if (kept.closed || kept.bytes + size > kKeptBytes) {
    ::operator delete(memory);
    return;
  }
  if (kept.bytes == 0) {
    // Set up once per thread, before the first block is kept.
    thread_local eDrain drain;
    (void)drain;
  }
  kept.heads[index] = new (memory) eLink{kept.heads[index]};
  kept.bytes += size;
}

}  // namespace Detail

size_t KeptBytes() { return Detail::t_kept.bytes; }

}  // namespace DDA::Recycling
