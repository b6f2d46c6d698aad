#include "view/big_mesh/big_mesh.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "math/min_max.h"
#include "render/image/bitmap.h"
#include "view/big_mesh/big_mesh_lanes.h"

// The side of a grid cell in world units, read when a big mesh is made.
Core::eConsoleVariable r_bigMeshCellSize("r_bigMeshCellSize", 256);

namespace {

// Whether two sub-meshes draw with the same two textures, so that they can
// share one sub-mesh.
bool BigMeshSameTextures(const eMultiMesh::eSubMesh& a, const eMultiMesh::eSubMesh& b) {
  for (int stage = 0; stage < 2; ++stage) {
    const eBitmap* first = a.material ? a.material->GetBitmap(stage) : nullptr;
    const eBitmap* second = b.material ? b.material->GetBitmap(stage) : nullptr;
    if (first != second) return false;
  }
  return true;
}

// The position at the start of a vertex, read a float at a time: each goes
// straight to where it is used, where a copy of the whole vector would be
// taken apart again (building a map's grid reads millions of them).
Vec3 ReadBigMeshPosition(const uint8_t* vertex) {
  Vec3 p;
  std::memcpy(&p.x, vertex, sizeof(float));
  std::memcpy(&p.y, vertex + sizeof(float), sizeof(float));
  std::memcpy(&p.z, vertex + 2 * sizeof(float), sizeof(float));
  return p;
}


bool WideBigMeshVertices(const eBigMesh& mesh) {
  return BigMeshVerticesHoldLanes(mesh.stride, mesh.vertexCount, mesh.vertexCopy.size());
}

// The rest of UpdateCellBoxes over the whole mesh once the faces are
// listed: the empty cells of the range around the mesh box get the empty
// box, and the height range is taken as UpdateHeightRange takes it, over
// every cell with faces in the order of the cells. When the faces go to
// their cells in that order (each cell's faces one after the other, the
// cells ascending, as a map lists them), the pass over the faces finds both
// on the way: each cell's box is final when its last face is listed, and
// the empty cells are the gaps between. Otherwise the cells are swept once
// more. Nothing is written before every face is listed.
class eBigMeshCellSweep {
 public:
  eBigMeshCellSweep(eBigMesh::eGrid& grid, const eBigMesh::eCellRect& rect) : grid_(grid), rect_(rect) {}

  // A face goes to a cell other than the last one's.
  void Open(const eBigMesh::eCell& cell) {
    const auto index = static_cast<size_t>(&cell - grid_.cells.data());
    if (!ordered_ || index < next_) {
      ordered_ = false;
      return;
    }
    if (index > next_) gaps_.emplace_back(next_, index);
    next_ = index + 1;
  }
  // The cell's faces are all listed (while the order holds).
  void Close(const eBigMesh::eCell& cell) {
    if (!ordered_) return;
    zMin_ = std::min(zMin_, cell.box.min.z);
    zMax_ = std::max(zMax_, cell.box.max.z);
  }
  void Finish() {
    const size_t count = grid_.cells.size();
    if (ordered_) {
      if (next_ < count) gaps_.emplace_back(next_, count);
      const auto width = static_cast<size_t>(grid_.x1 - grid_.x0);
      for (const auto& [begin, end] : gaps_) {
        for (size_t i = begin; i < end; ++i) {
          const int32_t x = grid_.x0 + static_cast<int32_t>(i % width);
          const int32_t y = grid_.y0 + static_cast<int32_t>(i / width);
          if (y >= rect_.y0 && y <= rect_.y1 && x >= rect_.x0 && x <= rect_.x1) {
            grid_.cells[i].box = Box3(Vec3(0, 0, 0), Vec3(0, 0, 0));
          }
        }
      }
    } else {
      zMin_ = 1e38f;
      zMax_ = -1e38f;
      for (int32_t y = grid_.y0; y < grid_.y1; ++y) {
        const bool rowInRect = y >= rect_.y0 && y <= rect_.y1;
        eBigMesh::eCell* row = grid_.cells.data() + static_cast<size_t>(grid_.CellIndex(grid_.x0, y));
        for (int32_t x = grid_.x0; x < grid_.x1; ++x) {
          eBigMesh::eCell& cell = row[x - grid_.x0];
          if (!cell.faces.empty()) {
            zMin_ = std::min(zMin_, cell.box.min.z);
            zMax_ = std::max(zMax_, cell.box.max.z);
          } else if (rowInRect && x >= rect_.x0 && x <= rect_.x1) {
            cell.box = Box3(Vec3(0, 0, 0), Vec3(0, 0, 0));
          }
        }
      }
    }
    grid_.zMin = zMin_;
    grid_.zMax = zMax_;
  }

 private:
  eBigMesh::eGrid& grid_;
  const eBigMesh::eCellRect rect_;
  bool ordered_ = true;
  size_t next_ = 0;  // while ordered: the cell after the last one opened
  std::vector<std::pair<size_t, size_t>> gaps_;  // the empty cells before each opened one
  float zMin_ = 1e38f;
  float zMax_ = -1e38f;
};

// BuildGrid's pass over the listed faces: each face's cell as
// eGrid::AddFace finds it, the face appended to the cell's list and the
// cell's box widened by its corners in order. The faces go in blocks: first
// the corners and cells of a block, where no face waits on another, then
// the lists and boxes in face order. The box of the cell the last face went
// to stays in lanes until a face goes to another cell (a map lists a cell's
// faces one after the other); a cell without faces yet starts from the
// first corner, which widening by that corner again changes no bit of.
template <bool kWide>
void ListBigMeshFaces(eBigMesh::eGrid& grid, const uint8_t* vertices, size_t vertexStride, const uint32_t* indices,
                      const uint32_t* listed, size_t listedCount, eBigMeshCellSweep& sweep) {
  const auto corner = [vertices, vertexStride](uint32_t vertex) {
    const uint8_t* at = vertices + size_t{vertex} * vertexStride;
    if constexpr (kWide) {
      return LoadBigMeshLanes(at);
    } else {
      return LoadBigMeshPositionLanes(at);
    }
  };
  const eBigMesh::eGrid::eCoordinates coordinate(grid);
  // The grid's range, for the test whether a cell lies in it: a coordinate
  // is far inside the int range, so a difference never wraps, and one
  // unsigned comparison per axis answers as eGrid::Contains.
  const auto width = static_cast<uint32_t>(grid.x1 - grid.x0);
  const auto height = static_cast<uint32_t>(grid.y1 - grid.y0);
  constexpr size_t kBlock = 64;
  eBigMeshLanes triangles[kBlock][3];
  uint32_t columns[kBlock];
  uint32_t rows[kBlock];
  eBigMesh::eCell* open = nullptr;
  eBigMeshLanes low = {};
  eBigMeshLanes high = {};
  for (size_t first = 0; first < listedCount; first += kBlock) {
    const size_t count = std::min(kBlock, listedCount - first);
    for (size_t k = 0; k < count; ++k) {
      const uint32_t* corners = indices + 3 * size_t{listed[first + k]};
      const eBigMeshLanes a = corner(corners[0]);
      const eBigMeshLanes b = corner(corners[1]);
      const eBigMeshLanes c = corner(corners[2]);
      triangles[k][0] = a;
      triangles[k][1] = b;
      triangles[k][2] = c;
      int32_t x = 0;
      int32_t y = 0;
      if (!coordinate.CentroidCells((a + b) + c, x, y)) {
        x = coordinate.Centroid(a[0], b[0], c[0]);
        y = coordinate.Centroid(a[1], b[1], c[1]);
      }
      columns[k] = static_cast<uint32_t>(x - grid.x0);
      rows[k] = static_cast<uint32_t>(y - grid.y0);
    }
    for (size_t k = 0; k < count; ++k) {
      if (!(columns[k] < width && rows[k] < height)) {
        if (open) StoreBigMeshBoxLanes(open->box, low, high);
        ERROR_REPORT("Face outside the big mesh grid");
      }
      eBigMesh::eCell& cell = grid.cells[size_t{rows[k]} * width + columns[k]];
      if (&cell != open) {
        if (open) {
          StoreBigMeshBoxLanes(open->box, low, high);
          sweep.Close(*open);
        }
        sweep.Open(cell);
        open = &cell;
        if (cell.faces.empty()) {
          low = high = triangles[k][0];
        } else {
          LoadBigMeshBoxLanes(cell.box, low, high);
        }
      }
      WidenBigMeshLanes(low, high, triangles[k][0]);
      WidenBigMeshLanes(low, high, triangles[k][1]);
      WidenBigMeshLanes(low, high, triangles[k][2]);
      cell.faces.push_back(listed[first + k]);
    }
  }
  if (open) {
    StoreBigMeshBoxLanes(open->box, low, high);
    sweep.Close(*open);
  }
}

}  // namespace

eBigMesh::eBigMesh() {
  grid.cellSize = static_cast<float>(r_bigMeshCellSize.GetInt());
  // A cell size of 0 or less would put every face into one cell coordinate
  // of infinity; the grid keeps its meaning with the smallest sensible one.
  if (!(grid.cellSize >= 1.0f)) grid.cellSize = 1.0f;
}

eBigMesh::~eBigMesh() = default;

tRef<eResource> eBigMesh::New() const { return tRef<eResource>(new eBigMesh(), kAdoptRef); }

void* eBigMesh::LockVertices(int32_t, int32_t, int32_t) { return vertexCopy.empty() ? nullptr : vertexCopy.data(); }

int32_t eBigMesh::AddSubMesh(const eSubMesh& sub) {
  if (subMeshes.size() > FaceSubMesh) ERROR_REPORT("A big mesh holds at most 32768 sub-meshes");
  eSubMesh added;
  added.info = sub.info ? sub.info->PrivateCopy() : tRef<eSMInfo>(new eSMInfo(), kAdoptRef);
  added.material = sub.material;
  subMeshes.push_back(std::move(added));
  changes.refresh = true;
  return static_cast<int32_t>(subMeshes.size()) - 1;
}

void eBigMesh::AddVertices(int32_t n) {
  vertexCount += n;
  vertexCopy.resize(static_cast<size_t>(vertexCount) * static_cast<size_t>(stride), 0);
}

void eBigMesh::AddIndices(int32_t n) {
  indexCount += n;
  indexList.resize(static_cast<size_t>(indexCount), 0);
}

void eBigMesh::BuildGrid() { BuildGrid(nullptr); }

void eBigMesh::BuildReadGrid() {
  // The read's box is that of the same steps over the same vertices (it
  // starts from the first one and widens by it again, which changes no
  // bit), when it covers every vertex of the copy at this stride.
  const bool covered = vertexCount > 0 && readScan_.vertices && readScan_.stride == stride &&
                       readScan_.vertexBytes == vertexCopy.size() && WideBigMeshVertices(*this);
  BuildGrid(covered ? &readScan_.box : nullptr);
}

Box3 eBigMesh::GetVertexBox() const {
  const uint8_t* const vertices = vertexCopy.data();
  const auto vertexStride = static_cast<size_t>(stride);
  Box3 box(Vec3(0, 0, 0), Vec3(0, 0, 0));
  if (vertexCount > 0 && WideBigMeshVertices(*this)) {
    eBigMeshLanes low = LoadBigMeshLanes(vertices);
    eBigMeshLanes high = low;
    for (size_t v = 1; v < static_cast<size_t>(vertexCount); ++v) {
      WidenBigMeshLanes(low, high, LoadBigMeshLanes(vertices + v * vertexStride));
    }
    StoreBigMeshBoxLanes(box, low, high);
  } else if (vertexCount > 0) {
    box.min = box.max = ReadBigMeshPosition(vertices);
    for (size_t v = 1; v < static_cast<size_t>(vertexCount); ++v) {
      WidenBox(box, ReadBigMeshPosition(vertices + v * vertexStride));
    }
  }
  return box;
}

void eBigMesh::BuildGrid(const Box3* vertexBox) {
  const uint8_t* const vertices = vertexCopy.data();
  const auto vertexStride = static_cast<size_t>(stride);
  bounds = vertexBox ? *vertexBox : GetVertexBox();
  const uint32_t faces = GetFaceCount();
  // The faces to list, in the order they are listed; their cells are found
  // and counted first, so that each cell's list is made once at its size
  // (a map's grid has a cell for every two faces or so). A face is listed
  // once at most; the list is filled, not grown, and its memory is not
  // cleared first.
  const std::unique_ptr<uint32_t[]> listed = std::make_unique_for_overwrite<uint32_t[]>(faces);
  size_t listedCount = 0;
  if (grid.faceWords.empty()) {
    if (vertexCount > 0) {
      grid.Init(bounds);
    } else {
      grid.Clear();
    }
    // Every face gets the word of the first sub-mesh whose range holds it;
    // a face outside every range stays removed (compaction drops it), so
    // there is one word per face even when the ranges do not cover the
    // index list in order.
    grid.faceWords.assign(faces, FaceRemoved);
    for (size_t s = 0; s < subMeshes.size(); ++s) {
      const eSMInfo& info = *subMeshes[s].info;
      const uint64_t end = std::min<uint64_t>(uint64_t{info.firstTriangle} + info.triangleCount, faces);
      for (uint64_t face = info.firstTriangle; face < end; ++face) {
        const auto f = static_cast<uint32_t>(face);
        if (!(grid.faceWords[f] & FaceRemoved)) continue;
        grid.faceWords[f] = static_cast<uint16_t>(s & FaceSubMesh);
        listed[listedCount++] = f;
      }
    }
  } else {
    for (eCell& cell : grid.cells) cell.faces.clear();
    for (uint32_t face = 0; face < faces && face < grid.faceWords.size(); ++face) {
      if (!(grid.faceWords[face] & FaceRemoved)) listed[listedCount++] = face;
    }
  }
  // Each face's cell, each cell's box as UpdateCellBoxes makes it (from the
  // first corner of its first face, widened by every corner of its faces in
  // list order) and its list, in one pass over the faces in the order they
  // are listed: a map's cells hold a face or two, in the list itself.
  const Box2 whole(Vec2(bounds.min.x, bounds.min.y), Vec2(bounds.max.x, bounds.max.y));
  eCellRect rect;
  grid.GetCellRange(whole, rect);
  eBigMeshCellSweep sweep(grid, rect);
  if (WideBigMeshVertices(*this)) {
    ListBigMeshFaces<true>(grid, vertices, vertexStride, indexList.data(), listed.get(), listedCount, sweep);
  } else {
    ListBigMeshFaces<false>(grid, vertices, vertexStride, indexList.data(), listed.get(), listedCount, sweep);
  }
  grid.changeCount += static_cast<uint32_t>(listedCount);
  sweep.Finish();
  ++grid.changeCount;
  changes.rebuilt = true;
}

void eBigMesh::UpdateCellBoxes(const Box2* area) {
  const Box2 whole(Vec2(bounds.min.x, bounds.min.y), Vec2(bounds.max.x, bounds.max.y));
  eCellRect rect;
  grid.GetCellRange(area ? *area : whole, rect);
  Vec3 triangle[3];
  for (int32_t y = rect.y0; y <= rect.y1; ++y) {
    for (int32_t x = rect.x0; x <= rect.x1; ++x) {
      eCell& cell = grid.cells[static_cast<size_t>(grid.CellIndex(x, y))];
      if (cell.faces.empty()) {
        cell.box = Box3(Vec3(0, 0, 0), Vec3(0, 0, 0));
        continue;
      }
      GetTriangle(cell.faces[0], triangle);
      // Box3::Extend's steps, here where they inline: a map has a cell box
      // for every two faces.
      Box3 box(triangle[0], triangle[0]);
      for (const uint32_t face : cell.faces) {
        GetTriangle(face, triangle);
        for (const Vec3& p : triangle) {
          ExpandMinMax(p.x, box.min.x, box.max.x);
          ExpandMinMax(p.y, box.min.y, box.max.y);
          ExpandMinMax(p.z, box.min.z, box.max.z);
        }
      }
      cell.box = box;
    }
  }
  ++grid.changeCount;
  UpdateHeightRange();
}

void eBigMesh::UpdateHeightRange() {
  // The height range covers every cell with faces, also those outside the
  // area, so that a local edit never shrinks it to the edited cells.
  grid.zMin = 1e38f;
  grid.zMax = -1e38f;
  for (const eCell& cell : grid.cells) {
    if (cell.faces.empty()) continue;
    grid.zMin = std::min(grid.zMin, cell.box.min.z);
    grid.zMax = std::max(grid.zMax, cell.box.max.z);
  }
}

bool eBigMesh::IsCompact() const {
  const uint32_t faces = GetFaceCount();
  const size_t subCount = subMeshes.size();
  if (subCount == 0 || grid.faceWords.size() != faces || indexList.size() != 3 * size_t{faces} ||
      indexCount != static_cast<int32_t>(indexList.size()) || vertexCount < 0 ||
      vertexCopy.size() != static_cast<size_t>(vertexCount) * static_cast<size_t>(std::max(stride, 0))) {
    return false;
  }
  // Every face live, the faces sub-mesh after sub-mesh, each sub-mesh's
  // range exactly its faces and none without faces.
  uint32_t face = 0;
  for (size_t s = 0; s < subCount; ++s) {
    const eSMInfo& info = *subMeshes[s].info;
    if (info.firstTriangle != face || info.triangleCount == 0 || info.triangleCount > faces - face) return false;
    const uint32_t end = face + info.triangleCount;
    const auto word = static_cast<uint16_t>(s);
    for (; face < end; ++face) {
      if (grid.faceWords[face] != word) return false;
    }
  }
  if (face != faces) return false;
  // No two sub-meshes to merge.
  for (size_t e = 0; e < subCount; ++e) {
    for (size_t q = e + 1; q < subCount; ++q) {
      if (BigMeshSameTextures(subMeshes[e], subMeshes[q])) return false;
    }
  }
  // Every vertex used by some face, and no index past the last.
  const auto vertices = static_cast<uint32_t>(vertexCount);
  std::vector<uint8_t> referenced(vertices, 0);
  uint32_t used = 0;
  for (const uint32_t v : indexList) {
    if (v >= vertices) return false;
    used += referenced[v] ^ 1u;
    referenced[v] = 1;
  }
  return used == vertices;
}

void eBigMesh::Compact() {
  // A mesh read from a map file has no face words until its grid is built;
  // without them every face would count as dead.
  if (grid.faceWords.size() != GetFaceCount()) {
    grid.Clear();
    BuildGrid();
  }
  const size_t subCount = subMeshes.size();
  const uint32_t faces = std::min<uint32_t>(GetFaceCount(), static_cast<uint32_t>(grid.faceWords.size()));
  auto live = [&](uint32_t face) {
    const uint16_t word = grid.faceWords[face];
    return !(word & FaceRemoved) && (word & FaceSubMesh) < subCount;
  };

  // Live faces per sub-mesh.
  std::vector<uint32_t> counts(subCount, 0);
  for (uint32_t face = 0; face < faces; ++face) {
    if (live(face)) ++counts[grid.faceWords[face] & FaceSubMesh];
  }

  // Where each sub-mesh goes: a sub-mesh with faces keeps a place (after
  // the ones kept before it) and takes every later one with the same two
  // textures along; the rest go.
  std::vector<int32_t> map(subCount, -1);
  size_t skipped = 0;
  for (size_t e = 0; e < subCount; ++e) {
    ++skipped;
    if (map[e] != -1 || counts[e] == 0) continue;
    --skipped;
    map[e] = static_cast<int32_t>(e - skipped);
    for (size_t q = e + 1; q < subCount; ++q) {
      if (map[q] == -1 && BigMeshSameTextures(subMeshes[e], subMeshes[q])) map[q] = map[e];
    }
  }
  if (skipped == subCount && subCount > 0) {
    subMeshes.resize(1);
  } else if (skipped > 0) {
    std::vector<eSubMesh> kept;
    for (size_t e = 0; e < subCount; ++e) {
      if (map[e] == static_cast<int32_t>(kept.size())) kept.push_back(std::move(subMeshes[e]));
    }
    subMeshes = std::move(kept);
  }

  // The live faces' indices per new sub-mesh, each list made at its size;
  // the vertices they use.
  std::vector<std::vector<uint32_t>> lists(subMeshes.size());
  {
    std::vector<size_t> sizes(lists.size(), 0);
    for (size_t e = 0; e < subCount; ++e) {
      if (map[e] >= 0 && static_cast<size_t>(map[e]) < sizes.size())
        sizes[static_cast<size_t>(map[e])] += 3 * counts[e];
    }
    for (size_t s = 0; s < lists.size(); ++s) lists[s].reserve(sizes[s]);
  }
  std::vector<uint8_t> referenced(static_cast<size_t>(std::max(vertexCount, 0)), 0);
  for (uint32_t face = 0; face < faces; ++face) {
    if (!live(face)) continue;
    const int32_t target = map[grid.faceWords[face] & FaceSubMesh];
    if (target < 0 || static_cast<size_t>(target) >= lists.size()) continue;
    const uint32_t* corners = indexList.data() + 3 * size_t{face};
    if (std::any_of(corners, corners + 3, [&](uint32_t v) { return v >= referenced.size(); })) continue;
    for (size_t corner = 0; corner < 3; ++corner) {
      lists[static_cast<size_t>(target)].push_back(corners[corner]);
      referenced[corners[corner]] = 1;
    }
  }

  // Holes from the low end are filled with the highest referenced vertices.
  std::vector<uint32_t> renumber(referenced.size());
  for (size_t v = 0; v < renumber.size(); ++v) renumber[v] = static_cast<uint32_t>(v);
  size_t low = 0;
  size_t high = referenced.size();
  const size_t vertexSize = static_cast<size_t>(stride);
  while (true) {
    while (low < high && referenced[low]) ++low;
    while (high > low && !referenced[high - 1]) --high;
    if (low + 1 >= high) break;
    // low is a hole, high - 1 the highest referenced vertex above it.
    std::memcpy(vertexCopy.data() + low * vertexSize, vertexCopy.data() + (high - 1) * vertexSize, vertexSize);
    renumber[high - 1] = static_cast<uint32_t>(low);
    referenced[low] = 1;
    referenced[high - 1] = 0;
  }
  size_t kept = 0;
  while (kept < referenced.size() && referenced[kept]) ++kept;
  vertexCount = static_cast<int32_t>(kept);
  vertexCopy.resize(kept * vertexSize);

  // The index list, sub-mesh after sub-mesh.
  size_t indices = 0;
  for (const std::vector<uint32_t>& list : lists) indices += list.size();
  indexList.clear();
  indexList.reserve(indices);
  uint32_t firstFace = 0;
  for (size_t s = 0; s < subMeshes.size(); ++s) {
    for (const uint32_t v : lists[s]) indexList.push_back(renumber[v]);
    eSMInfo& info = *subMeshes[s].info;
    info.firstTriangle = firstFace;
    info.triangleCount = static_cast<uint32_t>(lists[s].size() / 3);
    firstFace += info.triangleCount;
  }
  indexCount = static_cast<int32_t>(indexList.size());

  grid.Clear();
  BuildGrid();
}

void eBigMesh::CopyGeometry(const eBigMesh& other) {
  indexList = other.indexList;
  vertexCopy = other.vertexCopy;
  grid = other.grid;
  lineBoxesValid_ = false;
}

void eBigMesh::CopySubMeshes(const eBigMesh& other) {
  subMeshes.clear();
  for (const eSubMesh& from : other.subMeshes) {
    eSubMesh sub;
    sub.info = from.info->PrivateCopy();
    sub.material = from.material;
    subMeshes.push_back(std::move(sub));
  }
}

tRef<eBigMesh> eBigMesh::Clone() const {
  tRef<eBigMesh> copy(new eBigMesh(), kAdoptRef);
  copy->CopyFrom(*this, 0);
  copy->CopyGeometry(*this);
  copy->CopySubMeshes(*this);
  return copy;
}

void eBigMesh::Assign(const eBigMesh& other) {
  if (&other == this) return;
  CopyFrom(other, 0);
  CopyGeometry(other);
  // Private records: a mesh restored from an undo copy must not share face
  // counts with it, or the next edit would change the copy as well.
  CopySubMeshes(other);
  changes.rebuilt = true;
}

void eBigMesh::RestoreSnapshot(IO::eStream& stream) {
  tRef<eBigMesh> loaded(new eBigMesh(), kAdoptRef);
  loaded->grid.cellSize = grid.cellSize;
  loaded->LoadPly(stream);
  loaded->BuildReadGrid();
  CopyFrom(*loaded, 0);
  CopyGeometry(*loaded);
  subMeshes = std::move(loaded->subMeshes);
  basis = loaded->basis;
  changes.rebuilt = true;
}
