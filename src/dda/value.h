// The typed value container of the reflection layer. Every value that crosses
// it (a property read or written by path, an argument of a reflected
// function, an entry of a property listing) travels as raw bytes together
// with the run-time type of what they hold and a copy of the editor hints of
// the property it came from.
//
// Values are plain bytes: an int is 4, a float 4, a bool 1, a Vec3 12; the
// string-like types (std::string, eTag, eString, eResourceName) hold their
// characters with the terminating zero. Up to 12 bytes live in place, so the
// common values travel without a heap block; anything larger lives in one
// block that the value owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "dda/param_hints.h"
#include "io/buffer_stream.h"

struct eStringKey;

namespace IO {
class eStream;
}

namespace DDA {

class eValue {
 public:
  static constexpr size_t kInPlace = 12;

  // Empty, untyped, with the default hints.
  eValue() = default;
  eValue(const eValue& other);
  eValue(eValue&& other) noexcept;
  eValue& operator=(const eValue& other);
  eValue& operator=(eValue&& other) noexcept;
  ~eValue() { delete[] heap_; }

  // A data pointer for exactly n bytes; the size becomes n. In place up to 12
  // bytes while no heap block exists; otherwise the heap block when it is
  // large enough, else a new block of exactly n bytes (the old contents are
  // not kept).
  void* Reserve(size_t n);
  // Reserves n bytes, copies them and sets the type.
  void Assign(const void* source, const std::type_info* type, size_t n);
  // The text with its terminator; null counts as empty.
  void PackStr(const char* text, const std::type_info* type);

  // Copies n bytes into the destination when the stored type passes the
  // "Unpack" check against `type` (DDA::CheckType); otherwise leaves the
  // destination as it was and returns false.
  bool Unpack(void* destination, const std::type_info* type, size_t n) const;
  // The stored characters when the stored type passes the "UnpackStr" check,
  // else the program-wide empty text.
  const char* UnpackStr(const std::type_info* type) const;

  // Different types: false. Floats: equal within 0.00001. Otherwise the same
  // size and the same bytes.
  bool Equals(const eValue& other) const;

  // Stores the stream's whole data (start to data end) and sets the type.
  void FromStream(IO::eStream& stream, const std::type_info* type);
  // A read stream over the value's bytes, without a copy, after the "Unpack"
  // check of the stored type against `type`. A value that fails the check
  // (with checks switched off) gives an empty stream, never bytes of another
  // type. The stream is valid while the value is neither changed nor
  // destroyed.
  IO::eBufferStream ToStream(const std::type_info* type) const;

  // Typed shorthands for values stored as their plain bytes.
  template <class T>
  void Set(const T& value) {
    Assign(&value, &typeid(T), sizeof(T));
  }
  template <class T>
  bool Get(T& out) const {
    return Unpack(&out, &typeid(T), sizeof(T));
  }

  // Drops the bytes and the type; the hints stay.
  void Clear();

  const void* Data() const { return heap_ ? heap_ : inPlace_; }
  void* Data() { return heap_ ? heap_ : inPlace_; }
  size_t Size() const { return size_; }
  bool IsInPlace() const { return heap_ == nullptr; }

  const std::type_info* GetType() const { return type_; }
  void SetType(const std::type_info* type) { type_ = type; }

  eParamHints hints;

 private:
  alignas(8) unsigned char inPlace_[kInPlace] = {};
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // of the heap block
  unsigned char* heap_ = nullptr;
  const std::type_info* type_ = nullptr;
};

// Empties the list, then reads the blob of a std::vector<eStringKey> value
// (the 32-bit count, then each text in the stream's compact string encoding)
// and appends each text. Reading stops at the end of the stored bytes, so a
// count larger than the data never reads past them.
void UnpackStringKeys(const eValue& value, std::vector<eStringKey>& list);

}  // namespace DDA
