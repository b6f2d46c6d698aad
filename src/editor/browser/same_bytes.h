// Whether two byte runs are equal, for the short names and paths the
// pickers and the entity catalogue compare by the thousand: up to sixteen
// bytes are compared as two words (or halves, or three bytes) that may
// overlap, without a library call; longer ones go to memcmp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace SceneEditor {

namespace SameBytesDetail {
// The first and the last word of a run of one to two words' size (they
// overlap when it is shorter).
template <typename tWord>
inline bool SameEnds(const char* p, const char* q, size_t size) {
  tWord p0;
  tWord q0;
  tWord p1;
  tWord q1;
  std::memcpy(&p0, p, sizeof(tWord));
  std::memcpy(&q0, q, sizeof(tWord));
  std::memcpy(&p1, p + size - sizeof(tWord), sizeof(tWord));
  std::memcpy(&q1, q + size - sizeof(tWord), sizeof(tWord));
  return ((p0 ^ q0) | (p1 ^ q1)) == 0;
}
}  // namespace SameBytesDetail

inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (size > 16) return std::memcmp(p, q, size) == 0;
  if (size >= 8) return SameBytesDetail::SameEnds<uint64_t>(p, q, size);
  if (size >= 4) return SameBytesDetail::SameEnds<uint32_t>(p, q, size);
  // None, or the first, middle and last of up to three.
  return size == 0 || (p[0] == q[0] && p[size / 2] == q[size / 2] && p[size - 1] == q[size - 1]);
}

}  // namespace SceneEditor
