/*
 * Copies the parts of a mesh and heightmap that are about to change into flat arrays, and later
 * reads or overwrites the same parts. Begin notes the layout and sizes one bit mark per unit; the
 * Add methods list a unit and copy its bytes only when its mark was still clear. Read, WriteMesh
 * and WriteHeights then walk the unit lists in recorded order. The byte arrays hold no indices, so
 * that shared order is all that ties a value to its place. Adds must come before the write they
 * cover, and Read before the old bytes go back.
 */
#include "editor/land/land_region.h"

#include <algorithm>
#include <cstring>

#include "view/big_mesh/big_mesh.h"

namespace SceneEditor::History {

namespace {

// Sets the bit and returns true only for the first caller, which then owns the copying. Index 70
// is bit 6 of word 1. The index must lie below the count the marks were sized for.
bool TakeMark(std::vector<uint64_t>& marks, size_t index) {
  uint64_t& word = marks[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  if (word & bit) return false;
  word |= bit;
  return true;
}

// Rounds up, so 65 units need two words. Zero units give no words, and the Add methods take empty
// marks as not recording.
size_t MarkWords(size_t count) { return (count + 63) / 64; }

}  // namespace

// Counts the payload in use, not the reserved capacity; the vertices are already bytes.
int64_t eLandRegion::eBytes::GetSize() const {
  return static_cast<int64_t>(vertices.size() + faceWords.size() * sizeof(uint16_t) +
                              cells.size() * sizeof(eHeightmap::eCell));
}

// A null part keeps its defaults of -1, which no real size equals, so a mesh never matches a
// recording begun without one.
eLandRegion::eLayout eLandRegion::LayoutOf(const eBigMesh* mesh, const eHeightmap* heights) {
  eLayout layout;
  if (mesh) {
    layout.vertexBytes = static_cast<int64_t>(mesh->vertexCopy.size());
    layout.faces = static_cast<int64_t>(mesh->GetFaceCount());
    layout.subMeshes = static_cast<int64_t>(mesh->subMeshes.size());
    layout.stride = mesh->stride;
    layout.gridWidth = mesh->grid.GetWidth();
    layout.gridHeight = mesh->grid.GetHeight();
  }
  if (heights && heights->GetLevelCount() > 0) {
    const eHeightmap::eLevel& level = heights->GetLevel(0);
    layout.width = level.grid.Width();
    layout.height = level.grid.Height();
    layout.cellSize = level.cellSize;
    layout.offset = heights->offset;
  }
  return layout;
}

// Compares sizes only. Moved vertices or repainted faces still match, as they must for an undo to
// be possible.
bool eLandRegion::MatchesMesh(const eBigMesh& mesh) const {
  const eLayout now = LayoutOf(&mesh, nullptr);
  return now.vertexBytes == layout_.vertexBytes && now.faces == layout_.faces &&
         now.subMeshes == layout_.subMeshes && now.stride == layout_.stride && now.gridWidth == layout_.gridWidth &&
         now.gridHeight == layout_.gridHeight;
}

bool eLandRegion::MatchesHeights(const eHeightmap& heights) const {
  const eLayout now = LayoutOf(nullptr, &heights);
  // The offset is compared exactly, since even a small shift would put the recorded cells
  // elsewhere in the world.
  return now.width == layout_.width && now.height == layout_.height && now.cellSize == layout_.cellSize &&
         now.offset.x == layout_.offset.x && now.offset.y == layout_.offset.y;
}

void eLandRegion::Begin(const eBigMesh* mesh, const eHeightmap* heights) {
  *this = eLandRegion();
  layout_ = LayoutOf(mesh, heights);
  if (mesh) {
    // A negative width or height would turn into a huge size_t, hence the clamp to zero first.
    const size_t cells = static_cast<size_t>(std::max(layout_.gridWidth, 0)) * std::max(layout_.gridHeight, 0);
    cellMarks_.assign(MarkWords(cells), 0);
    const size_t vertices = layout_.stride > 0 ? mesh->vertexCopy.size() / static_cast<size_t>(layout_.stride) : 0;
    vertexMarks_.assign(MarkWords(vertices), 0);
  }
  if (layout_.width > 0 && layout_.height > 0) {
    // Rounds up so a partial tile at the edge counts: a grid 100 cells wide gets 7 tiles, the last
    // one 4 cells wide.
    tilesAcross_ = (layout_.width + kTileCells - 1) / kTileCells;
    tilesDown_ = (layout_.height + kTileCells - 1) / kTileCells;
    tileMarks_.assign(MarkWords(static_cast<size_t>(tilesAcross_) * tilesDown_), 0);
    // Width is positive only when a heightmap was given, so the pointer needs no test here. The
    // range covers the whole map and could not be worked out again from a few tiles.
    before_.minHeight = heights->minHeight;
    before_.maxHeight = heights->maxHeight;
  }
}

void eLandRegion::End() {
  // Swapping with a temporary releases the memory, which clear() would keep. With the marks empty,
  // later Add calls do nothing.
  std::vector<uint64_t>().swap(cellMarks_);
  std::vector<uint64_t>().swap(vertexMarks_);
  std::vector<uint64_t>().swap(tileMarks_);
  // What the history keeps, at the sizes it has.
  for (std::vector<uint32_t>* list : {&cells_, &vertices_, &tiles_}) list->shrink_to_fit();
  before_.vertices.shrink_to_fit();
  before_.faceWords.shrink_to_fit();
  before_.cells.shrink_to_fit();
}

void eLandRegion::AddMesh(const eBigMesh& mesh, const Box2& area) {
  // Not recording, or a mesh of another layout (whose marks would not fit).
  if (cellMarks_.empty() || layout_.stride <= 0 || static_cast<int64_t>(mesh.vertexCopy.size()) != layout_.vertexBytes ||
      mesh.grid.GetWidth() != layout_.gridWidth || mesh.grid.GetHeight() != layout_.gridHeight) {
    return;
  }
  eBigMesh::eCellRect rect;
  mesh.grid.GetCellRange(area, rect);
  const size_t vertexCount = mesh.vertexCopy.size() / static_cast<size_t>(layout_.stride);
  const uint32_t faceCount = mesh.GetFaceCount();
  for (int32_t y = rect.y0; y <= rect.y1; ++y) {
    for (int32_t x = rect.x0; x <= rect.x1; ++x) {
      if (!mesh.grid.Contains(x, y)) continue;
      const auto cell = static_cast<size_t>(mesh.grid.CellIndex(x, y));
      if (cell >= mesh.grid.cells.size()) continue;
      // A cell whose faces all lie off the area (its box holds them) is
      // left for a later step that reaches it.
      const eBigMesh::eCell& faces = mesh.grid.cells[cell];
      // The box test must stand before TakeMark: a cell marked but then skipped would never be
      // recorded when a later step reaches it.
      if (faces.box.min.x > area.max.x || faces.box.max.x < area.min.x || faces.box.min.y > area.max.y ||
          faces.box.max.y < area.min.y || !TakeMark(cellMarks_, cell)) {
        continue;
      }
      cells_.push_back(static_cast<uint32_t>(cell));
      for (const uint32_t face : faces.faces) {
        // An out-of-range face still adds a 0, so there is one word per list entry and the running
        // index in WriteMesh stays in step.
        before_.faceWords.push_back(face < mesh.grid.faceWords.size() ? mesh.grid.faceWords[face] : 0);
        if (face >= faceCount) continue;
        for (size_t corner = 0; corner < 3; ++corner) {
          const uint32_t vertex = mesh.indexList[3 * size_t{face} + corner];
          // Neighbouring faces share vertices, and AddVertex may have taken one already. The first
          // copy holds the bytes from before the change, so later ones are skipped.
          if (vertex >= vertexCount || !TakeMark(vertexMarks_, vertex)) continue;
          AddVertexBytes(mesh, vertex);
        }
      }
    }
  }
}

// The caller has already set the mark. Number and bytes are appended together, so entry i of
// vertices_ has its bytes at i * stride.
void eLandRegion::AddVertexBytes(const eBigMesh& mesh, uint32_t vertex) {
  const auto stride = static_cast<size_t>(layout_.stride);
  vertices_.push_back(vertex);
  const size_t at = before_.vertices.size();
  before_.vertices.resize(at + stride);
  std::memcpy(before_.vertices.data() + at, mesh.vertexCopy.data() + vertex * stride, stride);
}

// The end is exclusive. With 100 cells across (7 tiles), tile 13 is column 6, row 1: it starts at
// (96, 16) and its x end is cut from 112 to 100.
void eLandRegion::TileCells(int32_t tile, tPoint2<int>& low, tPoint2<int>& end) const {
  const int32_t tx = tile % tilesAcross_;
  const int32_t ty = tile / tilesAcross_;
  low = tPoint2<int>(tx * kTileCells, ty * kTileCells);
  end = tPoint2<int>(std::min(low.x + kTileCells, layout_.width), std::min(low.y + kTileCells, layout_.height));
}

void eLandRegion::AddHeights(const eHeightmap& heights, tPoint2<int> low, tPoint2<int> high) {
  if (tileMarks_.empty() || heights.GetLevelCount() == 0) return;
  const eArray2D<eHeightmap::eCell>& grid = heights.GetLevel(0).grid;
  if (grid.Width() != layout_.width || grid.Height() != layout_.height) return;
  // The corners may come in either order: x from 40 down to 10 gives tiles 0 to 2. An area wholly
  // off the grid still records the nearest edge tiles.
  const int32_t x0 = std::clamp(std::min(low.x, high.x), 0, layout_.width - 1) / kTileCells;
  const int32_t x1 = std::clamp(std::max(low.x, high.x), 0, layout_.width - 1) / kTileCells;
  const int32_t y0 = std::clamp(std::min(low.y, high.y), 0, layout_.height - 1) / kTileCells;
  const int32_t y1 = std::clamp(std::max(low.y, high.y), 0, layout_.height - 1) / kTileCells;
  for (int32_t ty = y0; ty <= y1; ++ty) {
    for (int32_t tx = x0; tx <= x1; ++tx) {
      const int32_t tile = ty * tilesAcross_ + tx;
      if (!TakeMark(tileMarks_, static_cast<size_t>(tile))) continue;
      tiles_.push_back(static_cast<uint32_t>(tile));
      tPoint2<int> from;
      tPoint2<int> end;
      TileCells(tile, from, end);
      for (int32_t y = from.y; y < end.y; ++y) {
        const eHeightmap::eCell* row = &grid.At(from.x, y);
        before_.cells.insert(before_.cells.end(), row, row + (end.x - from.x));
      }
    }
  }
}

// Indices are not checked against the mesh or heightmap, so both must still have the recorded
// layout.
void eLandRegion::Read(const eBigMesh& mesh, const eHeightmap* heights, eBytes& out) const {
  out = eBytes();
  const auto stride = static_cast<size_t>(std::max(layout_.stride, 0));
  out.vertices.reserve(vertices_.size() * stride);
  for (const uint32_t vertex : vertices_) {
    const uint8_t* bytes = mesh.vertexCopy.data() + vertex * stride;
    out.vertices.insert(out.vertices.end(), bytes, bytes + stride);
  }
  out.faceWords.reserve(before_.faceWords.size());
  for (const uint32_t cell : cells_) {
    // Walks the cell's list as it is now; the words line up with the recorded ones only while the
    // lists keep their faces and order.
    for (const uint32_t face : mesh.grid.cells[cell].faces) {
      out.faceWords.push_back(face < mesh.grid.faceWords.size() ? mesh.grid.faceWords[face] : 0);
    }
  }
  if (heights && heights->GetLevelCount() > 0) {
    out.minHeight = heights->minHeight;
    out.maxHeight = heights->maxHeight;
    const eArray2D<eHeightmap::eCell>& grid = heights->GetLevel(0).grid;
    out.cells.reserve(before_.cells.size());
    for (const uint32_t tile : tiles_) {
      tPoint2<int> from;
      tPoint2<int> end;
      TileCells(static_cast<int32_t>(tile), from, end);
      for (int32_t y = from.y; y < end.y; ++y) {
        const eHeightmap::eCell* row = &grid.At(from.x, y);
        out.cells.insert(out.cells.end(), row, row + (end.x - from.x));
      }
    }
  }
}

void eLandRegion::WriteMesh(eBigMesh& mesh, const eBytes& bytes) const {
  const auto stride = static_cast<size_t>(std::max(layout_.stride, 0));
  // Bytes of another size are refused before anything is written, so the mesh is never left half
  // restored.
  if (bytes.vertices.size() != vertices_.size() * stride || bytes.faceWords.size() != before_.faceWords.size()) return;
  for (size_t i = 0; i < vertices_.size(); ++i) {
    std::memcpy(mesh.vertexCopy.data() + vertices_[i] * stride, bytes.vertices.data() + i * stride, stride);
    mesh.changes.vertices.push_back(vertices_[i]);
  }
  bool wordsChanged = false;
  size_t at = 0;
  for (const uint32_t cell : cells_) {
    for (const uint32_t face : mesh.grid.cells[cell].faces) {
      // The index moves on before the range check, which uses up the placeholder stored for an
      // out-of-range face.
      const uint16_t value = bytes.faceWords[at++];
      if (face >= mesh.grid.faceWords.size()) continue;
      // Compared before it is overwritten, so a stroke that only moved vertices avoids the full
      // rebuild.
      wordsChanged |= mesh.grid.faceWords[face] != value;
      mesh.grid.faceWords[face] = value;
    }
  }
  // A face word names the face's material: the view sorts faces by it.
  if (wordsChanged) mesh.changes.rebuilt = true;
  // Must follow the vertex writes, because the area is measured from the positions just put back.
  const Box2 area = GetMeshArea(mesh);
  mesh.UpdateCellBoxes(&area);
}

void eLandRegion::WriteHeights(eHeightmap& heights, const eBytes& bytes) const {
  // Bytes read without a heightmap hold no cells, so they are refused here once tiles were
  // recorded.
  if (heights.GetLevelCount() == 0 || bytes.cells.size() != before_.cells.size()) return;
  size_t at = 0;
  for (const uint32_t tile : tiles_) {
    tPoint2<int> from;
    tPoint2<int> end;
    TileCells(static_cast<int32_t>(tile), from, end);
    for (int32_t y = from.y; y < end.y; ++y) {
      eHeightmap::eCell* row = heights.GetCell(0, from.x, y);
      std::copy_n(bytes.cells.data() + at, end.x - from.x, row);
      at += static_cast<size_t>(end.x - from.x);
    }
  }
  heights.minHeight = bytes.minHeight;
  heights.maxHeight = bytes.maxHeight;
}

// Vertices count as well as cell squares, since AddVertex records them without a cell. With
// nothing recorded the box comes back inverted, min above max.
Box2 eLandRegion::GetMeshArea(const eBigMesh& mesh) const {
  Box2 area(Vec2(1e30f, 1e30f), Vec2(-1e30f, -1e30f));
  for (const uint32_t vertex : vertices_) {
    const Vec3 p = mesh.GetPosition(vertex);
    area.min = Vec2(std::min(area.min.x, p.x), std::min(area.min.y, p.y));
    area.max = Vec2(std::max(area.max.x, p.x), std::max(area.max.y, p.y));
  }
  const float size = mesh.grid.cellSize;
  const int32_t width = std::max(mesh.grid.GetWidth(), 1);
  for (const uint32_t cell : cells_) {
    // With width 10, x0 -4, y0 2 and size 8, cell 23 is column 3, row 2, so its square runs from
    // (-8, 32) to (0, 40).
    const float x = static_cast<float>(static_cast<int32_t>(cell) % width + mesh.grid.x0) * size;
    const float y = static_cast<float>(static_cast<int32_t>(cell) / width + mesh.grid.y0) * size;
    area.min = Vec2(std::min(area.min.x, x), std::min(area.min.y, y));
    area.max = Vec2(std::max(area.max.x, x + size), std::max(area.max.y, y + size));
  }
  return area;
}

bool eLandRegion::GetHeightCells(tPoint2<int>& low, tPoint2<int>& high) const {
  if (tiles_.empty()) return false;
  // The start values lie past the opposite ends of the grid, so the first tile replaces both.
  // Without tiles the arguments are left untouched.
  low = tPoint2<int>(layout_.width, layout_.height);
  high = tPoint2<int>(-1, -1);
  for (const uint32_t tile : tiles_) {
    tPoint2<int> from;
    tPoint2<int> end;
    TileCells(static_cast<int32_t>(tile), from, end);
    low = tPoint2<int>(std::min(low.x, from.x), std::min(low.y, from.y));
    high = tPoint2<int>(std::max(high.x, end.x - 1), std::max(high.y, end.y - 1));
  }
  return true;
}

// The marks count too, so the size drops once End has released them.
int64_t eLandRegion::GetSize() const {
  return static_cast<int64_t>((cells_.capacity() + vertices_.capacity() + tiles_.capacity()) *
                              sizeof(uint32_t)) +
         before_.GetSize() +
         static_cast<int64_t>((cellMarks_.capacity() + vertexMarks_.capacity() + tileMarks_.capacity()) *
                              sizeof(uint64_t));
}

}  // namespace SceneEditor::History
