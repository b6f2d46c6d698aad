// The intrusive reference-counted base of shared objects (resources, views,
// bones, materials, ...). An object knows whether it was made by its class's
// own operator new: such an object starts with the creator's reference and is
// deleted by the Release that brings its count back to 0. The same class can
// also live as a member, a static or a local: then it starts at 0 and its
// count never deletes it.
//
// Counts are plain fields: shared objects are counted on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

class eReferenced {
 public:
  static constexpr uint16_t kMaxCount = 0xFFFF;

  // Allocates the object and marks the calling thread, so that the
  // constructor that follows knows it was heap-created.
  static void* operator new(size_t size);
  // Also runs when a constructor throws: a mark still pending for this
  // allocation is dropped, so it can never fall to a later object.
  static void operator delete(void* memory, size_t size);

  eReferenced();
  // A copy is a new object: it has its own count and heap mark.
  eReferenced(const eReferenced& other);
  eReferenced& operator=(const eReferenced&) { return *this; }
  virtual ~eReferenced() = default;

  // Count + 1. Reaching 65,535 is the fatal error "Reference count overflow";
  // the count stays at 65,535.
  void AddRef();
  // Count - 1, and the new count. A heap-created object is destroyed when the
  // count reaches 0: the caller must not touch it afterwards. Releasing at
  // count 0 is a caller error: it is reported as a warning and the count
  // stays 0.
  uint16_t Release();

  uint16_t RefCount() const { return count_; }
  bool IsHeapCreated() const { return (flags_ & kHeapCreated) != 0; }

 private:
  static constexpr uint16_t kHeapCreated = 0x0001;

  // Count and flags share one 32-bit word beside the table of virtual
  // operations.
  uint16_t count_ = 0;
  uint16_t flags_ = 0;
};
