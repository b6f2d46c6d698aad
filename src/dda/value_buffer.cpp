/*
 * Keeps a byte string either in an in-place array or in one owned heap block. heap_ decides which
 * is live: while it is set, the in-place bytes and size are ignored. Assign and CopyFrom get room
 * from Reserve and then fill it, and Release returns to the empty in-place state.
 */
#include "dda/value_buffer.h"

#include <cstring>
#include <utility>

namespace DDA {

eValueBuffer::eValueBuffer(eValueBuffer&& other) noexcept
    : inPlaceSize_(other.inPlaceSize_),
      heap_(other.heap_),
      heapSize_(other.heapSize_),
      heapCapacity_(other.heapCapacity_) {
  std::memcpy(inPlace_, other.inPlace_, kInPlace);
  // The source gives up the block, so its destructor can't free it a second time, and still reads
  // as an empty text.
  other.heap_ = nullptr;
  other.heapSize_ = other.heapCapacity_ = 0;
  other.inPlaceSize_ = 0;
  other.inPlace_[0] = 0;
}

eValueBuffer& eValueBuffer::operator=(const eValueBuffer& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

eValueBuffer& eValueBuffer::operator=(eValueBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(inPlace_, other.inPlace_, kInPlace);
    inPlaceSize_ = other.inPlaceSize_;
    heap_ = other.heap_;
    heapSize_ = other.heapSize_;
    heapCapacity_ = other.heapCapacity_;
    other.heap_ = nullptr;
    other.heapSize_ = other.heapCapacity_ = 0;
    other.inPlaceSize_ = 0;
    other.inPlace_[0] = 0;
  }
  return *this;
}

void eValueBuffer::CopyFrom(const eValueBuffer& other) {
  const size_t n = other.Size();
  // Reserve(0) would write no terminator, so an empty source goes through Release, which does.
  if (n == 0) {
    Release();
    return;
  }
  char* data = Reserve(n);
  std::memcpy(data, other.c_str(), n);
}

char* eValueBuffer::Reserve(size_t n) {
  if (heap_) {
    // A block that is large enough stays in use even when n would fit in place.
    if (heapCapacity_ >= n) {
      heapSize_ = static_cast<uint32_t>(n);
      return heap_;
    }
    Release();
  }
  // A text of 26 characters needs 27 bytes and stays in place; one of 27 characters needs 28 and
  // takes the heap.
  if (n <= kInPlace) {
    inPlaceSize_ = static_cast<uint8_t>(n);
    return inPlace_;
  }
  heap_ = new char[n];
  heapSize_ = heapCapacity_ = static_cast<uint32_t>(n);
  return heap_;
}

void eValueBuffer::Assign(const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  // The text may lie in this buffer: place it through a copy when it does.
  const char* begin = c_str();
  // memcpy must not get overlapping ranges, as with Assign(c_str() + 1).
  if (text >= begin && text < begin + (heap_ ? heapCapacity_ : kInPlace)) {
    eValueBuffer copy;
    std::memcpy(copy.Reserve(n), text, n);
    *this = std::move(copy);
    return;
  }
  std::memcpy(Reserve(n), text, n);
}

void eValueBuffer::AssignString(const char* text) {
  Release();
  Assign(text);
}

void eValueBuffer::Release() {
  delete[] heap_;
  heap_ = nullptr;
  heapSize_ = heapCapacity_ = 0;
  inPlaceSize_ = 0;
  inPlace_[0] = 0;
}

}  // namespace DDA
