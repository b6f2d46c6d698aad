// Lattice triangulation of the land's big mesh. The mesh's basis lays a
// lattice over the map plane (lattice point (u, v) = origin + u A + v B);
// every lattice cell, the parallelogram from (u, v) to (u + 1, v + 1), is
// covered by triangles whose size follows a detail level 0 to 5. Each level
// bisects the triangles of the level before along their longest edge, so a
// level-L triangle has 1 / 2^L of the area of the cell's half:
//
// - level 0: the cell cut along one diagonal; 1: four triangles around the
//   cell's centre; 2: 2 x 2 sub-cells cut along alternating diagonals;
//   3: four around each sub-cell's centre; 4 and 5 the same over 4 x 4.
//
// Refining re-triangulates the cells under an area at one level: the new
// triangles replace the old ones they overlap, what an old coarser triangle
// leaves uncovered is filled by bisecting it (Fill), and the cracks where
// cells of different levels meet (a corner of one triangle inside another's
// edge) are mended by bisecting the long edges (Stitch) until no corner lies
// on another triangle's edge, crossing into neighbouring cells as the splits
// reach their borders. Every change is queued in a big-mesh modifier and
// applied once, over the area's box, at the end.
//
// Points are "the same" within one unit in x and in y, and lie "on" an edge
// when they are closer than one unit to it. The lattice coordinates of a
// point solve the basis by its determinant; a basis with no area (|det| <
// 1e-6) is made again from the mesh (eBigMesh::eBasis::Create, then Check),
// and when that has none either, nothing is refined and the log says so.
// Bisection stops below level 7 and stitching a cell after 64 passes, each
// with a log line: a mesh whose triangles are off the lattice cannot make
// either run away.
//
// Main thread only; a grid lives for one refine operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec2.h"
#include "math/vec3.h"
#include "view/big_mesh/big_mesh.h"

class eBigMeshModifier;
class eBoundingArea;

namespace SceneEditor {

class eLatticeCellList;

// One triangle of the lattice: made here (face -1) or taken from the mesh.
struct eLatticeTriangle {
  Vec3 corner[3];
  int32_t face = -1;
  uint8_t remove = 0;
  float covered = 0.0f;

  // The horizontal area (Heron's formula over the x-y edge lengths).
  float Area() const;
  Vec3 Centroid() const;
  // The level whose triangles have this one's area, measured against the
  // lattice's base triangle: r = floor((reference + 5) / 10) is halved
  // (rounding down) until it is no longer above floor((area + 5) / 10).
  int32_t GetLevel(float referenceArea) const;
  // Rotates the corners (keeping the winding) so that the longest edge runs
  // from corner 0 to corner 2; an equal-sided triangle takes as corner 1 the
  // corner whose median follows the lattice diagonal, and keeps its order
  // when none does.
  void Normalize(const Vec2& diagonal);
  // A circle: whether the triangle meets it; another area: whether the
  // triangle's box meets the area.
  bool Intersects(const eBoundingArea& area) const;
  // The centroid of either lies inside the other.
  bool Overlaps(const eLatticeTriangle& other) const;
  bool HasCorner(const Vec3& point) const;
  // Whether the point lies in or on the triangle (either winding).
  bool ContainsXY(const Vec3& point) const;
};

class eLatticeGrid {
 public:
  // Detail levels and the limits of the recursions.
  static constexpr int32_t kMaxLevel = 5;
  static constexpr int32_t kMaxBisectLevel = kMaxLevel + 2;
  static constexpr int32_t kMaxStitchPasses = 64;
  // A grid spans at most this many cells along each axis.
  static constexpr int32_t kMaxCells = 4096;

  // Sets up the lattice from the modifier's mesh (its basis, made again when
  // it has no area), sizes one list per cell of the area's range and takes
  // in the mesh's faces of the grid cells under the area, each into the
  // lattice cell of its centroid. Without a usable lattice the grid is
  // empty and Refine does nothing.
  eLatticeGrid(eBigMeshModifier& modifier, const eBoundingArea& area);

  bool IsValid() const { return valid_; }
  // Re-triangulates the cells under the area at the level, stitches, and
  // has the modifier apply everything over the area's box.
  void Refine(const eBoundingArea& area, int32_t level);
  // Mends the cracks of the listed cells (the list grows as splits reach
  // neighbours).
  void Stitch(std::vector<tPoint2<int>>& cells);

  // The triangles of one cell at a level, not yet in the mesh.
  void GenerateCell(const tPoint2<int>& cell, int32_t level, std::vector<eLatticeTriangle>& out) const;
  // Covers the part of the triangle the list leaves open at the level; the
  // index of the first triangle added.
  size_t Fill(const eLatticeTriangle& triangle, int32_t level, std::vector<eLatticeTriangle>& list, int32_t depth = 0);
  // Bisects the triangle until no point lies on an edge of a piece; the
  // index of the first piece added.
  size_t Split(const eLatticeTriangle& triangle, const std::vector<Vec3>& points, std::vector<eLatticeTriangle>& list,
               int32_t depth = 0);

  // The cells of the four corners of the area's box: first column and row
  // inclusive, last exclusive. False when it holds no lattice.
  bool GetCellRange(const eBoundingArea& area, tPoint2<int>& first, tPoint2<int>& last) const;
  // The lattice coordinates of a point (not floored).
  Vec2 ToLattice(const Vec2& p) const;
  Vec3 LatticePoint(float u, float v) const;
  bool InRange(const tPoint2<int>& cell) const {
    return cell.x >= first_.x && cell.x < last_.x && cell.y >= first_.y && cell.y < last_.y;
  }
  std::vector<eLatticeTriangle>& CellTriangles(const tPoint2<int>& cell) {
    return cells_[static_cast<size_t>(cell.y - first_.y) * static_cast<size_t>(last_.x - first_.x) +
                  static_cast<size_t>(cell.x - first_.x)];
  }
  float GetReferenceArea() const { return referenceArea_; }
  const Vec2& GetDiagonal() const { return diagonal_; }
  const eBigMesh::eBasis& GetBasis() const { return basis_; }

 private:
  void AddToModifier(const eLatticeTriangle& triangle);
  void WithdrawFromModifier(const eLatticeTriangle& triangle);
  // Refines one cell; true when it changed beyond its new triangles.
  void RefineCell(const tPoint2<int>& cell, const eBoundingArea& area, int32_t level, eLatticeCellList& border);
  // One stitching pass over a cell; true when it split something.
  bool StitchPass(const tPoint2<int>& cell, const std::vector<Vec3>& borderPoints, eLatticeCellList& cells,
                  size_t position);

  eBigMeshModifier& modifier_;
  eBigMesh::eBasis basis_;
  bool valid_ = false;
  tPoint2<int> first_{0, 0};
  tPoint2<int> last_{0, 0};
  std::vector<std::vector<eLatticeTriangle>> cells_;
  float referenceArea_ = 0.0f;
  Vec2 diagonal_;
};

}  // namespace SceneEditor
