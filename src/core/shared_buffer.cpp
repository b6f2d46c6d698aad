/*
 * Tells whether there is a heap array to free by comparing data_ with the addresses of the empty
 * block and inPlace_, so no separate flag is kept.
 */
#include "core/shared_buffer.h"

#include <cstring>

namespace {
constexpr char kEmptyBlock[1] = {'\0'};
}  // namespace

const char* SharedBuffer::Empty() { return kEmptyBlock; }

void SharedBuffer::Take(SharedBuffer& other) noexcept {
  // Bytes held in place must be copied, since a taken pointer would still point into the other
  // object.
  if (other.data_ == other.inPlace_) {
    std::memcpy(inPlace_, other.inPlace_, kInPlace);
    data_ = inPlace_;
  } else {
    data_ = other.data_;
  }
  other.data_ = Empty();
}

SharedBuffer& SharedBuffer::operator=(const SharedBuffer& other) {
  if (this != &other) Assign(other.data_);
  return *this;
}

SharedBuffer& SharedBuffer::operator=(SharedBuffer&& other) noexcept {
  if (this != &other) {
    // Take overwrites data_ without freeing it.
    if (IsOnHeap()) Release();
    Take(other);
  }
  return *this;
}

void SharedBuffer::Assign(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    if (IsOnHeap()) Release();
    data_ = Empty();
    return;
  }
  const size_t length = std::strlen(text);
  // 23 characters and the terminator fill the 24 bytes; 24 characters go to the heap.
  if (length < kInPlace) {
    // The text may lie in our own heap copy (copied out before it is freed)
    // or in place (the bytes may overlap).
    std::memmove(inPlace_, text, length + 1);
    if (IsOnHeap()) Release();
    data_ = inPlace_;
    return;
  }
  // Allocated before the release, so a throwing new leaves the old text intact.
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  if (IsOnHeap()) Release();
  data_ = copy;
}

void SharedBuffer::Release() {
  delete[] data_;
  data_ = Empty();
}
