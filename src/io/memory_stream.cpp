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

void eMemoryStream::Overflow() {
  // One call grows once; an empty buffer grows to at least one byte.
  const int64_t grown =
      growthStep_ > 0 ? int64_t{bufferSize_} + growthStep_ : std::max<int64_t>(2 * int64_t{bufferSize_}, 1);
  if (grown > std::numeric_limits<int32_t>::max()) ERROR_RAISE(eFormat("Not enough memory!"));
  auto* bigger = new (std::nothrow) uint8_t[static_cast<size_t>(grown)]();
  if (!bigger) ERROR_RAISE(eFormat("Not enough memory!"));
  const int32_t valid = std::clamp(dataEnd_, 0, bufferSize_);
  if (valid > 0) std::memcpy(bigger, buffer_, static_cast<size_t>(valid));
  delete[] buffer_;
  buffer_ = bigger;
  bufferSize_ = static_cast<int32_t>(grown);
}

std::string eMemoryStream::Describe() const { return "MemoryStream" + eBufferStream::Describe(); }

}  // namespace IO
