// Builds ".anm" files byte by byte for the animation tests and the fuzz
// target's seeds, and the mesh data blocks their frames carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "math/mat34.h"
#include "math/quaternion.h"

namespace BoneTests {

class eAnmWriter {
 public:
  eAnmWriter& Tag(const char* tag) {
    bytes_.append(tag, 4);
    return *this;
  }
  eAnmWriter& Int(int32_t value) { return Le(static_cast<uint32_t>(value), 4); }
  eAnmWriter& U16(uint32_t value) { return Le(value, 2); }
  eAnmWriter& U8(uint32_t value) { return Le(value, 1); }
  eAnmWriter& F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
  }
  eAnmWriter& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }

  // "EANM" version, "FRMS" count, "BMAP" and the names.
  eAnmWriter& Header(int32_t frames, const std::vector<std::string>& bones, int32_t version = 0x30000) {
    Tag("EANM").Int(version).Tag("FRMS").Int(frames).Tag("BMAP").Int(static_cast<int32_t>(bones.size()));
    for (const std::string& name : bones) Int(static_cast<int32_t>(name.size())).Raw(name);
    return *this;
  }

  // A full frame and its bone records.
  eAnmWriter& Full(int32_t frame) { return Tag("FRMN").Int(frame); }
  eAnmWriter& Bone(int32_t index) { return Tag("BONE").Int(index); }
  eAnmWriter& Matrix(const Mat34& m) {
    Tag("MATR");
    for (const Vec3* row : {&m.R0, &m.R1, &m.R2, &m.T}) F32(row->x).F32(row->y).F32(row->z);
    return *this;
  }
  eAnmWriter& Visible(int32_t shown) { return Tag("VISI").Int(shown); }
  eAnmWriter& Mesh(const std::string& data) { return Tag("MESH").Int(static_cast<int32_t>(data.size())).Raw(data); }

  // A compact frame: its number and record count, then Record for each.
  eAnmWriter& Compact(uint32_t frame, uint32_t records) { return Tag("FRM2").U16(frame).U8(records); }
  // The record's index and flags; the fields follow with Position,
  // Rotation and CompactMesh in that order.
  eAnmWriter& Record(uint32_t bone, uint32_t flags) { return U8(bone).U16(flags); }
  eAnmWriter& Position(const Vec3& p) { return F32(p.x).F32(p.y).F32(p.z); }
  // x, y, z of a unit quaternion with w >= 0.
  eAnmWriter& Rotation(const Quat& q) {
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    return F32(sign * q.x).F32(sign * q.y).F32(sign * q.z);
  }
  eAnmWriter& CompactMesh(const std::string& data) { return Int(static_cast<int32_t>(data.size())).Raw(data); }

  const std::string& Bytes() const { return bytes_; }

 private:
  eAnmWriter& Le(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }

  std::string bytes_;
};

// A block of mesh runs: each run's header, its vertex bytes, an optional
// box, and the end mark.
class eMeshRuns {
 public:
  eMeshRuns& Run(uint32_t first, uint32_t count, uint32_t flags) {
    Le(first, 4);
    Le(count, 2);
    return Le(flags, 2);
  }
  eMeshRuns& F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
  }
  eMeshRuns& Position(const Vec3& p) { return F32(p.x).F32(p.y).F32(p.z); }
  eMeshRuns& End() { return Run(0, 0, 0); }
  const std::string& Bytes() const { return bytes_; }

 private:
  eMeshRuns& Le(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }

  std::string bytes_;
};

}  // namespace BoneTests
