// Pages of fixed-size records for the repository's entries. Mounting a game
// tree creates tens of thousands of small entries; taking them from pages of
// 32,768 records makes a handful of allocations instead of one per entry, and
// a freed record is the next one handed out.
//
// A class uses a pool through its own operator new and delete:
//
//   static void* operator new(size_t size) { return Pool().Allocate(size); }
//   static void operator delete(void* record, size_t size) { Pool().Free(record, size); }
//
// Pages are only given back when the pool dies. The pool is locked, so a
// record may be made or freed on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace IO {

template <class T, size_t RecordsPerPage = 32768>
class tRecordPool {
 public:
  tRecordPool() = default;
  tRecordPool(const tRecordPool&) = delete;
  tRecordPool& operator=(const tRecordPool&) = delete;

  // A record of T. A class derived from T that does not have a pool of its
  // own is bigger than a record: it gets plain heap memory.
  void* Allocate(size_t size = sizeof(T)) {
    if (size > sizeof(T)) return ::operator new(size);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      const eSlot slot = free_.back();
      free_.pop_back();
      return pages_[slot.page]->Record(slot.index);
    }
    // Not make_unique: the records stay uninitialised until they are used.
    if (pages_.empty() || pages_.back()->used == RecordsPerPage) pages_.push_back(std::unique_ptr<ePage>(new ePage));
    ePage& page = *pages_.back();
    return page.Record(page.used++);
  }

  void Free(void* record, size_t size = sizeof(T)) {
    if (!record) return;
    if (size > sizeof(T)) {
      ::operator delete(record);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* bytes = static_cast<const std::byte*>(record);
    for (size_t page = 0; page < pages_.size(); ++page) {
      const std::byte* first = pages_[page]->storage;
      if (bytes >= first && bytes < first + sizeof(pages_[page]->storage)) {
        free_.push_back(eSlot{page, static_cast<size_t>(bytes - first) / sizeof(T)});
        return;
      }
    }
  }

  size_t PageCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_.size();
  }

 private:
  struct ePage {
    alignas(T) std::byte storage[sizeof(T) * RecordsPerPage];
    size_t used = 0;  // records handed out from this page so far
    void* Record(size_t index) { return storage + index * sizeof(T); }
  };
  struct eSlot {
    size_t page;
    size_t index;
  };

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ePage>> pages_;
  std::vector<eSlot> free_;
};

}  // namespace IO
