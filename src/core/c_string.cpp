/*
 * Copies a C string into an owned buffer, which is reused while the text fits and released on
 * null.
 */
#include "core/c_string.h"

#include <cstring>

namespace Core {

void eCString::Assign(const char* text) {
  if (!text) {
    buffer_.reset();
    capacity_ = 0;
    return;
  }
  const size_t size = std::strlen(text) + 1;
  if (buffer_ && size <= capacity_) {
    // memmove allows text to point into this same buffer.
    std::memmove(buffer_.get(), text, size);
    return;
  }
  auto bigger = std::make_unique_for_overwrite<char[]>(size);
  std::memcpy(bigger.get(), text, size);
  buffer_ = std::move(bigger);
  capacity_ = size;
}

}  // namespace Core
