// The planar triangle clipper: the part of a triangle mesh that lies inside
// (or outside) a convex polygon of the map plane. It holds a soup of 2D
// triangles, each tagged with the number of the mesh triangle it came from,
// cuts the soup along every edge of the polygon, keeps the pieces whose
// centroid lies on the wanted side, and welds their corners into an indexed
// 2D mesh. The 3D vertices are then rebuilt by lifting each 2D corner onto
// the plane of its source triangle and interpolating that triangle's vertex
// attributes. Decals build their GPU meshes from the result.
//
// Calling order: AddTriangle for each source triangle (id = its number),
// Clip, then BuildVideoMesh or FillBuffers, then Clear. A clipper keeps its
// memory between uses.
//
// Cutting: each polygon edge is shortened by 0.001 at both ends, and a
// triangle is split by it when the shortened segment reaches into the
// triangle, or (with both ends outside) when every edge it crosses is
// crossed within the segment. A split triangle is replaced by three pieces
// of its own winding; pieces are not cut again by the same edge. Triangles
// wound clockwise in the x-y plane (the inside right of every edge) are cut
// along the whole line of an edge that has an end inside them.
//
// Welding: corners within 0.00001 of an earlier output vertex in both x and
// y take that vertex (the first such one); vertices are numbered in order
// of first use. A hash grid of cells as large as the tolerance finds them
// (the cell and its eight neighbours are probed), so the weld is the same
// whatever the order of the corners, which an ordered map keyed with a
// tolerance (no strict order) cannot promise. A piece whose corners weld to
// fewer than three vertices is dropped.
//
// Output indices are 16-bit: meshes are written only from an output of at
// most 65536 vertices and 65536 triangles (OutputFits).
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "math/vec2.h"
#include "render/video_mesh.h"

class eBigMesh;
class eMultiMesh;
class ePolygon2;

class eTriangleClipper {
 public:
  // What Clip keeps.
  enum eSide : int { KeepInside = 0, KeepOutside = 1, KeepAll = 2 };

  // The largest output that fits 16-bit index buffers.
  static constexpr size_t MaxOutputVertices = 0x10000;
  static constexpr size_t MaxOutputTriangles = 0x10000;

  // A source triangle or a piece of one; id -1 marks a triangle replaced by
  // its pieces.
  struct eTriangle {
    Vec2 corner[3];
    int32_t id = 0;
  };
  // Three output vertex indices in corner order and the source triangle.
  struct eOutputTriangle {
    uint32_t index[3] = {0, 0, 0};
    int32_t id = 0;
  };

  void AddTriangle(const Vec2& a, const Vec2& b, const Vec2& c, int32_t id);
  // Splits every live triangle that the segment a..b crosses.
  void CutBySegment(const Vec2& a, const Vec2& b);
  // CutBySegment for every edge of the polygon, in edge order.
  void CutByPolygon(const ePolygon2& polygon);
  // CutByPolygon, then the welded output of the pieces kept by side
  // (eSide; any other value keeps every piece). The output lists are
  // expected empty.
  void Clip(const ePolygon2& polygon, int side);
  // Empties the triangles and the output; memory is kept.
  void Clear();

  // Whether the output fits 16-bit index buffers.
  bool OutputFits() const {
    return outVertices_.size() <= MaxOutputVertices && outTriangles_.size() <= MaxOutputTriangles;
  }

  // Grows the target's buffers by the output's vertices and three indices
  // per output triangle (their contents discarded: callers reset both
  // counts first), sets its first sub-mesh's triangle count to the output's,
  // and writes the grown ranges in the target's format. `source` addresses
  // the source mesh's vertices, `sourceIndices` holds three per source
  // triangle. False when the output is empty or does not fit (nothing
  // changed), or when the grown buffers cannot be locked.
  [[nodiscard]] bool BuildVideoMesh(eMultiMesh& target, const eVideoMesh::eLock& source,
                                    std::span<const uint16_t> sourceIndices);
  // The same into caller memory with room for the output's vertices (of
  // vertexSize bytes in format fvf) and three indices per output triangle.
  // False, and nothing written, when the output does not fit.
  [[nodiscard]] bool FillBuffers(void* vertices, uint16_t* indices, uint32_t fvf, int32_t vertexSize,
                                 const eVideoMesh::eLock& source, std::span<const uint16_t> sourceIndices);

  // Terrain cuts (triangle_clipper_terrain.cpp): the big mesh's faces
  // around the polygon as triangles (id = face number), and in `faces` the
  // ones whose centroid lies inside it; then, after Clip, the kept pieces
  // written back in place of the faces they replace. A piece reuses the
  // vertices of its face at its unmoved corners; the new corners are
  // shared per sub-mesh and lifted onto their face's plane with its
  // colours and texture coordinates. Only when OutputFits.
  void CollectBigMeshFaces(eBigMesh& mesh, std::vector<uint32_t>& faces, const ePolygon2& polygon);
  void ApplyToBigMesh(eBigMesh& mesh, const std::vector<uint32_t>& faces) const;

  std::span<const eTriangle> Triangles() const { return triangles_; }
  std::span<const Vec2> OutputVertices() const { return outVertices_; }
  std::span<const eOutputTriangle> OutputTriangles() const { return outTriangles_; }
  // Writable, for callers that give the output back its source's winding.
  std::span<eOutputTriangle> OutputTriangles() { return outTriangles_; }

 private:
  struct eWeldCell {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const eWeldCell&) const = default;
  };
  struct eWeldCellHash {
    size_t operator()(const eWeldCell& cell) const {
      return static_cast<size_t>(static_cast<uint64_t>(cell.x) * 73856093u ^ static_cast<uint64_t>(cell.y) * 19349663u);
    }
  };

  // Splits one triangle by the shortened segment a..b (direction d, length
  // length); the pieces go to the piece list. False when it is not split.
  bool SplitTriangle(const Vec2& a, const Vec2& b, const Vec2& d, float length, const eTriangle& triangle);
  // The output vertex of a corner: an earlier one within the tolerance, or
  // a new one.
  uint32_t Weld(const Vec2& corner);
  // Writes the output in a vertex layout (offsets of `target`), the indices
  // offset by baseVertex.
  void WriteVertices(const eVideoMesh::eLock& target, uint16_t* indices, uint32_t baseVertex,
                     const eVideoMesh::eLock& source, std::span<const uint16_t> sourceIndices) const;

  std::vector<eTriangle> triangles_;
  std::vector<Vec2> outVertices_;
  std::vector<eOutputTriangle> outTriangles_;
  // Scratch of one cut and of one weld, emptied by the operations that
  // fill them; per clipper, so that two clippers never share them.
  std::vector<eTriangle> pieces_;
  std::unordered_map<eWeldCell, std::vector<uint32_t>, eWeldCellHash> weldCells_;
};
