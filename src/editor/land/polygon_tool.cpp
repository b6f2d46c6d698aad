/*
 * Builds and edits the triangles of the land's big mesh. A new land first gets a lattice basis and
 * then a triangulation through eLatticeGrid; later edits come as strokes, from BeginStroke through
 * ApplyBrush to EndStroke. ApplyBrush brings the world point into the land's frame and hands it to
 * RefineAt or RemoveAt. Both work through the one modifier_, which AttachModifier points at the
 * current land's mesh before use. The mesh's change record tells the drawing what to redo, and
 * MarkChanged tells the editor.
 */
#include "editor/land/polygon_tool.h"

#include <algorithm>
#include <cmath>

#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/lattice_grid.h"
#include "geometry/bounding_area.h"
#include "geometry/planar_tests.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

const eLandToolRegistration s_polygonToolRegistration("polygon",
                                                      []() -> eLandEditorTool* { return new eLE_PolygonTool(); });

// Degrees to radians as the setup converts them.
constexpr float kPolygonRadiansPerDegree = 0.017453292f;

float PolygonEdgeLength(const Vec2& v) { return std::sqrt(v.LengthSquared()); }

bool PolygonSameBox(const Box3& a, const Box3& b) {
  return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x && a.max.y == b.max.y &&
         a.max.z == b.max.z;
}

// Whether the face meets the circle, whatever its winding.
bool PolygonFaceMeetsCircle(const Vec3 (&t)[3], const Vec2& centre, float radius) {
  // Twice the signed area in XY, positive for a counter-clockwise face. The corners (0,0), (1,0),
  // (0,1) give 1, so the last two are swapped and the circle test gets a clockwise face; zero or
  // less goes through in the given order.
  const float cross = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
  if (cross > 0.0f) return Triangle::IntersectsCircleXY(t[0], t[2], t[1], centre, radius);
  return Triangle::IntersectsCircleXY(t[0], t[1], t[2], centre, radius);
}

}  // namespace

eBigMeshModifier& eLE_PolygonTool::AttachModifier() {
  // Set again on each call, because land_ may have changed since the last one; with no land the
  // modifier holds a null mesh.
  modifier_.SetMesh(land_ ? land_->bigMesh : nullptr);
  return modifier_;
}

void eLE_PolygonTool::OnNewLand(const eLandCreateInfo& info) {
  eBigMesh* mesh = land_ ? land_->bigMesh : nullptr;
  if (!mesh) return;
  const float s = info.GetSide() * kUnitsPerMetre;
  const float textureSide = info.GetTextureSize() * kUnitsPerMetre;
  // The minus sign puts the second axis below the first: a side of 2 m at 60 degrees gives s = 40
  // and edge2 of about (20, -34.6).
  const float angle = -info.GetAngle() * kPolygonRadiansPerDegree;
  eBigMesh::eBasis basis;
  basis.origin = Vec2(0.0f, 0.0f);
  basis.edge1 = Vec2(s, 0.0f);
  basis.edge2 = Vec2(s * std::cos(angle), s * std::sin(angle));
  basis.texOrigin = Vec2(0.0f, 0.0f);
  // A tile of no size cannot map the ground: one tile per metre then.
  const float t = textureSide > 0.0f ? textureSide : kUnitsPerMetre;
  // Lattice edges measured in tiles, with y negated. With s = 40 and a tile of 80 units, edge1
  // spans (0.5, 0) and the 60-degree edge2 spans about (0.25, 0.43).
  basis.texEdge1 = Vec2(s / t, 0.0f);
  basis.texEdge2 = Vec2(basis.edge2.x / t, -basis.edge2.y / t);

  if (mesh->GetFaceCount() > 0) {
    // Copied out before ClearMesh, so the new triangulation covers the old mesh's extent and not
    // the setup's map size.
    const eBoundingBox2 area(Vec2(mesh->bounds.min.x, mesh->bounds.min.y),
                             Vec2(mesh->bounds.max.x, mesh->bounds.max.y));
    eBigMeshModifier& modifier = AttachModifier();
    // The new faces take the colours and materials of the old ones under
    // them.
    modifier.SetKeepAllFaces(true);
    modifier.ClearMesh();
    mesh->basis = basis;
    eLatticeGrid grid(modifier, area);
    grid.Refine(area, 0);
    modifier.SetKeepAllFaces(false);
  } else {
    const Vec2 metres = info.GetMapSize();
    const Vec2 size(metres.x * kUnitsPerMetre, metres.y * kUnitsPerMetre);
    // Centred on the land's origin: a map of 100 by 50 metres runs from (-1000, -500) to (1000,
    // 500) units.
    const eBoundingBox2 area(Vec2(-size.x * 0.5f, -size.y * 0.5f), Vec2(size.x * 0.5f, size.y * 0.5f));
    mesh->basis = basis;
    eBigMeshModifier& modifier = AttachModifier();
    eLatticeGrid grid(modifier, area);
    grid.Refine(area, 0);
    mesh->changes.rebuilt = true;
  }
  mesh->changes.refresh = true;
}

void eLE_PolygonTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  if (!land_ || !land_->bigMesh) return;
  AttachModifier();
  // The mesh lives in the land's frame while the brush point comes in world coordinates. A sign
  // other than 1 or -1 changes nothing.
  const Vec3 local = land_->WorldToLand(point);
  if (params.sign == 1) {
    RefineAt(local);
  } else if (params.sign == -1) {
    RemoveAt(local);
  }
}

void eLE_PolygonTool::BeginStroke() {
  AttachModifier();
  // EndStroke compares the mesh's box with this copy, so it must be taken before the first brush
  // step.
  if (land_ && land_->bigMesh) strokeBounds_ = land_->bigMesh->bounds;
}

void eLE_PolygonTool::EndStroke() {
  if (!land_ || !land_->bigMesh) return;
  // The compare is exact on all six bounds, so a stroke that leaves the extent as it was sets no
  // mark here; RefineAt sets its own mark as it goes.
  if (!PolygonSameBox(strokeBounds_, land_->bigMesh->bounds)) {
    if (editor_) editor_->MarkChanged(0);
    land_->bigMesh->changes.refresh = true;
  }
}

void eLE_PolygonTool::RefineAt(const Vec3& local) {
  eBigMesh* mesh = land_ ? land_->bigMesh : nullptr;
  if (!mesh) return;
  eBigMeshModifier& modifier = AttachModifier();
  const eBigMesh::eBasis basis = eBigMeshModifier::GetBasis(*mesh);
  const Vec2 diagonal(basis.edge1.x - basis.edge2.x, basis.edge1.y - basis.edge2.y);
  // The longest side of a lattice triangle: with sides of 40 it is about 56.6 for square cells
  // (the diagonal) and 40 at 60 degrees. The grid is made wider than the refined circle by this
  // much, which brings in the neighbours of the touched cells.
  const float reach =
      std::max({PolygonEdgeLength(basis.edge1), PolygonEdgeLength(basis.edge2), PolygonEdgeLength(diagonal)});
  const Vec2 centre(local.x, local.y);
  eLatticeGrid grid(modifier, eBoundingCircle2(centre, radius + reach));
  grid.Refine(eBoundingCircle2(centre, radius), level);
  if (editor_) editor_->MarkChanged(1);
}

void eLE_PolygonTool::RemoveAt(const Vec3& local) {
  eBigMesh* mesh = land_ ? land_->bigMesh : nullptr;
  if (!mesh || mesh->GetFaceCount() == 0) return;
  // The cell query below relies on one grid word per face; a different count means the grid is out
  // of date and has to be built again first.
  if (mesh->grid.faceWords.size() != mesh->GetFaceCount()) {
    mesh->grid.Clear();
    mesh->BuildGrid();
  }
  eBigMeshModifier& modifier = AttachModifier();
  const Vec2 centre(local.x, local.y);
  const Box2 box(Vec2(centre.x - radius, centre.y - radius), Vec2(centre.x + radius, centre.y + radius));
  eBigMesh::eFaceMask faces;
  // The cells under the square only give candidates; the circle test in the loop decides which
  // faces go. The mask is filled before the first deletion.
  faces.AddCells(eBigMesh::eCellRange(*mesh, box));
  Vec3 triangle[3];
  for (int f = faces.bits.FindNext(-1); f >= 0; f = faces.bits.FindNext(f)) {
    mesh->GetTriangle(static_cast<uint32_t>(f), triangle);
    if (PolygonFaceMeetsCircle(triangle, centre, radius)) modifier.DeleteFace(f);
  }
  modifier.CommitBox(Box3(Vec3(box.min.x, box.min.y, 0.0f), Vec3(box.max.x, box.max.y, 0.0f)));
}

}  // namespace SceneEditor
