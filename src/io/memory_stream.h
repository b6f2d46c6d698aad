// A growable stream in memory that owns its buffer: undo records, save
// blocks and other in-memory data. It starts writable and strict.
#pragma once

#include "io/buffer_stream.h"

namespace IO {

class eMemoryStream : public eBufferStream {
 public:
  // Each time the buffer is full it grows by `growthStep` bytes, or doubles
  // when the step is 0.
  explicit eMemoryStream(int32_t initialSize = 0, int32_t growthStep = 0);
  ~eMemoryStream() override;

  void Overflow() override;
  std::string Describe() const override;

 protected:
  // Grows at once to the size the steps of Overflow would reach.
  void GrowFor(int32_t n) override;

  int32_t GetGrowthStep() const { return growthStep_; }

 private:
  // The buffer size after one growth step from `size`.
  int64_t NextSize(int64_t size) const;
  // The bytes from filledFrom to filledTo are left for the caller to fill;
  // the rest past the data are zeros.
  void Resize(int64_t size, int64_t filledFrom = 0, int64_t filledTo = 0);

  int32_t growthStep_;
};

}  // namespace IO
