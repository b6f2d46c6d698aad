// Lands made in code for the terrain editor's tests and benchmarks: a big
// mesh from a list of positions and faces (position, normal up, white, one
// texture coordinate set: 36 bytes a vertex), a flat grid of squares, and
// the flat square a land patch presses into the heightmap.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "view/big_mesh/big_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"

namespace LandTests {

inline tRef<eBigMesh> MakeMesh(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
  constexpr uint32_t kFormat = 0x152;
  constexpr size_t kStride = 36;
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(kStride);
  mesh->fvf = kFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kFormat;
  mesh->AddSubMesh(sub);
  mesh->AddVertices(static_cast<int32_t>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const float vertex[9] = {p.x, p.y, p.z, 0, 0, 1, 0, p.x / 64, p.y / 64};
    uint8_t* at = mesh->vertexCopy.data() + i * kStride;
    std::memcpy(at, vertex, 24);
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(at + 24, &white, 4);
    std::memcpy(at + 28, vertex + 7, 8);
  }
  mesh->indexList = indices;
  mesh->indexCount = static_cast<int32_t>(indices.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  return mesh;
}

// cells x cells squares of `step` units from the origin, vertex (x, y) at
// index y (cells + 1) + x.
inline tRef<eBigMesh> FlatMesh(int32_t cells, float step) {
  const int32_t side = cells + 1;
  std::vector<Vec3> positions;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x)
      positions.emplace_back(static_cast<float>(x) * step, static_cast<float>(y) * step, 0.0f);
  }
  std::vector<uint32_t> indices;
  for (int32_t y = 0; y < cells; ++y) {
    for (int32_t x = 0; x < cells; ++x) {
      const auto a = static_cast<uint32_t>(y * side + x);
      const uint32_t b = a + 1, c = a + static_cast<uint32_t>(side), d = c + 1;
      for (const uint32_t index : {a, b, d, a, d, c}) indices.push_back(index);
    }
  }
  return MakeMesh(positions, indices);
}

// A view of one flat square, [0, size] x [0, size] at height z facing up
// (position, normal, one texture coordinate set), as a land patch's "land"
// bone carries it.
inline tRef<ePolyView> FlatSquareView(float size, float z) {
  struct eVertex {
    Vec3 position;
    Vec3 normal;
    float u, v;
  };
  constexpr uint32_t kFormat = 0x112;
  tRef<ePolyMesh> mesh(new ePolyMesh(false), kAdoptRef);
  mesh->Create(kFormat, 4, 6);
  auto* vertices = static_cast<eVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0));
  const Vec3 up(0.0f, 0.0f, 1.0f);
  vertices[0] = {{0.0f, 0.0f, z}, up, 0.0f, 0.0f};
  vertices[1] = {{size, 0.0f, z}, up, 1.0f, 0.0f};
  vertices[2] = {{0.0f, size, z}, up, 0.0f, 1.0f};
  vertices[3] = {{size, size, z}, up, 1.0f, 1.0f};
  mesh->UnlockVertices();
  auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0));
  const uint16_t quad[6] = {0, 1, 3, 0, 3, 2};
  std::memcpy(indices, quad, sizeof quad);
  mesh->UnlockIndices();
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kFormat;
  sub.info->triangleCount = 2;
  mesh->subMeshes.push_back(std::move(sub));
  mesh->bounds = Box3(Vec3(0, 0, z), Vec3(size, size, z));
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  return view;
}

}  // namespace LandTests
