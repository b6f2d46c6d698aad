// Asking for a memory line ahead of its use: a loop that reads scattered
// memory (one record of a large grid per item, say) names the line an item
// a few places ahead will read, so that the misses overlap instead of
// stalling one after another.
//
// A hint only: nothing is read, and an address that is not mapped does not
// fault. The compiler's own prefetch is not used because GCC removes it as
// dead code whenever its address came through a branch (a clamp), which is
// the usual case.
#pragma once

namespace Core {

inline void PrefetchLine(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

}  // namespace Core
