// Builds ".ply" files for the mesh tests and the fuzz seeds: the magic, then
// chunks appended one by one, each field as the format lays it out.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace ViewTests {

class ePlyWriter {
 public:
  explicit ePlyWriter(const char* magic = "EPLY") { bytes_.append(magic, 4); }

  ePlyWriter& Tag(const char* tag) {
    bytes_.append(tag, 4);
    return *this;
  }
  ePlyWriter& U8(uint32_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  ePlyWriter& U16(uint32_t value) {
    Platform::AppendLe16(bytes_, value);
    return *this;
  }
  ePlyWriter& U32(uint32_t value) {
    Platform::AppendLe32(bytes_, value);
    return *this;
  }
  ePlyWriter& F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
  }
  // The compact string form (short names only).
  ePlyWriter& Str(const std::string& text) {
    U8(static_cast<uint32_t>(text.size()));
    bytes_ += text;
    return *this;
  }

  // A MESH record of 16 bytes; the caller appends what its flags announce.
  ePlyWriter& Mesh(uint32_t format, uint32_t firstTriangle, uint32_t triangles, uint32_t flags) {
    return Tag("MESH").U32(format).U32(firstTriangle).U32(triangles).U32(flags);
  }
  ePlyWriter& Bounds(float x0, float y0, float z0, float x1, float y1, float z1) {
    return Tag("BNDS").F32(x0).F32(y0).F32(z0).F32(x1).F32(y1).F32(z1);
  }
  // A VERT header; the caller appends count x stride bytes.
  ePlyWriter& Vert(uint32_t count, uint32_t stride, uint32_t flags) {
    return Tag("VERT").U32(count).U16(stride).U16(flags);
  }
  ePlyWriter& Indices(std::initializer_list<uint16_t> indices) {
    Tag("INDX").U32(static_cast<uint32_t>(indices.size()));
    for (const uint16_t index : indices) U16(index);
    return *this;
  }
  // A position-only vertex, padded with `pad` bytes of 0.
  ePlyWriter& Position(float x, float y, float z, int pad = 0) {
    F32(x).F32(y).F32(z);
    bytes_.append(static_cast<size_t>(pad), '\0');
    return *this;
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace ViewTests
