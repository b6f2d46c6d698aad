// The big mesh: the static geometry of a whole map (the ground and all that
// is modelled into it) as one multi-mesh whose faces are also sorted into a
// regular grid of square cells on the map plane. The map editors edit it
// face by face, the big poly view draws it by visible cells through pool
// items, and the editors query it cell by cell (cell ranges, face and vertex
// masks, big_mesh_cells.cpp).
//
// Unlike the other multi-meshes it keeps its geometry in main memory: a
// byte copy of all vertices (the position is the first element of each) and
// a list of 32-bit indices, three per face. It owns no GPU buffers; "locking"
// its vertices hands out the copy itself.
//
// Faces and cells. Face i uses the indices 3i, 3i + 1 and 3i + 2 and has a
// 16-bit word: bits 0-14 its sub-mesh, bit 15 "removed" (a removed face
// stays in the index list until the next compaction but is in no cell). A
// live face is listed in exactly one cell: the one holding the horizontal
// position of its centroid, floor(c / cell size). Adding or removing a face
// whose cell lies outside the grid is the fatal "Face outside the big mesh
// grid": callers size the grid first (Init from the mesh box, Cover before
// editing).
//
// Files (big_mesh_file.cpp). A map file ("map.ply") is "BPLY", the
// multi-mesh chunks, "BAS2" (the texture basis, only when it has both
// edges), "VERT" and "IND4"; writing one compacts the mesh first (removed
// faces and unreferenced vertices go, sub-meshes with the same two textures
// merge). An undo snapshot is the same without compaction, with every
// sub-mesh kept (an empty one is written with the face count -1, in the
// stream only) and "InfG" at the end: the grid range, the height range and
// every face word, so that BuildGrid restores the cells exactly. Everything
// read is checked before anything is allocated from a count or a vertex is
// touched: counts against the bytes left, indices against the vertex count,
// sub-mesh ranges against the index list, the grid against its limits and
// the face words against the faces and sub-meshes; any failure is the fatal
// "Invalid chunk in .PLY file!". RestoreSnapshot reads into a new mesh and
// takes it over only once it has loaded, so a bad snapshot never leaves the
// live mesh half read.
//
// Change record: the only channel from editing to drawing. Edits count the
// faces they remove and add, list vertices whose data changed, or set the
// refresh or rebuilt flag; the big poly view reads and resets it on its next
// update.
//
// Everything here runs on the quant and render steps of the main loop;
// nothing is locked.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bit_array.h"
#include "core/rect.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "view/big_mesh/big_mesh_face_list.h"
#include "view/big_mesh/big_mesh_lanes.h"
#include "view/mesh/multi_mesh.h"

class eBoundingArea;
class eBoundingBox2;
class eBoundingBox3;
class eBoundingObject;

class eBigMesh : public eMultiMesh {
 public:
  // Face word bits.
  static constexpr uint16_t FaceRemoved = 0x8000;
  static constexpr uint16_t FaceSubMesh = 0x7FFF;
  // A grid spans at most this many cells along each axis.
  static constexpr int32_t MaxGridCells = 4096;
  // A file's grid has at most this many cells per face, or this many in all
  // when that is more.
  static constexpr uint64_t GridCellsPerFace = 64;
  static constexpr uint64_t MinGridCellBound = 0x10000;
  // The format a vertex copy without one takes: position, normal, diffuse
  // colour, one texture coordinate set.
  static constexpr uint32_t DefaultFormat = 0x152;

  // One square of the grid: the box of its faces and their numbers.
  struct eCell {
    Box3 box = Box3(Vec3(1e38f, 1e38f, 1e38f), Vec3(-1e38f, -1e38f, -1e38f));
    eBigMeshFaceList faces;
  };

  // An inclusive rectangle of cell coordinates; empty when x0 > x1 or y0 > y1.
  struct eCellRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = -1;
    int32_t y1 = -1;
    bool IsEmpty() const { return x0 > x1 || y0 > y1; }
  };

  class eGrid {
   public:
    // Empties the face words and the cells, giving their memory back; the
    // range becomes 0, 0, 0, 0.
    void Clear();
    // Clear, then the cells that cover the box's horizontal extent (one
    // cell when the box has no extent).
    void Init(const Box3& box);
    // Grows the range to cover the area's bounding rectangle as well,
    // keeping every cell's box and faces at their coordinates.
    void Cover(const Box2& area);
    void Cover(const eBoundingArea& area);
    void Cover(const eBoundingBox2& area);
    // Lists the face in the cell of the triangle's centroid.
    void AddFace(const Vec3 (&triangle)[3], uint32_t face);
    // AddFace with the next face number, then that face's word.
    void AppendFace(const Vec3 (&triangle)[3], uint32_t subMesh);
    // Marks the face removed and takes it out of its cell's list.
    void RemoveFace(const Vec3 (&triangle)[3], uint32_t face);
    // The cells the box touches with a margin of one cell, cut to the grid.
    void GetCellRange(const Box2& box, eCellRect& out) const;
    void GetCellBox(int32_t x, int32_t y, eBoundingBox3& out) const;
    int32_t CellIndex(int32_t x, int32_t y) const { return (y - y0) * (x1 - x0) + (x - x0); }
    bool Contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // The cell coordinate of a position along one axis (floor(v / size)),
    // clamped far outside any grid for values an int cannot hold.
    int32_t CellCoordinate(float v) const;

    // CellCoordinate for many positions at the cell size of its making:
    // a multiplication by the reciprocal, and the division itself only where
    // the product lies so near a whole number that the two could round to
    // different cells, so that it answers exactly as CellCoordinate.
    class eCoordinates {
     public:
      explicit eCoordinates(const eGrid& grid)
          : grid_(grid),
            inverse_(1.0 / static_cast<double>(grid.cellSize)),
            inverseThird_(1.0 / (3.0 * static_cast<double>(grid.cellSize))) {}
      int32_t operator()(float v) const {
        const double q = static_cast<double>(v) * inverse_;
        // Far beyond every grid, NaN, or near a cell's edge: the division.
        if (!(std::fabs(q) < 0x1p27)) return grid_.CellCoordinate(v);
        auto cell = static_cast<int32_t>(q);
        if (q < static_cast<double>(cell)) --cell;
        // The product and the quotient differ by a few units in the last
        // place of q at most; this margin is far wider.
        const double rest = q - static_cast<double>(cell);
        const double margin = std::fabs(q) * 0x1p-40 + 0x1p-60;
        if (!(rest > margin && rest < 1.0 - margin)) return grid_.CellCoordinate(v);
        return cell;
      }
      // The coordinate of the centroid of three values, (a + b + c) / 3
      // rounded to a float as a face's centroid is: the float division
      // rounds the third by half a unit in its last place, 2^-24 of it, so
      // away from a cell's edge by far more than that the product of the
      // sum and the reciprocal of three cells names the same cell, and
      // nearer (or for what is not a number) the centroid is divided out.
      [[gnu::always_inline]] int32_t Centroid(float a, float b, float c) const {
        const float sum = a + b + c;
        const double q = static_cast<double>(sum) * inverseThird_;
        if (!(std::fabs(q) < 0x1p27)) return DividedCentroid(sum);
        auto cell = static_cast<int32_t>(q);
        if (q < static_cast<double>(cell)) --cell;
        const double rest = q - static_cast<double>(cell);
        const double margin = std::fabs(q) * 0x1p-20 + 0x1p-60;
        if (!(rest > margin && rest < 1.0 - margin)) return DividedCentroid(sum);
        return cell;
      }

      // Centroid for x and y at once, from the sums of the corners (added
      // as Centroid adds them) in lanes 0 and 1; false, naming no cell,
      // where either needs Centroid's division.
      bool CentroidCells(eBigMeshLanes sum, int32_t& x, int32_t& y) const {
        return BigMeshCentroidCells(sum, inverseThird_, x, y);
      }

     private:
      [[gnu::noinline]] int32_t DividedCentroid(float sum) const { return (*this)(sum / 3.0f); }

      const eGrid& grid_;
      double inverse_;
      double inverseThird_;
    };
    int32_t GetWidth() const { return x1 - x0; }
    int32_t GetHeight() const { return y1 - y0; }

    int32_t x0 = 0;  // the range: x0 <= x < x1, y0 <= y < y1
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    float cellSize = 256.0f;
    std::vector<eCell> cells;  // row by row
    std::vector<uint16_t> faceWords;
    float zMin = 0.0f;  // the height range over all cells with faces
    float zMax = 0.0f;
    // Counts every change of the range, a cell's faces or the cell boxes,
    // so that what is derived from the cells knows when to derive again;
    // code that changes cells directly counts its change here.
    uint32_t changeCount = 0;

    // The index in `cells` of the cell AddFace lists the triangle in; fatal
    // outside the grid.
    size_t CellIndexOf(const Vec3 (&triangle)[3]) { return static_cast<size_t>(&CellOf(triangle) - cells.data()); }

   private:
    // The cell of the triangle's centroid; fatal outside the grid.
    eCell& CellOf(const Vec3 (&triangle)[3]);
    // Replaces the cells by a range of new cells, moving the old ones in.
    void Resize(int32_t newX0, int32_t newY0, int32_t newX1, int32_t newY1);
  };

  // Relates horizontal positions to the first texture coordinates: the point
  // origin + a edge1 + b edge2 has the texture coordinates
  // texOrigin + a texEdge1 + b texEdge2.
  struct eBasis {
    // Both position edges have a component above 0.00001 in magnitude.
    bool HasEdges() const;
    // The basis of the largest live face (logs that it is obsolete), then
    // the check.
    void Create(const eBigMesh& mesh);
    // Edges whose squared lengths differ by more than 1 warn "Invalid mesh
    // basis!" and make the basis axis-aligned.
    void Check();
    void MakeAxisAligned();

    Vec2 origin;
    Vec2 edge1;
    Vec2 edge2;
    Vec2 texOrigin;
    Vec2 texEdge1;
    Vec2 texEdge2;
  };

  // What changed since the big poly view last looked.
  struct eChangeRecord {
    int32_t removedFaces = 0;
    int32_t addedFaces = 0;
    bool refresh = false;            // sub-meshes or textures changed
    bool rebuilt = true;             // the geometry was rebuilt: copy everything again
    std::vector<uint32_t> vertices;  // vertices whose data changed

    // Whether anything is recorded: a listed vertex is a change to draw
    // as much as a flag is.
    bool IsPending() const { return rebuilt || refresh || !vertices.empty(); }
  };

  // --- Cell queries (big_mesh_cells.cpp) ------------------------------------------------
  // Cells listed row by row, y ascending and x ascending inside a row.
  class eCellRange {
   public:
    eCellRange() = default;
    // The cells of GetCellRange of the area's rectangle.
    eCellRange(eBigMesh& mesh, const Box2& area);
    eCellRange(eBigMesh& mesh, const eBoundingArea& area);
    eCellRange(eBigMesh& mesh, const eBoundingBox2& area);
    // The object's bounding box brought into the mesh's space with the
    // inverse of its placement.
    eCellRange(eBigMesh& mesh, const eBoundingObject& object, const Mat34& placement);
    // Every cell's box transformed by the matrix; the list is emptied first.
    void GetWorldBoxes(std::vector<Box3>& out, const Mat34& world) const;
    // The faces listed in the cells, ascending and each once (a face may lie
    // in several cells); the list is emptied first. For a small range this
    // costs what the cells hold, where a face mask costs the whole mesh.
    void ListFaces(std::vector<uint32_t>& out) const;

    eBigMesh* mesh = nullptr;
    std::vector<tPoint2<int>> cells;

   private:
    void AddRect(const eCellRect& rect);
  };

  // A bit per face of a mesh.
  class eFaceMask {
   public:
    // Every live face of the mesh.
    void SetAll(eBigMesh& target);
    // Every face listed in the range's cells (of the range's mesh).
    void AddCells(const eCellRange& range);

    eBitArray bits;
    eBigMesh* mesh = nullptr;
  };

  // A bit per vertex of the faces of a face mask, with the mesh's vertices
  // locked for writing while the mask lives (or until Release).
  class eVertexMask {
   public:
    explicit eVertexMask(const eFaceMask& faces);
    void Release() { lock.Release(); }

    eBitArray bits;
    eVideoMesh::eLock lock;
  };

  eBigMesh();
  ~eBigMesh() override;

  // --- Building ---------------------------------------------------------------------------
  // Appends a sub-mesh with a private copy of the record; its index.
  int32_t AddSubMesh(const eSubMesh& sub);
  // More vertices (indices), the new ones zero.
  void AddVertices(int32_t n);
  void AddIndices(int32_t n);
  // The bounding box and the grid from the geometry: all faces when there
  // are no face words yet, else the live ones in the range kept.
  void BuildGrid();
  // BuildGrid for a mesh just read (LoadPly, its vertices untouched since):
  // the box of the vertices that reading them found is the bounding box,
  // where it covers all of them as they are, without another pass over
  // them; otherwise BuildGrid finds it.
  void BuildReadGrid();
  // Drops removed faces and unreferenced vertices and merges sub-meshes with
  // the same two textures, then BuildGrid.
  void Compact();
  // Whether Compact would leave the geometry as it is: every face live and
  // in the range of its sub-mesh, the sub-meshes in face order, none empty,
  // no two to merge, every vertex used and none past the last.
  [[nodiscard]] bool IsCompact() const;
  // The box of the vertices' positions, as BuildGrid takes it ((0,0,0)
  // without vertices).
  Box3 GetVertexBox() const;
  // Cell boxes and the height range over the cells the area touches (the
  // mesh box without one).
  void UpdateCellBoxes(const Box2* area = nullptr);
  // A copy with private sub-mesh records and no basis.
  tRef<eBigMesh> Clone() const;
  // The other mesh's geometry, grid and sub-meshes (records copied) into
  // this one; this mesh keeps its basis.
  void Assign(const eBigMesh& other);
  // Reads a snapshot (the chunk stream after the magic) and its grid; this
  // mesh takes it over only when all of it loaded.
  void RestoreSnapshot(IO::eStream& stream);

  // The cells with faces inside the current camera's view (or the shadow
  // caster's, with shadow mode 2), for the mesh placed by `world`.
  eCellRange GetVisibleCells(const Mat34& world);

  uint32_t GetFaceCount() const { return static_cast<uint32_t>(indexList.size() / 3); }
  Vec3 GetPosition(uint32_t vertex) const;
  void GetTriangle(uint32_t face, Vec3 (&out)[3]) const;

  // --- Files (big_mesh_file.cpp) ------------------------------------------------------------
  // The map file: Compact (when the mesh is not compact already; otherwise
  // only the bounding box taken anew, as Compact takes it), then "BPLY", the
  // multi-mesh chunks, "BAS2", "VERT", "IND4". Compacting changes this mesh
  // as well.
  void WriteBody(IO::eStream& stream) const override;
  // The undo snapshot: no compaction; every sub-mesh, then "InfG".
  virtual void WriteSnapshot(IO::eStream& stream) const;
  // The big-mesh chunks and markers; anything else goes to the multi-mesh.
  bool ReadChunk(IO::eStream& stream, uint32_t tag) override;

  // --- Resource slots ---------------------------------------------------------------------
  tRef<eResource> New() const override;
  // The big mesh is never bound itself.
  void Bind(Render::eContext&, const Render::ePrimitive&) override {}
  // The vertex copy from vertex 0 (mode and range ignored); null while empty.
  void* LockVertices(int32_t mode, int32_t first, int32_t count) override;
  void UnlockVertices() override {}
  void* LockIndices(int32_t, int32_t, int32_t) override { return nullptr; }
  void UnlockIndices() override {}

  std::vector<uint32_t> indexList;  // three per face; its length is the index count
  std::vector<uint8_t> vertexCopy;  // vertex count x stride bytes
  eGrid grid;
  eBasis basis;
  eChangeRecord changes;

 private:
  // The checks of the end of reading; fatal when one fails.
  void CheckLoaded() const;
  // An old file's second texture-coordinate set goes.
  void DropSecondTexCoords();
  // "BNDS" and a "MESH" per sub-mesh; with keepEmpty an empty one too, its
  // face count written as -1.
  void WriteMultiMeshPart(IO::eStream& stream, bool keepEmpty) const;
  void WriteGeometry(IO::eStream& stream) const;
  // The copy of everything but the multi-mesh part and the basis.
  void CopyGeometry(const eBigMesh& other);
  // The other mesh's sub-meshes, each with a private record.
  void CopySubMeshes(const eBigMesh& other);

  // The boxes of every row and every column of cells (over the cells with
  // faces), which let the visible-cell query pass over whole rows and
  // columns; derived again when the grid has changed.
  void UpdateLineBoxes();
  // zMin and zMax of the grid over every cell with faces.
  void UpdateHeightRange();
  // BuildGrid with the bounding box of the vertices given, or found.
  void BuildGrid(const Box3* vertexBox);
  // Box3::Extend for a box made from one point and only widened since, so
  // that no bound lies beyond the other: a value below the minimum is then
  // never above the maximum, both tests may be made, and each compiles to
  // one minimum or maximum instruction that answers as the comparison does
  // (also for NaN and zeros of either sign). Building a map's grid widens a
  // box by every corner of every face.
  static void WidenBox(Box3& box, const Vec3& p) {
    box.min.x = p.x < box.min.x ? p.x : box.min.x;
    box.max.x = p.x > box.max.x ? p.x : box.max.x;
    box.min.y = p.y < box.min.y ? p.y : box.min.y;
    box.max.y = p.y > box.max.y ? p.y : box.max.y;
    box.min.z = p.z < box.min.z ? p.z : box.min.z;
    box.max.z = p.z > box.max.z ? p.z : box.max.z;
  }

  bool verticesRead_ = false;
  // What reading the vertex and index chunks found while their bytes were
  // still in the cache, for the checks at the end of the file; each part
  // holds for the chunk last read, of the sizes it gives.
  struct eReadScan {
    bool vertices = false;  // box and finite cover `vertexBytes` of vertices of `stride`
    size_t vertexBytes = 0;
    int32_t stride = 0;
    bool finite = true;
    Box3 box;
    bool indices = false;  // highest covers `indexCount` indices
    size_t indexCount = 0;
    uint32_t highest = 0;
  };
  eReadScan readScan_;
  std::vector<Box3> rowBoxes_;
  std::vector<Box3> columnBoxes_;
  uint32_t lineBoxesChange_ = 0;
  bool lineBoxesValid_ = false;
};

// Inline: building a map's grid reads every face's corners.
inline Vec3 eBigMesh::GetPosition(uint32_t vertex) const {
  Vec3 p;
  std::memcpy(&p, vertexCopy.data() + static_cast<size_t>(vertex) * static_cast<size_t>(stride), sizeof p);
  return p;
}

inline void eBigMesh::GetTriangle(uint32_t face, Vec3 (&out)[3]) const {
  for (size_t corner = 0; corner < 3; ++corner) out[corner] = GetPosition(indexList[3 * size_t{face} + corner]);
}
