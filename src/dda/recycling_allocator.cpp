#include "dda/recycling_allocator.h"

#include <new>

namespace DDA::Recycling {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif

constexpr size_t kGrain = 16;
constexpr size_t kClasses = kLargest / kGrain;

struct eLink {
  eLink* next;
};

// Plain data, so that it stays usable to the thread's very end.
struct eKept {
  eLink* heads[kClasses] = {};
  size_t bytes = 0;
  bool closed = false;  // the thread is ending: nothing more is kept
};

thread_local eKept t_kept;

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

// The class of a size: blocks of class c hold (c + 1) * kGrain bytes.
size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

}  // namespace

void* Allocate(size_t bytes) {
  if (!kKeep || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
  const size_t index = ClassOf(bytes);
  eKept& kept = t_kept;
  if (eLink* link = kept.heads[index]) {
    kept.heads[index] = link->next;
    kept.bytes -= (index + 1) * kGrain;
    return link;
  }
  return ::operator new((index + 1) * kGrain);
}

void Free(void* memory, size_t bytes) noexcept {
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

size_t KeptBytes() { return t_kept.bytes; }

}  // namespace DDA::Recycling
