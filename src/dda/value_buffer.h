// A small byte-string holder: the entries of value lists, the names of
// vector items and the known names of vector files. Texts of up to 26
// characters (27 bytes with the terminator) live in place; longer ones in one
// heap block that the buffer owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace DDA {

class eValueBuffer {
 public:
  static constexpr size_t kInPlace = 27;

  eValueBuffer() { inPlace_[0] = 0; }
  explicit eValueBuffer(const char* text) : eValueBuffer() { Assign(text); }
  eValueBuffer(const eValueBuffer& other) : eValueBuffer() { CopyFrom(other); }
  eValueBuffer(eValueBuffer&& other) noexcept;
  eValueBuffer& operator=(const eValueBuffer& other);
  eValueBuffer& operator=(eValueBuffer&& other) noexcept;
  ~eValueBuffer() { Release(); }

  // Stores the text with its terminator, reusing the present storage when it
  // is large enough; null counts as empty.
  void Assign(const char* text);
  // Stores the text in fresh storage: the old heap block is freed first.
  void AssignString(const char* text);
  // Room for n bytes: in place up to 27, else a heap block of exactly n bytes
  // (the old contents are not kept). Returns the data pointer.
  char* Reserve(size_t n);
  // Frees the heap block; the buffer is empty and in place again.
  void Release();

  const char* c_str() const { return heap_ ? heap_ : inPlace_; }
  char* Data() { return heap_ ? heap_ : inPlace_; }
  // The bytes in use, the terminator of a text included.
  size_t Size() const { return heap_ ? heapSize_ : inPlaceSize_; }
  bool IsInPlace() const { return heap_ == nullptr; }
  std::string_view View() const { return std::string_view(c_str()); }

 private:
  void CopyFrom(const eValueBuffer& other);

  char inPlace_[kInPlace];
  uint8_t inPlaceSize_ = 0;
  char* heap_ = nullptr;
  uint32_t heapSize_ = 0;
  uint32_t heapCapacity_ = 0;
};

}  // namespace DDA
