// Little-endian words in byte buffers: the order of every file format and
// pixel layout the platform reads and writes, whatever the machine's own.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

inline uint32_t LoadLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
inline uint32_t LoadLe32(const uint8_t* p) { return LoadLe16(p) | (LoadLe16(p + 2) << 16); }
inline void StoreLe16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t value) {
  StoreLe16(p, value);
  StoreLe16(p + 2, value >> 16);
}

// Appends the word's bytes, low first, to a byte string being built.
inline void AppendLe16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void AppendLe32(std::string& out, uint32_t value) {
  AppendLe16(out, value & 0xFFFF);
  AppendLe16(out, value >> 16);
}

}  // namespace Platform
