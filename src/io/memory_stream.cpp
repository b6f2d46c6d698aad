#include "io/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/error.h"
#include "core/format.h"

namespace IO {

eMemoryStream::eMemoryStream(int32_t initialSize, int32_t growthStep) : growthStep_(std::max(growthStep, 0)) {
  flags_ = ModeWrite | Strict;
  Allocate(std::max(initialSize, 0), 0);
}

// Unlike its caller-buffer base, a memory stream owns its buffer.
eMemoryStream::~eMemoryStream() {
  delete[] buffer_;
  buffer_ = nullptr;
}

int64_t eMemoryStream::NextSize(int64_t size) const {
  return growthStep_ > 0 ? size + growthStep_ : std::max<int64_t>(2 * size, 1);
}

void eMemoryStream::Resize(int64_t size, int64_t filledFrom, int64_t filledTo) {
  if (size > std::numeric_limits<int32_t>::max()) ERROR_RAISE(eFormat("Not enough memory!"));
  auto* bigger = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (!bigger) ERROR_RAISE(eFormat("Not enough memory!"));
  const int32_t valid = std::clamp(dataEnd_, 0, bufferSize_);
  if (valid > 0) std::memcpy(bigger, buffer_, static_cast<size_t>(valid));
  // Past the data the buffer reads as zeros, except where the caller writes
  // at once.
  const auto zero = [&](int64_t from, int64_t to) {
    if (to > from) std::memset(bigger + from, 0, static_cast<size_t>(to - from));
  };
  const int64_t skipFrom = std::clamp<int64_t>(filledFrom, valid, size);
  const int64_t skipTo = std::clamp<int64_t>(filledTo, skipFrom, size);
  zero(valid, skipFrom);
  zero(skipTo, size);
  delete[] buffer_;
  buffer_ = bigger;
  bufferSize_ = static_cast<int32_t>(size);
}

void eMemoryStream::Overflow() {
  // One call grows once; an empty buffer grows to at least one byte.
  Resize(NextSize(bufferSize_));
}

void eMemoryStream::GrowFor(int32_t n) {
  // The size that Overflow, called each time the buffer is full, would end
  // with; a size past what 32 bits count is refused by Resize.
  const int64_t needed = int64_t{cursor_} + n;
  int64_t size = bufferSize_;
  while (size < needed && size <= std::numeric_limits<int32_t>::max()) size = NextSize(size);
  // eStream::Write copies the n bytes at the cursor straight after.
  if (size != bufferSize_) Resize(size, cursor_, int64_t{cursor_} + n);
}

std::string eMemoryStream::Describe() const { return "MemoryStream" + eBufferStream::Describe(); }

}  // namespace IO
