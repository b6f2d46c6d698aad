/*
 * Keeps a rectangle of cells over the x/y plane, each cell listing the faces whose centroid falls
 * in it. Init or Cover sets the rectangle, AddFace and AppendFace then file faces, and RemoveFace
 * finds them again through the same centroid lookup. The rectangle is half open, x0 to x1 - 1 and
 * y0 to y1 - 1, and must hold a face's cell before the face is filed. Clear, Resize, AddFace and
 * RemoveFace each raise changeCount.
 */
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "view/big_mesh/big_mesh.h"

namespace {

// Cell coordinates stay far inside int range, so sums and differences of two
// of them never overflow; a position beyond it is outside every grid.
constexpr double kBigMeshCoordinateLimit = 1 << 28;

}  // namespace

int32_t eBigMesh::eGrid::CellCoordinate(float v) const {
  // Floor keeps the cells even across zero: -0.5 cells goes to cell -1, where truncation would put
  // it into cell 0.
  const double cell = std::floor(static_cast<double>(v) / static_cast<double>(cellSize));
  // NaN lands on the low limit, outside every grid.
  if (!(cell > -kBigMeshCoordinateLimit)) return static_cast<int32_t>(-kBigMeshCoordinateLimit);
  if (cell > kBigMeshCoordinateLimit) return static_cast<int32_t>(kBigMeshCoordinateLimit);
  return static_cast<int32_t>(cell);
}

void eBigMesh::eGrid::Clear() {
  // A large grid left empty would keep its cells' memory for good.
  std::vector<uint16_t>().swap(faceWords);
  std::vector<eCell>().swap(cells);
  x0 = y0 = x1 = y1 = 0;
  ++changeCount;
}

// Moves the old cells to their new row-major slots, so the new rectangle must contain the old one;
// Cover passes the union and Init empties the grid first. When 2 x 2 cells at 0 grow to x -1..1,
// cell (0, 1) goes to slot 1 * 3 + 1 = 4.
void eBigMesh::eGrid::Resize(int32_t newX0, int32_t newY0, int32_t newX1, int32_t newY1) {
  if (newX1 - newX0 > MaxGridCells || newY1 - newY0 > MaxGridCells) {
    ERROR_REPORT("The big mesh grid would be larger than 4096 x 4096 cells");
  }
  std::vector<eCell> resized(static_cast<size_t>(newX1 - newX0) * static_cast<size_t>(newY1 - newY0));
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const size_t to = static_cast<size_t>(y - newY0) * static_cast<size_t>(newX1 - newX0) + (x - newX0);
      resized[to] = std::move(cells[static_cast<size_t>(CellIndex(x, y))]);
    }
  }
  cells = std::move(resized);
  x0 = newX0;
  y0 = newY0;
  x1 = newX1;
  y1 = newY1;
  ++changeCount;
}

void eBigMesh::eGrid::Init(const Box3& box) {
  Clear();
  // A box without extent still holds its point: it gets the one cell there.
  Resize(CellCoordinate(box.min.x), CellCoordinate(box.min.y), CellCoordinate(box.max.x) + 1,
         CellCoordinate(box.max.y) + 1);
}

void eBigMesh::eGrid::Cover(const Box2& area) {
  int32_t nx0 = CellCoordinate(area.min.x);
  int32_t ny0 = CellCoordinate(area.min.y);
  int32_t nx1 = CellCoordinate(area.max.x) + 1;
  int32_t ny1 = CellCoordinate(area.max.y) + 1;
  if (x1 > x0 && y1 > y0) {
    nx0 = std::min(nx0, x0);
    ny0 = std::min(ny0, y0);
    nx1 = std::max(nx1, x1);
    ny1 = std::max(ny1, y1);
  }
  if (nx0 == x0 && ny0 == y0 && nx1 == x1 && ny1 == y1) return;
  Resize(nx0, ny0, nx1, ny1);
}

void eBigMesh::eGrid::Cover(const eBoundingArea& area) {
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  Cover(static_cast<const Box2&>(rect));
}

void eBigMesh::eGrid::Cover(const eBoundingBox2& area) { Cover(static_cast<const Box2&>(area)); }

eBigMesh::eCell& eBigMesh::eGrid::CellOf(const Vec3 (&triangle)[3]) {
  const Vec3 centroid((triangle[0].x + triangle[1].x + triangle[2].x) / 3.0f,
                      (triangle[0].y + triangle[1].y + triangle[2].y) / 3.0f, 0.0f);
  const int32_t x = CellCoordinate(centroid.x);
  const int32_t y = CellCoordinate(centroid.y);
  if (!Contains(x, y)) ERROR_REPORT("Face outside the big mesh grid");
  return cells[static_cast<size_t>(CellIndex(x, y))];
}

void eBigMesh::eGrid::AddFace(const Vec3 (&triangle)[3], uint32_t face) {
  CellOf(triangle).faces.push_back(face);
  ++changeCount;
}

void eBigMesh::eGrid::AppendFace(const Vec3 (&triangle)[3], uint32_t subMesh) {
  // The face's number is the count of words before the push, so these two steps cannot trade
  // places.
  AddFace(triangle, static_cast<uint32_t>(faceWords.size()));
  faceWords.push_back(static_cast<uint16_t>(subMesh & FaceSubMesh));
}

// The corners must lead to the cell the face was filed in, or there is nothing to erase there. The
// face word stays, flagged, so later face numbers do not shift.
void eBigMesh::eGrid::RemoveFace(const Vec3 (&triangle)[3], uint32_t face) {
  eCell& cell = CellOf(triangle);
  if (face < faceWords.size()) faceWords[face] |= FaceRemoved;
  const auto found = std::find(cell.faces.begin(), cell.faces.end(), face);
  if (found != cell.faces.end()) cell.faces.erase(found);
  ++changeCount;
}

// Both ends of the result are inclusive. In a grid of x 0 to 9, a box over cells 3 to 4 gives 2 to
// 5, and one over cells -5 to -3 gives 0 to -2, an empty range.
void eBigMesh::eGrid::GetCellRange(const Box2& box, eCellRect& out) const {
  // Coordinates are kept well inside int range, so the margin cannot wrap.
  out.x0 = std::max(CellCoordinate(box.min.x) - 1, x0);
  out.y0 = std::max(CellCoordinate(box.min.y) - 1, y0);
  out.x1 = std::min(CellCoordinate(box.max.x) + 1, x1 - 1);
  out.y1 = std::min(CellCoordinate(box.max.y) + 1, y1 - 1);
}

void eBigMesh::eGrid::GetCellBox(int32_t x, int32_t y, eBoundingBox3& out) const {
  out = cells[static_cast<size_t>(CellIndex(x, y))].box;
}
