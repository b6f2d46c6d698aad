// CRC-32 with the reflected polynomial 0xEDB88320, without the inversions:
// callers start from 0xFFFFFFFF and keep the running value as it is.
// Long inputs are folded with carry-less multiplication where the processor
// has it (several bytes per cycle, as fast as pack members are inflated),
// otherwise taken eight bytes per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Core {

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);
inline uint32_t Crc32Update(std::string_view bytes, uint32_t crc) {
  return Crc32Update(bytes.data(), bytes.size(), crc);
}

}  // namespace Core
