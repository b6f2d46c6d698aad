// The allocator of paths and listings, and of other objects made and freed
// by the thousand (the blocks and values of an FX definition, at every
// read). Requests and property listings build and drop paths by the
// thousand (a listing holds a path per property, and all of them go at
// once), in sizes too large for the C library's quick lists. Blocks of up to kLargest bytes freed here are kept, per thread and
// per size class of 16 bytes, for the next request of their class on that
// thread, up to kKeptBytes per thread; larger blocks and those beyond the
// limit go back to the heap. A block may be freed on another thread than
// the one that took it: it is then kept there. The allocator has no state,
// so containers that use it copy, move and swap as with std::allocator.
//
// A sanitizer build keeps nothing, so that it still sees a block used after
// it was freed.
#pragma once

#include <cstddef>
#include <new>

#include "core/cache_prefetch.h"

namespace DDA {

namespace Recycling {

constexpr size_t kLargest = 512;
constexpr size_t kKeptBytes = size_t{4} << 20;

// At least `bytes` bytes, aligned as operator new aligns.
inline void* Allocate(size_t bytes);
// A block from Allocate with the same `bytes`.
inline void Free(void* memory, size_t bytes) noexcept;
// The bytes kept on the calling thread (for tests).
size_t KeptBytes();

// The calling thread's kept blocks, and the steps that reach the heap, for
// the inline taking and keeping of a block (recycling_allocator.cpp).
namespace Detail {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeep = false;
#else
constexpr bool kKeep = true;
#endif

constexpr size_t kGrain = 16;
constexpr size_t kLineBytes = 64;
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

extern thread_local constinit eKept t_kept;

// The class of a size of 1 to kLargest: blocks of class c hold (c + 1) *
// kGrain bytes.
constexpr size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

// A block from the heap (none kept of its class, too large or none kept at
// all).
void* AllocateFromHeap(size_t bytes);
// Keeps the block or gives it back to the heap, whatever the thread's state.
void FreeSlowly(void* memory, size_t bytes) noexcept;

}  // namespace Detail

inline void* Allocate(size_t bytes) {
  if constexpr (Detail::kKeep) {
    if (bytes - 1 < kLargest) {  // 1 to kLargest
      const size_t index = Detail::ClassOf(bytes);
      Detail::eKept& kept = Detail::t_kept;
      if (Detail::eLink* link = kept.heads[index]) {
        kept.heads[index] = link->next;
        kept.bytes -= (index + 1) * Detail::kGrain;
        // The next block of the class is usually taken soon (rows and paths
        // are made by the thousand) from blocks long unread: its lines are
        // asked for now, so that taking and filling it do not wait on them.
        if (const auto* next = reinterpret_cast<const char*>(link->next)) {
          for (size_t at = 0; at < (index + 1) * Detail::kGrain; at += Detail::kLineBytes) Core::PrefetchLine(next + at);
        }
        return link;
      }
    }
  }
  return Detail::AllocateFromHeap(bytes);
}

inline void Free(void* memory, size_t bytes) noexcept {
  if constexpr (Detail::kKeep) {
    if (memory && bytes - 1 < kLargest) {
      const size_t index = Detail::ClassOf(bytes);
      const size_t size = (index + 1) * Detail::kGrain;
      Detail::eKept& kept = Detail::t_kept;
      // Once something is kept the thread's drain is set up; a closed
      // thread keeps nothing (its count is zero from then on).
      if (kept.bytes != 0 && kept.bytes + size <= kKeptBytes) {
        kept.heads[index] = new (memory) Detail::eLink{kept.heads[index]};
        kept.bytes += size;
        return;
      }
    }
  }
  Detail::FreeSlowly(memory, bytes);
}

}  // namespace Recycling

template <class T>
struct eRecyclingAllocator {
  using value_type = T;

  eRecyclingAllocator() = default;
  template <class U>
  eRecyclingAllocator(const eRecyclingAllocator<U>&) noexcept {}

  T* allocate(size_t count) { return static_cast<T*>(Recycling::Allocate(count * sizeof(T))); }
  void deallocate(T* memory, size_t count) noexcept { Recycling::Free(memory, count * sizeof(T)); }

  template <class U>
  bool operator==(const eRecyclingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace DDA
