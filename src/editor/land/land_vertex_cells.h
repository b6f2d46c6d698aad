// The vertices of the land's big mesh sorted by where they stand, for brushes
// that move vertices: a brush step then visits the vertices under its square
// and hardly any more, where walking the faces of the mesh cells about it
// visits every corner of some thousands of faces.
//
// For a mesh grid cell the list holds, once each, the vertices of the faces
// listed in the cell and its eight neighbours whose position lies in the
// cell, sorted into kSplit x kSplit squares of the cell. A face is listed in
// the cell of its centroid, so a vertex inside the brush's square belongs to
// faces listed in its own cell or a neighbour: the lists give exactly the
// vertices of the faces the mesh cells about the square list (as long as no
// face reaches further than a cell from its centroid, as none of a land
// lattice does).
//
// A cell's list is made the first time it is asked for and kept while the
// mesh keeps its layout: the same vertex and index storage, the same grid,
// and the face lists of the nine cells it was made from unchanged (their
// storage and length). Vertices moving up and down keep it; anything that
// adds, removes or moves faces makes it again.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/box2.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

class eLandVertexCells {
 public:
  static constexpr int32_t kSplit = 4;

  // Calls visit(vertex) for every vertex standing in the mesh cells the
  // area overlaps, sorted into the parts of each cell the area overlaps
  // (a vertex outside the area may be visited; none inside is missed).
  template <class tVisit>
  void ForEachIn(const eBigMesh& mesh, const Box2& area, tVisit&& visit);

  // Drops every list.
  void Clear();

 private:
  struct eCellVertices {
    bool made = false;
    // Where the nine face lists were and how long, when the list was made.
    std::array<const uint32_t*, 9> faceLists{};
    std::array<uint32_t, 9> faceCounts{};
    std::vector<uint32_t> vertices;
    // The first vertex of each part of the cell, and the end.
    std::array<uint32_t, kSplit * kSplit + 1> parts{};
  };
  struct eKey {
    const eBigMesh* mesh = nullptr;
    const uint8_t* vertexData = nullptr;
    size_t vertexBytes = 0;
    const uint32_t* indexData = nullptr;
    size_t indexCount = 0;
    const void* cellData = nullptr;
    size_t cellCount = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float cellSize = 0.0f;
    int32_t stride = 0;
    bool operator==(const eKey&) const = default;
  };
  static eKey KeyOf(const eBigMesh& mesh);
  // Whether the cell's list was made from the face lists as they are now.
  static bool IsCurrent(const eBigMesh& mesh, int32_t x, int32_t y, const eCellVertices& cell);
  void Make(const eBigMesh& mesh, int32_t x, int32_t y, eCellVertices& cell);
  const eCellVertices& Cell(const eBigMesh& mesh, int32_t x, int32_t y);

  eKey key_;
  std::vector<eCellVertices> cells_;
};

// Inline: a brush step's inner loop.
template <class tVisit>
void eLandVertexCells::ForEachIn(const eBigMesh& mesh, const Box2& area, tVisit&& visit) {
  const eKey key = KeyOf(mesh);
  if (!(key == key_)) {
    Clear();
    key_ = key;
    cells_.resize(mesh.grid.cells.size());
  }
  const eBigMesh::eGrid& grid = mesh.grid;
  const int32_t cx0 = std::max(grid.CellCoordinate(area.min.x), grid.x0);
  const int32_t cy0 = std::max(grid.CellCoordinate(area.min.y), grid.y0);
  const int32_t cx1 = std::min(grid.CellCoordinate(area.max.x), grid.x1 - 1);
  const int32_t cy1 = std::min(grid.CellCoordinate(area.max.y), grid.y1 - 1);
  const float part = grid.cellSize / static_cast<float>(kSplit);
  for (int32_t y = cy0; y <= cy1; ++y) {
    for (int32_t x = cx0; x <= cx1; ++x) {
      const eCellVertices& cell = Cell(mesh, x, y);
      // The parts of the cell the area overlaps.
      const float left = static_cast<float>(x) * grid.cellSize;
      const float bottom = static_cast<float>(y) * grid.cellSize;
      const auto partOf = [part](float v) {
        return std::clamp(static_cast<int32_t>(std::floor(v / part)), 0, kSplit - 1);
      };
      const int32_t px0 = partOf(area.min.x - left);
      const int32_t px1 = partOf(area.max.x - left);
      const int32_t py0 = partOf(area.min.y - bottom);
      const int32_t py1 = partOf(area.max.y - bottom);
      for (int32_t py = py0; py <= py1; ++py) {
        const uint32_t begin = cell.parts[static_cast<size_t>(py * kSplit + px0)];
        const uint32_t end = cell.parts[static_cast<size_t>(py * kSplit + px1 + 1)];
        for (uint32_t i = begin; i < end; ++i) visit(cell.vertices[i]);
      }
    }
  }
}

}  // namespace SceneEditor
