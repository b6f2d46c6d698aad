// A stream over a buffer the caller owns. The buffer never moves or grows:
// reading or writing past it sets PastEnd (and raises when Strict); a write
// that does not fit stops at the buffer end and drops the rest.
#pragma once

#include "io/stream.h"

namespace IO {

class eBufferStream : public eStream {
 public:
  // `valid` bytes of the buffer are data; a negative `valid` makes all
  // `length` bytes data. The stream starts lenient (not Strict).
  eBufferStream(void* buffer, int32_t length, int32_t valid = -1);
  ~eBufferStream() override;

  [[nodiscard]] bool Flush() override;
  void Overflow() override;
  void Underflow() override;
  std::string Describe() const override;
  // Makes the stream writable and strict.
  virtual void SetStrict();

 protected:
  eBufferStream() = default;
};

}  // namespace IO
