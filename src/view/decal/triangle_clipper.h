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
// along the whole line of an edge that has an end inside them. The pieces
// are cut between the first two sides crossed at different points: a line
// through a corner crosses the two sides that meet there at one point, and
// splits the triangle between that corner and the opposite side. The tests
// run in double, and a side is always measured from the same end, so that
// two triangles sharing it are cut at the same point. A triangle with every
// corner strictly on one side of an edge's line is passed over at once; the
// kept pieces are told by their centroids against the polygon's edge lines.
//
// Welding: corners within 0.00001 of an earlier output vertex in both x and
// y (or, where the clip's largest coordinate is over 10, a millionth of
// that: a few steps of a float, so that one point reached along two sides
// welds), and within 0.01 of its height, take that vertex (the first such
// one); vertices are numbered in order of first use. The height keeps
// surfaces stacked over each other (a slab's top and bottom) apart: lifted
// onto the plane of whichever piece wrote it last, a vertex they shared
// would lean a piece of one surface onto the other. Corners of one surface
// weld across its triangles, whose heights agree where they meet. A piece
// whose corners weld to fewer than three vertices is dropped.
//
// The weld is the same whatever the order of the corners (an ordered map
// keyed with a tolerance, having no strict order, could not promise that),
// and fast: two flat tables kept between clips, emptied by a stamp and
// never freed. Most corners are exact copies of one met before (pieces
// share their corners bit for bit), and a corner met before takes the
// vertex it took then, the earliest within the tolerance being earliest
// still; the others search a grid of cells twice the tolerance wide, each
// the head of a chain of its vertices, probing the two cells per axis that
// the tolerance reaches (three near a cell's middle).
//
// Output indices are 16-bit: meshes are written only from an output of at
// most 65536 vertices and 65536 triangles (OutputFits).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "math/vec2.h"
#include "math/vec3.h"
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
  // its pieces. The heights are the corners' on the source triangle.
  struct eTriangle {
    Vec2 corner[3];
    int32_t id = 0;
    float height[3] = {0.0f, 0.0f, 0.0f};
  };
  // Three output vertex indices in corner order and the source triangle.
  struct eOutputTriangle {
    uint32_t index[3] = {0, 0, 0};
    int32_t id = 0;
  };

  // A source triangle in the plane, at height 0.
  void AddTriangle(const Vec2& a, const Vec2& b, const Vec2& c, int32_t id);
  // A source triangle by its corners in space, cut in x-y; its corners'
  // heights keep corners of surfaces over each other from welding.
  void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int32_t id);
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
  // colours and texture coordinates. Faces wound counter-clockwise go in
  // reversed and their pieces come back turned; a face around the cut with
  // a new vertex inside a side is split there, so the terrain stays closed.
  // Only when OutputFits.
  void CollectBigMeshFaces(eBigMesh& mesh, std::vector<uint32_t>& faces, const ePolygon2& polygon);
  void ApplyToBigMesh(eBigMesh& mesh, const std::vector<uint32_t>& faces) const;

  std::span<const eTriangle> Triangles() const { return triangles_; }
  std::span<const Vec2> OutputVertices() const { return outVertices_; }
  std::span<const eOutputTriangle> OutputTriangles() const { return outTriangles_; }
  // Writable, for callers that give the output back its source's winding.
  std::span<eOutputTriangle> OutputTriangles() { return outTriangles_; }

 private:
  // A corner met in this clip, by the bits of its point and height, and the
  // vertex it took.
  struct eWeldSeen {
    uint32_t x = 0, y = 0, height = 0;
    uint32_t vertex = 0;
    uint32_t stamp = 0;
  };
  // A grid cell of this clip and its latest vertex (the head of its chain).
  struct eWeldCell {
    int64_t x = 0, y = 0;
    uint32_t head = 0;
    uint32_t stamp = 0;
  };

  // A cutting segment shortened at both ends: its ends, unit direction and
  // length.
  struct eCutSegment {
    double ax = 0, ay = 0, bx = 0, by = 0;
    double dx = 1, dy = 0;
    double length = 0;
  };

  // Splits one triangle by the segment; the pieces go to the piece list.
  // False when it is not split.
  bool SplitTriangle(const eCutSegment& segment, const eTriangle& triangle);
  // The output vertex of a corner: an earlier one within the tolerance, or
  // a new one.
  uint32_t Weld(const Vec2& corner, float height);
  // Writes the output in a vertex layout (offsets of `target`), the indices
  // offset by baseVertex.
  void WriteVertices(const eVideoMesh::eLock& target, uint16_t* indices, uint32_t baseVertex,
                     const eVideoMesh::eLock& source, std::span<const uint16_t> sourceIndices) const;

  std::vector<eTriangle> triangles_;
  std::vector<Vec2> outVertices_;
  std::vector<float> outHeights_;  // each output vertex's height, for the weld
  std::vector<eOutputTriangle> outTriangles_;
  // Scratch of one cut and of one weld, emptied by the operations that
  // fill them; per clipper, so that two clippers never share them. The weld
  // tables are open-addressed (sizes powers of two), their entries live
  // while their stamp is the clip's; weldNext_ chains each vertex to the
  // one before it in its cell (UINT32_MAX: the last).
  std::vector<eTriangle> pieces_;
  std::vector<eWeldSeen> weldSeen_;
  std::vector<eWeldCell> weldCells_;
  std::vector<uint32_t> weldNext_;
  size_t weldSeenCount_ = 0;
  size_t weldCellCount_ = 0;
  uint32_t weldStamp_ = 0;
  float weldTolerance_ = 0.00001f;  // of the current Clip

  // Starts a clip's weld: a new stamp empties both tables.
  void BeginWeld();
  // The vertex by exact corner, or UINT32_MAX.
  uint32_t FindSeen(const Vec2& corner, float height) const;
  void AddSeen(const Vec2& corner, float height, uint32_t vertex);
  // The head of a cell's chain, or UINT32_MAX; SetCellHead makes a vertex
  // the head.
  uint32_t CellHead(int64_t x, int64_t y) const;
  void SetCellHead(int64_t x, int64_t y, uint32_t vertex);
};
