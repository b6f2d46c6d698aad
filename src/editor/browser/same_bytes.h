// Whether two byte runs are equal, for the short names and paths the
// pickers and the entity catalogue compare by the thousand: up to sixteen
// bytes are compared as two words (or halves, or three bytes) that may
// overlap, without a library call; longer ones go to memcmp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace SceneEditor {

inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (size > 16) return std::memcmp(p, q, size) == 0;
  if (size >= 8) {
    uint64_t p0;
    uint64_t q0;
    uint64_t p1;
    uint64_t q1;
    std::memcpy(&p0, p, 8);
    std::memcpy(&q0, q, 8);
    std::memcpy(&p1, p + size - 8, 8);
    std::memcpy(&q1, q + size - 8, 8);
    return ((p0 ^ q0) | (p1 ^ q1)) == 0;
  }
  if (size >= 4) {
    uint32_t p0;
    uint32_t q0;
    uint32_t p1;
    uint32_t q1;
    std::memcpy(&p0, p, 4);
    std::memcpy(&q0, q, 4);
    std::memcpy(&p1, p + size - 4, 4);
    std::memcpy(&q1, q + size - 4, 4);
    return ((p0 ^ q0) | (p1 ^ q1)) == 0;
  }
  // None, or the first, middle and last of up to three.
  return size == 0 || (p[0] == q[0] && p[size / 2] == q[size / 2] && p[size - 1] == q[size - 1]);
}

}  // namespace SceneEditor
