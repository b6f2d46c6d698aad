// The big mesh's cell queries: the cells under an area or a placed object,
// the faces of cells, their vertices, and the cells a camera sees. All of
// them work in the mesh's own coordinates.
#include <algorithm>

#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "math/frustum.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "render/shadow/shadow_map.h"
#include "view/big_mesh/big_mesh.h"

// --- Cell ranges ----------------------------------------------------------------------------------

void eBigMesh::eCellRange::AddRect(const eCellRect& rect) {
  cells.clear();
  if (rect.IsEmpty()) return;
  cells.reserve(static_cast<size_t>(rect.x1 - rect.x0 + 1) * static_cast<size_t>(rect.y1 - rect.y0 + 1));
  for (int32_t y = rect.y0; y <= rect.y1; ++y) {
    for (int32_t x = rect.x0; x <= rect.x1; ++x) cells.push_back(tPoint2<int>{x, y});
  }
}

eBigMesh::eCellRange::eCellRange(eBigMesh& target, const Box2& area) : mesh(&target) {
  eCellRect rect;
  target.grid.GetCellRange(area, rect);
  AddRect(rect);
}

eBigMesh::eCellRange::eCellRange(eBigMesh& target, const eBoundingArea& area) : mesh(&target) {
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  eCellRect cellRect;
  target.grid.GetCellRange(rect, cellRect);
  AddRect(cellRect);
}

eBigMesh::eCellRange::eCellRange(eBigMesh& target, const eBoundingBox2& area)
    : eCellRange(target, static_cast<const Box2&>(area)) {}

eBigMesh::eCellRange::eCellRange(eBigMesh& target, const eBoundingObject& object, const Mat34& placement)
    : mesh(&target) {
  eBoundingBox3 box;
  object.GetBoundingBox(box);
  Mat34 inverse;
  if (!InvertMat34(inverse, placement)) return;  // a degenerate placement covers no cells
  Vec3 corners[8];
  Box3::TransformedCorners(box, corners, inverse);
  Box3 local(corners[0], corners[0]);
  for (const Vec3& corner : corners) local.Extend(corner);
  eCellRect rect;
  target.grid.GetCellRange(Box2(Vec2(local.min.x, local.min.y), Vec2(local.max.x, local.max.y)), rect);
  AddRect(rect);
}

void eBigMesh::eCellRange::GetWorldBoxes(std::vector<Box3>& out, const Mat34& world) const {
  out.clear();
  if (!mesh) return;
  eBoundingBox3 box;
  for (const tPoint2<int>& cell : cells) {
    mesh->grid.GetCellBox(cell.x, cell.y, box);
    box.SetTransformed(box, world);
    out.push_back(box);
  }
}

// --- Masks ----------------------------------------------------------------------------------------

void eBigMesh::eFaceMask::SetAll(eBigMesh& target) {
  mesh = &target;
  const uint32_t faces = std::min<uint32_t>(target.GetFaceCount(), static_cast<uint32_t>(target.grid.faceWords.size()));
  bits.Resize(static_cast<int>(target.GetFaceCount()));
  for (uint32_t face = 0; face < faces; ++face) {
    if (!(target.grid.faceWords[face] & FaceRemoved)) bits.Set(static_cast<int>(face));
  }
}

void eBigMesh::eFaceMask::AddCells(const eCellRange& range) {
  mesh = range.mesh;
  if (!mesh) {
    bits.Resize(0);
    return;
  }
  bits.Resize(static_cast<int>(mesh->GetFaceCount()));
  for (const tPoint2<int>& cell : range.cells) {
    if (!mesh->grid.Contains(cell.x, cell.y)) continue;
    for (const uint32_t face : mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(cell.x, cell.y))].faces) {
      bits.Set(static_cast<int>(face));
    }
  }
}

void eBigMesh::eCellRange::ListFaces(std::vector<uint32_t>& out) const {
  out.clear();
  if (!mesh) return;
  for (const tPoint2<int>& cell : cells) {
    if (!mesh->grid.Contains(cell.x, cell.y)) continue;
    const eBigMeshFaceList& faces = mesh->grid.cells[static_cast<size_t>(mesh->grid.CellIndex(cell.x, cell.y))].faces;
    out.insert(out.end(), faces.begin(), faces.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

eBigMesh::eVertexMask::eVertexMask(const eFaceMask& faces) {
  if (!faces.mesh) return;
  eBigMesh& mesh = *faces.mesh;
  lock.Init(mesh, 0);
  bits.Resize(lock.GetVertexCount());
  for (int face = faces.bits.FindNext(-1); face >= 0; face = faces.bits.FindNext(face)) {
    if (static_cast<uint32_t>(face) >= mesh.GetFaceCount()) break;
    for (size_t corner = 0; corner < 3; ++corner) {
      bits.Set(static_cast<int>(mesh.indexList[3 * static_cast<size_t>(face) + corner]));
    }
  }
}

// --- Visible cells --------------------------------------------------------------------------------
//
// The query lists every cell with faces whose box meets the view (or the
// shadow caster's view), row by row. Testing every cell's box exactly costs
// too much on a big map, so whole rows and columns go first: a row or
// column whose box (over its cells with faces) is separated from a view
// holds no cell that meets it, and a box wholly inside a view meets it
// without the exact test. Both shortcuts only decide what the exact test
// would decide, so the list is the plain scan's.

namespace {

// The frustum of a camera in the space of a mesh placed by `world`; false
// when the combined matrix has no inverse.
bool BigMeshFrustum(const Mat34& world, const eCamera& camera, eFrustum& out) {
  Mat44 placement;
  Mat44::FromMat34(placement, world);
  Mat44 combined;
  Mat44::Multiply(combined, placement, camera.GetViewProjection());
  Mat44 inverse;
  if (!Mat44::Invert(inverse, combined)) return false;
  out.Build(inverse);
  return true;
}

// Whether the box lies wholly inside the frustum: its farthest corner along
// every plane's outward normal is not outside.
bool BigMeshBoxInside(const eFrustum& frustum, const Box3& box) {
  for (const Plane3& plane : frustum.planes) {
    const Vec3 far(plane.normal.x > 0 ? box.max.x : box.min.x, plane.normal.y > 0 ? box.max.y : box.min.y,
                   plane.normal.z > 0 ? box.max.z : box.min.z);
    if (plane.Evaluate(far) > 0.0f) return false;
  }
  return true;
}

bool BigMeshBoxHasCells(const Box3& box) { return box.min.x <= box.max.x; }

}  // namespace

void eBigMesh::UpdateLineBoxes() {
  if (lineBoxesValid_ && lineBoxesChange_ == grid.changeCount &&
      rowBoxes_.size() == static_cast<size_t>(grid.GetHeight()) &&
      columnBoxes_.size() == static_cast<size_t>(grid.GetWidth())) {
    return;
  }
  const eCell empty;
  rowBoxes_.assign(static_cast<size_t>(grid.GetHeight()), empty.box);
  columnBoxes_.assign(static_cast<size_t>(grid.GetWidth()), empty.box);
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    for (int32_t x = grid.x0; x < grid.x1; ++x) {
      const eCell& cell = grid.cells[static_cast<size_t>(grid.CellIndex(x, y))];
      if (cell.faces.empty()) continue;
      rowBoxes_[static_cast<size_t>(y - grid.y0)].Merge(cell.box);
      columnBoxes_[static_cast<size_t>(x - grid.x0)].Merge(cell.box);
    }
  }
  lineBoxesChange_ = grid.changeCount;
  lineBoxesValid_ = true;
}

eBigMesh::eCellRange eBigMesh::GetVisibleCells(const Mat34& world) {
  eCellRange range;
  range.mesh = this;
  eFrustum views[2];
  int count = 0;
  if (BigMeshFrustum(world, eCamera::Perspective(), views[count])) ++count;
  if (Render::GetShadowMode() == 2 && BigMeshFrustum(world, eCamera::ShadowMap(), views[count])) ++count;
  if (count == 0) return range;
  auto meets = [&](const Box3& box) {
    for (int i = 0; i < count; ++i) {
      if (views[i].IntersectsBox(box)) return true;
    }
    return false;
  };
  auto inside = [&](const Box3& box) {
    for (int i = 0; i < count; ++i) {
      if (BigMeshBoxInside(views[i], box)) return true;
    }
    return false;
  };

  UpdateLineBoxes();
  std::vector<uint8_t> columns(columnBoxes_.size(), 0);
  for (size_t x = 0; x < columns.size(); ++x) {
    columns[x] = BigMeshBoxHasCells(columnBoxes_[x]) && meets(columnBoxes_[x]);
  }
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    const Box3& row = rowBoxes_[static_cast<size_t>(y - grid.y0)];
    if (!BigMeshBoxHasCells(row) || !meets(row)) continue;
    const bool wholeRow = inside(row);
    for (int32_t x = grid.x0; x < grid.x1; ++x) {
      if (!columns[static_cast<size_t>(x - grid.x0)]) continue;
      const eCell& cell = grid.cells[static_cast<size_t>(grid.CellIndex(x, y))];
      if (cell.faces.empty()) continue;
      if (wholeRow || inside(cell.box) || meets(cell.box)) range.cells.push_back(tPoint2<int>{x, y});
    }
  }
  return range;
}
