#include "io/buffer_stream.h"

#include <algorithm>

namespace IO {

eBufferStream::eBufferStream(void* buffer, int32_t length, int32_t valid) {
  buffer_ = static_cast<uint8_t*>(buffer);
  bufferSize_ = buffer_ ? std::max(length, 0) : 0;
  dataEnd_ = valid < 0 ? bufferSize_ : std::min(valid, bufferSize_);
}

// The buffer is the caller's: forget it so that the base does not free it.
eBufferStream::~eBufferStream() { buffer_ = nullptr; }

bool eBufferStream::Flush() {
  ClearFlags(Dirty);
  dataEnd_ = std::max(dataEnd_, cursor_);
  return !HasFlags(WriteFailed);
}

void eBufferStream::Overflow() {
  // A direct access that ends exactly at the buffer end asks for room it
  // already has; only a cursor outside the buffer is past it.
  if (CursorInBuffer()) return;
  SetFlags(PastEnd);
  FailStrict("Attempt to write beyond the stream!");
}

void eBufferStream::Underflow() {
  SetFlags(PastEnd);
  FailStrict("Attempt to read beyond the stream!");
}

std::string eBufferStream::Describe() const { return "BufferStream" + eStream::Describe(); }

void eBufferStream::SetStrict() { SetFlags(ModeWrite | Strict); }

}  // namespace IO
