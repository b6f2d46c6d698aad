// An owned C string that may be null: the value of a named parameter. A new
// text reuses the buffer when it fits.
#pragma once

#include <cstddef>
#include <memory>

namespace Core {

class eCString {
 public:
  eCString() = default;
  explicit eCString(const char* text) { Assign(text); }
  eCString(const eCString& other) { Assign(other.Get()); }
  eCString& operator=(const eCString& other) {
    if (this != &other) Assign(other.Get());
    return *this;
  }
  eCString(eCString&& other) noexcept = default;
  eCString& operator=(eCString&& other) noexcept = default;

  // Stores a copy of the text, in the present buffer when the text fits (the
  // text may lie inside it), else in a new one; null frees the buffer.
  void Assign(const char* text);
  // The text, or null.
  const char* Get() const { return buffer_.get(); }

 private:
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;  // bytes, the terminator included
};

}  // namespace Core
