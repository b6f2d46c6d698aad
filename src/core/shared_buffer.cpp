#include "core/shared_buffer.h"

#include <cstring>
#include <utility>

namespace {
constexpr char kEmptyBlock[1] = {'\0'};
}  // namespace

const char* SharedBuffer::Empty() { return kEmptyBlock; }

SharedBuffer::SharedBuffer(SharedBuffer&& other) noexcept : data_(std::exchange(other.data_, Empty())) {}

SharedBuffer& SharedBuffer::operator=(const SharedBuffer& other) {
  if (this != &other) Assign(other.data_);
  return *this;
}

SharedBuffer& SharedBuffer::operator=(SharedBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, Empty());
  }
  return *this;
}

void SharedBuffer::Assign(const char* text) {
  const char* next = Empty();
  if (text != nullptr && text[0] != '\0') {
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    next = copy;
  }
  Release();
  data_ = next;
}

void SharedBuffer::Release() {
  if (data_ != Empty()) delete[] data_;
  data_ = Empty();
}
