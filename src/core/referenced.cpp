#include "core/referenced.h"

#include <new>

#include "core/error.h"
#include "core/format.h"

namespace {

// Allocations made by eReferenced::operator new on this thread whose object
// has not been constructed yet. A constructor claims the entry whose block
// holds it, so a local or a member built while a heap object is pending (for
// example in the heap object's constructor arguments) is never taken for the
// heap object, and nested allocations each find their own entry. Nesting is
// shallow: the list holds one or two entries at a time.
struct ePendingAllocation {
  const char* begin;
  const char* end;
};

constexpr int kMaxPending = 32;

struct ePendingList {
  ePendingAllocation entries[kMaxPending];
  int count = 0;

  void Add(const void* memory, size_t size) {
    if (count == kMaxPending) {
      // Deeper nesting than any real construction: forget the oldest mark,
      // whose object then simply counts as not heap-created (never deleted).
      for (int i = 1; i < kMaxPending; ++i) entries[i - 1] = entries[i];
      --count;
    }
    const char* begin = static_cast<const char*>(memory);
    entries[count++] = ePendingAllocation{begin, begin + size};
  }

  // Removes the newest entry whose block holds the address; false when none.
  bool Claim(const void* address) {
    const char* at = static_cast<const char*>(address);
    for (int i = count - 1; i >= 0; --i) {
      if (at >= entries[i].begin && at < entries[i].end) {
        for (int k = i + 1; k < count; ++k) entries[k - 1] = entries[k];
        --count;
        return true;
      }
    }
    return false;
  }
};

thread_local ePendingList t_pending;

}  // namespace

void* eReferenced::operator new(size_t size) {
  void* memory = ::operator new(size);
  t_pending.Add(memory, size);
  return memory;
}

void eReferenced::operator delete(void* memory, size_t size) {
  if (!memory) return;
  t_pending.Claim(memory);
  ::operator delete(memory, size);
}

eReferenced::eReferenced() {
  if (t_pending.Claim(this)) {
    count_ = 1;
    flags_ = kHeapCreated;
  }
}

eReferenced::eReferenced(const eReferenced&) : eReferenced() {}

void eReferenced::AddRef() {
  if (count_ >= kMaxCount - 1) {
    count_ = kMaxCount;
    ERROR_RAISE(eFormat("Reference count overflow"));
  }
  ++count_;
}

uint16_t eReferenced::Release() {
  if (count_ == 0) {
    ERROR_WARNING("Reference count underflow: released an object that holds no reference");
    return 0;
  }
  const uint16_t count = --count_;
  if (count == 0 && (flags_ & kHeapCreated)) delete this;
  return count;
}
