// The simulation checksum: objects fold their state into it byte by byte
// (their AddToChecksum operations), so two runs of the same simulation can be
// compared by one number. The value is a running CRC-32 (reflected
// polynomial 0xEDB88320) started at 0xFFFFFFFF and kept without the final
// inversion.
#pragma once

#include <cstddef>
#include <cstdint>

class eChecksum {
 public:
  static constexpr uint32_t kStart = 0xFFFFFFFFu;

  // Folds the bytes into the running value.
  void Add(const void* data, size_t length);

  uint32_t GetValue() const { return value_; }

 private:
  uint32_t value_ = kStart;
};
