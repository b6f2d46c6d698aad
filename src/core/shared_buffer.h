// The storage of a text that is usually empty: an owned heap copy, or, for an
// empty text, a pointer to one program-wide empty block that is never freed.
#pragma once

#include <cstddef>

class SharedBuffer {
 public:
  SharedBuffer() = default;
  explicit SharedBuffer(const char* text) { Assign(text); }
  SharedBuffer(const SharedBuffer& other) { Assign(other.data_); }
  SharedBuffer(SharedBuffer&& other) noexcept;
  SharedBuffer& operator=(const SharedBuffer& other);
  SharedBuffer& operator=(SharedBuffer&& other) noexcept;
  ~SharedBuffer() { Release(); }

  // A heap copy of the text; null or empty text shares the empty block. The
  // previous copy is freed (after copying, so the text may be our own).
  void Assign(const char* text);

  const char* c_str() const { return data_; }
  bool IsEmpty() const { return data_[0] == '\0'; }
  bool IsShared() const { return data_ == Empty(); }

  static const char* Empty();

 private:
  void Release();

  const char* data_ = Empty();
};
