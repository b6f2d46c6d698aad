/*
 * Holds one value of a run-time type as raw bytes, either in a small buffer inside the object or
 * in a heap block it owns. Writers get their storage and size from Reserve() and then set the
 * type; the unpacking methods pass CheckType() before they use the bytes. Since bytes are copied
 * with memcpy, a list of string keys is stored flattened, as a count followed by the strings.
 */
#include "dda/value.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/shared_buffer.h"
#include "core/tags.h"
#include "dda/type_registry.h"
#include "io/stream.h"

namespace DDA {

eValue::eValue(const eValue& other) : hints(other.hints) { Assign(other.Data(), other.type_, other.size_); }

// The in-place bytes are copied and the heap block changes owner. The source ends up empty and
// untyped, with no block to free twice.
eValue::eValue(eValue&& other) noexcept
    : hints(other.hints),
      size_(other.size_),
      capacity_(other.capacity_),
      heap_(std::exchange(other.heap_, nullptr)),
      type_(other.type_) {
  std::memcpy(inPlace_, other.inPlace_, kInPlace);
  other.size_ = 0;
  other.capacity_ = 0;
  other.type_ = nullptr;
}

eValue& eValue::operator=(const eValue& other) {
  if (this != &other) {
    hints = other.hints;
    Assign(other.Data(), other.type_, other.size_);
  }
  return *this;
}

eValue& eValue::operator=(eValue&& other) noexcept {
  // Without this test a self-move would free the block and then keep the dangling pointer.
  if (this != &other) {
    delete[] heap_;
    hints = other.hints;
    std::memcpy(inPlace_, other.inPlace_, kInPlace);
    size_ = other.size_;
    capacity_ = other.capacity_;
    heap_ = std::exchange(other.heap_, nullptr);
    type_ = other.type_;
    other.size_ = 0;
    other.capacity_ = 0;
    other.type_ = nullptr;
  }
  return *this;
}

// Sets the size and returns storage whose old contents must be treated as lost. Once a heap block
// exists it is kept even for small sizes: after 100 bytes, a request for 40 returns the same block
// with size 40 and capacity 100.
void* eValue::Reserve(size_t n) {
  if (!heap_ && n <= kInPlace) {
    size_ = static_cast<uint32_t>(n);
    return inPlace_;
  }
  if (heap_ && capacity_ >= n) {
    size_ = static_cast<uint32_t>(n);
    return heap_;
  }
  delete[] heap_;
  heap_ = new unsigned char[n];
  size_ = static_cast<uint32_t>(n);
  capacity_ = static_cast<uint32_t>(n);
  return heap_;
}

void eValue::Assign(const void* source, const std::type_info* type, size_t n) {
  // The source may be this value's own storage (self-assignment through a
  // copy): a new heap block would free it, so copy through a local first.
  if (n > 0 && source >= static_cast<const void*>(Data()) &&
      source < static_cast<const void*>(static_cast<const unsigned char*>(Data()) + size_)) {
    eValue copy(*this);
    // The offset into the old storage is applied to the copy, so a source that starts partway into
    // the value still yields the right bytes.
    Assign(static_cast<const unsigned char*>(copy.Data()) +
               (static_cast<const unsigned char*>(source) - static_cast<const unsigned char*>(Data())),
           type, n);
    return;
  }
  void* data = Reserve(n);
  if (n > 0) std::memcpy(data, source, n);
  type_ = type;
}

// The terminator is stored too: "abc" takes 4 bytes, and null becomes an empty text of 1 byte.
void eValue::PackStr(const char* text, const std::type_info* type) {
  if (!text) text = "";
  Assign(text, type, std::strlen(text) + 1);
}

// When fewer than n bytes are stored, the rest of the destination keeps its earlier contents.
bool eValue::Unpack(void* destination, const std::type_info* type, size_t n) const {
  if (!CheckType("Unpack", type_, type)) return false;
  // Never read past what is stored, whatever the caller asks for.
  std::memcpy(destination, Data(), n < size_ ? n : size_);
  return true;
}

// The result points into this value's storage, so it must not be used after the value is changed
// or destroyed.
const char* eValue::UnpackStr(const std::type_info* type) const {
  if (!CheckType("UnpackStr", type_, type) || size_ == 0) return SharedBuffer::Empty();
  const char* text = static_cast<const char*>(Data());
  // Text values carry their terminator; anything else is not handed out as a
  // C string that runs off the end.
  return text[size_ - 1] == '\0' ? text : SharedBuffer::Empty();
}

// Single floats match within 0.00001, so 1.0 equals 1.000005 but not 1.001, and NaN equals
// nothing. Other types, including vectors of floats, must match byte for byte.
bool eValue::Equals(const eValue& other) const {
  if (type_ != other.type_ && !(type_ && other.type_ && *type_ == *other.type_)) return false;
  if (type_ && *type_ == typeid(float) && size_ == sizeof(float) && other.size_ == sizeof(float)) {
    float a, b;
    std::memcpy(&a, Data(), sizeof a);
    std::memcpy(&b, other.Data(), sizeof b);
    return std::fabs(a - b) <= 0.00001f;
  }
  return size_ == other.size_ && std::memcmp(Data(), other.Data(), size_) == 0;
}

// Takes the whole stream from its start, wherever it stands, and then restores its position. A
// length of zero or less gives an empty value that still has the type.
void eValue::FromStream(IO::eStream& stream, const std::type_info* type) {
  const int32_t position = stream.GetPosition();
  const int32_t length = stream.GetLength();
  void* data = Reserve(static_cast<size_t>(length > 0 ? length : 0));
  stream.Seek(0);
  if (length > 0) stream.Read(data, length);
  stream.Seek(position);
  type_ = type;
}

IO::eBufferStream eValue::ToStream(const std::type_info* type) const {
  const bool accepted = CheckType("Unpack", type_, type);
  // A refused type gives a stream of length 0, so the reader finds no data instead of bytes of
  // another type.
  return IO::eBufferStream(const_cast<void*>(Data()), accepted ? static_cast<int32_t>(size_) : 0);
}

// Keeps the heap block for the next Reserve() and leaves the hints as they are.
void eValue::Clear() {
  size_ = 0;
  type_ = nullptr;
}

void UnpackStringKeys(const eValue& value, std::vector<eStringKey>& list) {
  list.clear();
  IO::eBufferStream stream = value.ToStream(&typeid(std::vector<eStringKey>));
  uint32_t count = 0;
  stream.Read(&count, sizeof count);
  std::string text;
  // The count comes from the data, so the end-of-stream flag also bounds the loop; the second
  // test, after the read, keeps a cut-off last string out of the list.
  for (uint32_t i = 0; i < count && !stream.HasFlags(IO::eStream::PastEnd); ++i) {
    stream.ReadString(text);
    if (stream.HasFlags(IO::eStream::PastEnd)) break;
    list.emplace_back(text);
  }
}

}  // namespace DDA
