// The storage of a text that is usually empty or short: for an empty text, a
// pointer to one program-wide empty block that is never freed; a text of up
// to kInPlace - 1 characters is held in the object itself; a longer one is
// an owned heap copy. Display texts are made and dropped by the thousand
// (one per entry of a property listing), and most are a few characters.
#pragma once

#include <cstddef>

class SharedBuffer {
 public:
  // The characters held in place, with their terminator.
  static constexpr size_t kInPlace = 24;

  SharedBuffer() = default;
  explicit SharedBuffer(const char* text) { Assign(text); }
  SharedBuffer(const SharedBuffer& other) { Assign(other.data_); }
  SharedBuffer(SharedBuffer&& other) noexcept { Take(other); }
  SharedBuffer& operator=(const SharedBuffer& other);
  SharedBuffer& operator=(SharedBuffer&& other) noexcept;
  ~SharedBuffer() {
    if (IsOnHeap()) Release();
  }

  // A copy of the text (in place when short, else on the heap); null or
  // empty text shares the empty block. The previous copy is freed (after
  // copying, so the text may be our own).
  void Assign(const char* text);

  const char* c_str() const { return data_; }
  bool IsEmpty() const { return data_[0] == '\0'; }
  bool IsShared() const { return data_ == Empty(); }

  static const char* Empty();

 private:
  bool IsOnHeap() const { return data_ != Empty() && data_ != inPlace_; }
  // Frees a heap copy and leaves the empty block.
  void Release();
  // Takes the other's text (its heap copy, or the bytes held in place) and
  // leaves it the empty block; this holds nothing to free.
  void Take(SharedBuffer& other) noexcept;

  const char* data_ = Empty();
  char inPlace_[kInPlace];
};
