// Big meshes for the pool-item and big poly view tests: a soup of separate
// triangles (no vertex shared, so its vertex count is three times its face
// count) and the cell list of a whole grid.
#pragma once

#include <cstring>

#include "bply_fixtures.h"
#include "view/big_mesh/big_mesh.h"

namespace ViewTests {

// `faces` separate triangles, 10 units apart in rows of 200; one sub-mesh,
// the grid built.
inline tRef<eBigMesh> SoupMesh(int32_t faces) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(kBigStride);
  mesh->fvf = kBigFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kBigFormat;
  mesh->AddSubMesh(sub);
  mesh->AddVertices(3 * faces);
  for (int32_t f = 0; f < faces; ++f) {
    const float x = static_cast<float>(f % 200) * 10;
    const float y = static_cast<float>(f / 200) * 10;
    const float corners[3][3] = {{x, y, 0}, {x + 5, y, 0}, {x, y + 5, 0}};
    for (int c = 0; c < 3; ++c) {
      std::memcpy(mesh->vertexCopy.data() + static_cast<size_t>(3 * f + c) * kBigStride, corners[c], 12);
      mesh->indexList.push_back(static_cast<uint32_t>(3 * f + c));
    }
  }
  mesh->indexCount = static_cast<int32_t>(mesh->indexList.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  return mesh;
}

// Every cell of the grid, row by row.
inline eBigMesh::eCellRange AllCells(eBigMesh& mesh) {
  eBigMesh::eCellRange range;
  range.mesh = &mesh;
  for (int32_t y = mesh.grid.y0; y < mesh.grid.y1; ++y) {
    for (int32_t x = mesh.grid.x0; x < mesh.grid.x1; ++x) range.cells.push_back(tPoint2<int>(x, y));
  }
  return range;
}

}  // namespace ViewTests
