/*
 * Builds and checks the per-cell vertex lists that ForEachIn walks. ForEachIn first compares
 * KeyOf's result with the stored key and drops every list when they differ; Cell then asks
 * IsCurrent whether one list still matches its nine face lists, and has Make build it again if
 * not.
 */
#include "editor/land/land_vertex_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace SceneEditor {

eLandVertexCells::eKey eLandVertexCells::KeyOf(const eBigMesh& mesh) {
  eKey key;
  key.mesh = &mesh;
  key.vertexData = mesh.vertexCopy.data();
  key.vertexBytes = mesh.vertexCopy.size();
  key.indexData = mesh.indexList.data();
  key.indexCount = mesh.indexList.size();
  key.cellData = mesh.grid.cells.data();
  key.cellCount = mesh.grid.cells.size();
  key.x0 = mesh.grid.x0;
  key.y0 = mesh.grid.y0;
  key.x1 = mesh.grid.x1;
  key.y1 = mesh.grid.y1;
  key.cellSize = mesh.grid.cellSize;
  key.stride = mesh.stride;
  return key;
}

void eLandVertexCells::Clear() {
  key_ = eKey();
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<eCellVertices>().swap(cells_);
}

bool eLandVertexCells::IsCurrent(const eBigMesh& mesh, int32_t x, int32_t y, const eCellVertices& cell) {
  if (!cell.made) return false;
  size_t n = 0;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx, ++n) {
      const uint32_t* faces = nullptr;
      uint32_t count = 0;
      if (mesh.grid.Contains(x + dx, y + dy)) {
        const eBigMeshFaceList& list = mesh.grid.cells[static_cast<size_t>(mesh.grid.CellIndex(x + dx, y + dy))].faces;
        faces = list.data();
        count = static_cast<uint32_t>(list.size());
      }
      // A neighbour off the grid compares as null and 0, just as Make stored it; n must run in the
      // same order in both.
      if (faces != cell.faceLists[n] || count != cell.faceCounts[n]) return false;
    }
  }
  return true;
}

void eLandVertexCells::Make(const eBigMesh& mesh, int32_t x, int32_t y, eCellVertices& cell) {
  const eBigMesh::eGrid& grid = mesh.grid;
  const size_t stride = static_cast<size_t>(std::max(mesh.stride, 0));
  const size_t vertexCount = stride > 0 ? mesh.vertexCopy.size() / stride : 0;
  const uint32_t faceCount = mesh.GetFaceCount();
  const float part = grid.cellSize / static_cast<float>(kSplit);
  const float left = static_cast<float>(x) * grid.cellSize;
  const float bottom = static_cast<float>(y) * grid.cellSize;
  // (part << 32 | vertex) of every corner standing in the cell.
  std::vector<uint64_t> found;
  size_t n = 0;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx, ++n) {
      cell.faceLists[n] = nullptr;
      cell.faceCounts[n] = 0;
      if (!grid.Contains(x + dx, y + dy)) continue;
      const eBigMeshFaceList& list = grid.cells[static_cast<size_t>(grid.CellIndex(x + dx, y + dy))].faces;
      cell.faceLists[n] = list.data();
      cell.faceCounts[n] = static_cast<uint32_t>(list.size());
      for (const uint32_t face : list) {
        if (face >= faceCount) continue;
        for (size_t corner = 0; corner < 3; ++corner) {
          const uint32_t vertex = mesh.indexList[3 * size_t{face} + corner];
          if (vertex >= vertexCount) continue;
          float p[2];
          std::memcpy(p, mesh.vertexCopy.data() + vertex * stride, sizeof p);
          // Faces of the neighbours bring in corners from outside; keeping only those standing
          // here puts a vertex in one cell's list.
          if (grid.CellCoordinate(p[0]) != x || grid.CellCoordinate(p[1]) != y) continue;
          // With a cell size of 100 a part is 25 wide, so 30 past the left edge gives 1. The clamp
          // catches rounding at the cell's edges.
          const int32_t px = std::clamp(static_cast<int32_t>(std::floor((p[0] - left) / part)), 0, kSplit - 1);
          const int32_t py = std::clamp(static_cast<int32_t>(std::floor((p[1] - bottom) / part)), 0, kSplit - 1);
          found.push_back(static_cast<uint64_t>(py * kSplit + px) << 32 | vertex);
        }
      }
    }
  }
  // The part sits in the high bits, so sorting groups by part; a corner shared by several faces
  // gives equal values, which unique removes.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  cell.vertices.clear();
  cell.vertices.reserve(found.size());
  size_t at = 0;
  // An empty part begins where the next one does: 3, 0 and 2 vertices give starts 0, 3, 3 and then
  // 5. Neighbouring parts of a row thus read as one run.
  for (int32_t i = 0; i < kSplit * kSplit; ++i) {
    cell.parts[static_cast<size_t>(i)] = static_cast<uint32_t>(cell.vertices.size());
    for (; at < found.size() && (found[at] >> 32) == static_cast<uint64_t>(i); ++at) {
      cell.vertices.push_back(static_cast<uint32_t>(found[at]));
    }
  }
  cell.parts[kSplit * kSplit] = static_cast<uint32_t>(cell.vertices.size());
  cell.made = true;
}

const eLandVertexCells::eCellVertices& eLandVertexCells::Cell(const eBigMesh& mesh, int32_t x, int32_t y) {
  // The cell must lie in the grid, and cells_ must already be sized to it, as ForEachIn sees to.
  eCellVertices& cell = cells_[static_cast<size_t>(mesh.grid.CellIndex(x, y))];
  if (!IsCurrent(mesh, x, y, cell)) Make(mesh, x, y, cell);
  return cell;
}

}  // namespace SceneEditor
