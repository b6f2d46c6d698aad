// The part of the land a brush stroke touches, for its undo: the stroke
// records, before each change, the place the change is about to write, and
// the region keeps the bytes found there the first time (the "before"). At
// the first undo the same places are read again (the "after"). Undo and redo
// write one or the other back, so a stroke costs the history what it
// touched, not the size of the map.
//
// Places are recorded in whole units:
// - mesh vertices one by one, for tools that report each vertex before
//   they write it (its whole vertex, position, normal and colour);
// - mesh grid cells: every face listed in a cell (its face word) and every
//   vertex of those faces;
//   a brush finds its faces through the same cells (eBigMesh::eCellRange),
//   so what it can move lies in the cells about its square whose boxes (which
//   hold their faces) meet the square, and those are the cells recorded;
// - heightmap tiles of kTileCells x kTileCells level-0 cells of the land
//   heightmap (heights, kinds and slope classes), with its height range.
// A unit is kept once however often it is recorded.
//
// Only strokes that keep the land's layout go here: the vertex, face and
// sub-mesh counts and the heightmap's grid must be what they were when the
// recording began (MatchesMesh, MatchesHeights); anything else is kept
// whole by the land operation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "math/box2.h"
#include "scene/terrain/heightmap.h"

class eBigMesh;

namespace SceneEditor::History {

class eLandRegion {
 public:
  static constexpr int32_t kTileCells = 16;

  // The bytes of every recorded unit, in the order the units were recorded.
  struct eBytes {
    std::vector<uint8_t> vertices;  // stride bytes a vertex
    std::vector<uint16_t> faceWords;  // of the recorded cells' faces, cell by cell in list order
    std::vector<eHeightmap::eCell> cells;  // kTileCells x kTileCells a tile, row by row, cut at the grid's edge
    float minHeight = 0.0f;
    float maxHeight = 0.0f;

    int64_t GetSize() const;
  };

  // Starts recording over the land as it is (either may be null).
  void Begin(const eBigMesh* mesh, const eHeightmap* heights);
  // Records the mesh cells GetCellRange gives for the area (mesh frame)
  // whose boxes meet it.
  void AddMesh(const eBigMesh& mesh, const Box2& area);
  // Records one vertex (a tool that reports each vertex before it writes
  // it; no face word). Only while recording, over the layout begun on.
  void AddVertex(const eBigMesh& mesh, uint32_t vertex) {
    const size_t word = vertex / 64;
    if (word >= vertexMarks_.size()) return;
    const uint64_t bit = uint64_t{1} << (vertex % 64);
    if (vertexMarks_[word] & bit) return;
    vertexMarks_[word] |= bit;
    AddVertexBytes(mesh, vertex);
  }
  // Records the tiles over the level-0 cells from low to high (inclusive;
  // clamped into the grid, as cell writes are).
  void AddHeights(const eHeightmap& heights, tPoint2<int> low, tPoint2<int> high);
  // Stops recording: the marks go, the units and the before bytes stay.
  void End();

  bool IsEmpty() const { return cells_.empty() && vertices_.empty() && tiles_.empty(); }
  bool HasHeights() const { return !tiles_.empty(); }
  bool HasMesh() const { return !cells_.empty() || !vertices_.empty(); }
  // Whether the mesh (the heightmap) has the layout the recording began on.
  bool MatchesMesh(const eBigMesh& mesh) const;
  bool MatchesHeights(const eHeightmap& heights) const;

  // The bytes of the recorded units as the land has them now.
  void Read(const eBigMesh& mesh, const eHeightmap* heights, eBytes& out) const;
  // Writes the bytes back: the vertices are listed for the view (the whole
  // mesh marked rebuilt when a face word changed) and the boxes of the
  // recorded cells follow; the heightmap takes its cells and height range.
  void WriteMesh(eBigMesh& mesh, const eBytes& bytes) const;
  void WriteHeights(eHeightmap& heights, const eBytes& bytes) const;
  // The mesh-frame box of the recorded cells and vertices (positions as
  // the mesh has them); the level-0 cells of the recorded tiles
  // (inclusive).
  Box2 GetMeshArea(const eBigMesh& mesh) const;
  bool GetHeightCells(tPoint2<int>& low, tPoint2<int>& high) const;

  const eBytes& GetBefore() const { return before_; }
  int64_t GetSize() const;

 private:
  struct eLayout {
    int64_t vertexBytes = -1;
    int64_t faces = -1;
    int64_t subMeshes = -1;
    int32_t stride = 0;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    int32_t width = -1;
    int32_t height = -1;
    int32_t cellSize = 0;
    Vec2 offset;
  };
  static eLayout LayoutOf(const eBigMesh* mesh, const eHeightmap* heights);
  void AddVertexBytes(const eBigMesh& mesh, uint32_t vertex);
  // The cells of a tile (cut at the grid's edge).
  void TileCells(int32_t tile, tPoint2<int>& low, tPoint2<int>& end) const;

  eLayout layout_;
  std::vector<uint32_t> cells_;  // mesh grid cell indices
  std::vector<uint32_t> vertices_;
  std::vector<uint32_t> tiles_;
  eBytes before_;
  // The marks while recording: a bit per mesh grid cell, per vertex, per
  // tile.
  std::vector<uint64_t> cellMarks_;
  std::vector<uint64_t> vertexMarks_;
  std::vector<uint64_t> tileMarks_;
  int32_t tilesAcross_ = 0;
  int32_t tilesDown_ = 0;
};

}  // namespace SceneEditor::History
