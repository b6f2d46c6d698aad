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

  int32_t GetGrowthStep() const { return growthStep_; }

 private:
  int32_t growthStep_;
};

}  // namespace IO
