// What the mesh tests share: loading a ".ply" file's bytes into a poly mesh
// on the recording device, and reading its buffers back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/buffer_stream.h"
#include "render/tests/image_files.h"
#include "view/mesh/poly_mesh.h"

namespace ViewTests {

// The magic checked and skipped, then the chunk stream, from a strict
// stream as the repository opens mesh files.
inline tRef<ePolyMesh> LoadPolyMesh(const std::string& bytes) {
  std::string copy = bytes;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  stream.SetFlags(IO::eStream::Strict);
  tRef<ePolyMesh> mesh(new ePolyMesh(), kAdoptRef);
  EXPECT_EQ(copy.substr(0, 4), "EPLY");
  stream.Skip(4);
  mesh->LoadPly(stream);
  return mesh;
}

inline std::vector<uint8_t> VertexBytes(eVideoMesh& mesh) {
  std::vector<uint8_t> bytes(static_cast<size_t>(mesh.stride) * static_cast<size_t>(mesh.vertexCount));
  if (const void* data = mesh.LockVertices(eVideoMesh::LockRead, 0, 0)) {
    std::memcpy(bytes.data(), data, bytes.size());
    mesh.UnlockVertices();
  }
  return bytes;
}

inline float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

}  // namespace ViewTests
