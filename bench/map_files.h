// The generated map of the benchmarks that measure a map's files: its
// terrain mesh of 512 x 512 squares (of 256 units, two faces each over
// shared vertices, gently rolling) and its heightmap file of 512 x 512 cells
// of rolling hills (version 2, every cell of the kinds "ground"); either of
// another size on request.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "view/big_mesh/big_mesh.h"

namespace Bench {

inline constexpr int kMapSquares = 512;
inline constexpr float kMapStep = 256.0f;
inline constexpr int kMapCells = 512;

inline tRef<eBigMesh> MakeMapTerrain(int squares = kMapSquares) {
  constexpr int kStride = 36;
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = kStride;
  mesh->fvf = eBigMesh::DefaultFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = eBigMesh::DefaultFormat;
  mesh->AddSubMesh(sub);
  mesh->AddVertices((squares + 1) * (squares + 1));
  for (int y = 0; y <= squares; ++y) {
    for (int x = 0; x <= squares; ++x) {
      const float p[3] = {x * kMapStep, y * kMapStep, 40.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f)};
      std::memcpy(mesh->vertexCopy.data() + static_cast<size_t>(y * (squares + 1) + x) * kStride, p, sizeof p);
    }
  }
  mesh->indexList.reserve(static_cast<size_t>(squares) * squares * 6);
  for (int y = 0; y < squares; ++y) {
    for (int x = 0; x < squares; ++x) {
      const auto a = static_cast<uint32_t>(y * (squares + 1) + x);
      const uint32_t c = a + squares + 1;
      for (const uint32_t v : {a, a + 1, c, c, a + 1, c + 1}) mesh->indexList.push_back(v);
    }
  }
  mesh->indexCount = static_cast<int32_t>(mesh->indexList.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  return mesh;
}

inline int16_t MapHillHeight(int x, int y) {
  return static_cast<int16_t>(60.0 * std::sin(x * 0.05) * std::cos(y * 0.043) + 25.0 * std::sin((x + y) * 0.11));
}

// The heightmap file, written field by field: the hills, or level ground at
// height 0.
inline std::string MapHeightmapBytes(int cells = kMapCells, bool flat = false) {
  std::string out;
  const auto put = [&out](const void* data, size_t size) { out.append(static_cast<const char*>(data), size); };
  const uint8_t head[2] = {10, 2};
  put(head, 2);
  const int16_t size[2] = {static_cast<int16_t>(cells), static_cast<int16_t>(cells)};
  put(size, 4);
  const float offset[2] = {0.0f, 0.0f};
  put(offset, 8);
  out += "MAP0";
  out += std::string("\x01\x01\x06ground", 9);
  out += "MAP1";
  out += std::string("\x01\x01\x06ground", 9);
  out += "GRID";
  for (int y = 0; y < cells; ++y) {
    for (int x = 0; x < cells; ++x) {
      const int16_t h = flat ? int16_t{0} : MapHillHeight(x, y);
      put(&h, 2);
      const uint8_t kinds[2] = {1, 1};
      put(kinds, 2);
    }
  }
  return out;
}

}  // namespace Bench
