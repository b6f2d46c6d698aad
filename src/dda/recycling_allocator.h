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

namespace DDA {

namespace Recycling {

constexpr size_t kLargest = 512;
constexpr size_t kKeptBytes = size_t{4} << 20;

// At least `bytes` bytes, aligned as operator new aligns.
void* Allocate(size_t bytes);
// A block from Allocate with the same `bytes`.
void Free(void* memory, size_t bytes) noexcept;
// The bytes kept on the calling thread (for tests).
size_t KeptBytes();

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
