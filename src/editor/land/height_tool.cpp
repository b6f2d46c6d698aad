#include "editor/land/height_tool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/console.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "geometry/planar_tests.h"
#include "gui/device_state.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

Core::eConsoleVariable s_heightSpeed("ed_hetSpeed", 50.0f);

eLandEditorTool* CreateHeightToolInstance() { return new eLE_HeightTool(); }
const eLandToolRegistration s_heightToolRegistration("height", &CreateHeightToolInstance);

Vec3 ReadHeightToolPosition(uint8_t* at) {
  Vec3 p;
  std::memcpy(&p, at, sizeof p);
  return p;
}

// The faces of the mesh cells under the square around the centre.
eBigMesh::eFaceMask HeightToolFacesAround(eBigMesh& mesh, const Vec2& centre, float r) {
  const Box2 area(Vec2(centre.x - r, centre.y - r), Vec2(centre.x + r, centre.y + r));
  const eBigMesh::eCellRange range(mesh, area);
  eBigMesh::eFaceMask faces;
  faces.AddCells(range);
  return faces;
}

}  // namespace

float HeightSpeed() { return s_heightSpeed.GetFloat(); }

void eLE_HeightTool::BeginStroke() { altState = GUI::GetKeyModifiers() != kModAlt; }

void eLE_HeightTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  if (!land_ || !land_->bigMesh) return;
  eBigMesh& mesh = *land_->bigMesh;
  const Vec3 c = land_->WorldToLand(point);
  const float r = radius;
  const uint32_t modifiers = GUI::GetKeyModifiers();
  const bool alt = modifiers == kModAlt;
  if (alt != altState) {
    if (alt) capturedLevel = c.z;
    altState = alt;
  }
  History::eOperationLand* stroke = editor_ ? editor_->GetStroke() : nullptr;
  if (modifiers == kModShift) {
    // Smoothing moves the vertices of faces that cross the rim too: the
    // cells whose faces meet the brush's square go to the history.
    if (stroke) stroke->TouchMesh(Box2(Vec2(c.x - r, c.y - r), Vec2(c.x + r, c.y + r)));
    Smooth(Vec2(c.x, c.y), r);
    // Smoothing may move the vertices of faces crossing the rim: the boxes
    // of the cells about the circle are found again.
    const Box2 area(Vec2(c.x - r, c.y - r), Vec2(c.x + r, c.y + r));
    mesh.UpdateCellBoxes(&area);
  } else {
    const eHeightmap* ground = nullptr;
    if (const eTerritory* territory = Scene::GetCurrentTerritory()) ground = territory->GetHeightmap();
    const float step = params.amount * HeightSpeed();
    const float r2 = r * r;
    const auto stride = static_cast<size_t>(std::max(mesh.stride, 0));
    uint8_t* const vertices = mesh.vertexCopy.data();
    float low = std::numeric_limits<float>::max();
    float high = -std::numeric_limits<float>::max();
    const Box2 square(Vec2(c.x - r, c.y - r), Vec2(c.x + r, c.y + r));
    History::eLandRegion* recorder = stroke ? stroke->GetVertexRecorder() : nullptr;
    vertexCells_.ForEachIn(mesh, square, [&](uint32_t v) {
      uint8_t* at = vertices + v * stride;
      Vec3 p = ReadHeightToolPosition(at);
      const float g = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
      if (!(g < r2)) return;
      if (recorder) recorder->AddVertex(mesh, v);
      if (fixed) {
        p.z = fixedValue;
        if (relative && ground) p.z = ground->GetHeight(land_->LandToWorld(p), 0) + fixedValue;
      } else if (alt) {
        p.z = capturedLevel;
      } else {
        p.z += Falloff(g) * step;
      }
      std::memcpy(at, &p, sizeof p);
      mesh.changes.vertices.push_back(v);
      low = std::min(low, p.z);
      high = std::max(high, p.z);
    });
    // The boxes of the cells whose faces moved reach the new heights: the
    // land view draws the cells whose boxes the camera sees, so a raised
    // hill shows in the next frame even where the ground it rose from is
    // out of view. Widened only (the stroke's end finds them exactly).
    if (low <= high) WidenCellBoxes(mesh, square, low, high);
  }
  if (editor_) editor_->MarkChanged(1);
}

void eLE_HeightTool::WidenCellBoxes(eBigMesh& mesh, const Box2& area, float low, float high) {
  eBigMesh::eCellRect rect;
  mesh.grid.GetCellRange(area, rect);
  for (int32_t y = rect.y0; y <= rect.y1; ++y) {
    for (int32_t x = rect.x0; x <= rect.x1; ++x) {
      eBigMesh::eCell& cell = mesh.grid.cells[static_cast<size_t>(mesh.grid.CellIndex(x, y))];
      if (cell.faces.empty()) continue;
      cell.box.min.z = std::min(cell.box.min.z, low);
      cell.box.max.z = std::max(cell.box.max.z, high);
    }
  }
  mesh.grid.zMin = std::min(mesh.grid.zMin, low);
  mesh.grid.zMax = std::max(mesh.grid.zMax, high);
  // What is derived from the cell boxes is derived again.
  ++mesh.grid.changeCount;
}

void eLE_HeightTool::Smooth(const Vec2& centre, float r) {
  eBigMesh& mesh = *land_->bigMesh;
  const eBigMesh::eFaceMask candidates = HeightToolFacesAround(mesh, centre, r);
  eBigMesh::eFaceMask kept;
  kept.mesh = &mesh;
  kept.bits.Resize(static_cast<int>(mesh.GetFaceCount()));
  for (int face = candidates.bits.FindNext(-1); face >= 0; face = candidates.bits.FindNext(face)) {
    if (static_cast<uint32_t>(face) >= mesh.GetFaceCount()) break;
    Vec3 triangle[3];
    mesh.GetTriangle(static_cast<uint32_t>(face), triangle);
    if (Triangle::IntersectsCircleXY(triangle[0], triangle[1], triangle[2], centre, r)) kept.bits.Set(face);
  }
  // Each vertex with its position and its distinct neighbours' positions, as
  // they were before any of them moved.
  struct eEntry {
    uint32_t vertex;
    Vec3 position;
    std::vector<Vec3> neighbours;
  };
  std::vector<eEntry> entries;
  const size_t vertexCount = mesh.stride > 0 ? mesh.vertexCopy.size() / static_cast<size_t>(mesh.stride) : 0;
  std::vector<int32_t> entryOf(vertexCount, -1);
  for (int face = kept.bits.FindNext(-1); face >= 0; face = kept.bits.FindNext(face)) {
    const size_t base = 3 * static_cast<size_t>(face);
    for (size_t corner = 0; corner < 3; ++corner) {
      const uint32_t vertex = mesh.indexList[base + corner];
      if (vertex >= entryOf.size()) continue;
      if (entryOf[vertex] < 0) {
        entryOf[vertex] = static_cast<int32_t>(entries.size());
        entries.push_back(eEntry{vertex, mesh.GetPosition(vertex), {}});
      }
      eEntry& entry = entries[static_cast<size_t>(entryOf[vertex])];
      for (size_t other = 0; other < 3; ++other) {
        if (other == corner) continue;
        const Vec3 q = mesh.GetPosition(mesh.indexList[base + other]);
        const auto same = [&q](const Vec3& p) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        if (same(entry.position)) continue;
        if (std::any_of(entry.neighbours.begin(), entry.neighbours.end(), same)) continue;
        entry.neighbours.push_back(q);
      }
    }
  }
  eBigMesh::eVertexMask lock(kept);
  for (const eEntry& entry : entries) {
    uint8_t* at = lock.lock.GetVertex(static_cast<int32_t>(entry.vertex)).GetElement(eVideoMesh::eLock::Position);
    if (!at) continue;
    const float dx = entry.position.x - centre.x;
    const float dy = entry.position.y - centre.y;
    // No radius test: vertices of faces crossing the rim take the clamped
    // falloff.
    const float w = std::clamp(Falloff(dx * dx + dy * dy), 0.0f, 1.0f) * kSmoothWeight;
    float sum = entry.position.z;
    for (const Vec3& n : entry.neighbours) sum += n.z;
    const float mean = sum / static_cast<float>(entry.neighbours.size() + 1);
    Vec3 p = ReadHeightToolPosition(at);
    p.z = entry.position.z + (mean - entry.position.z) * w;
    std::memcpy(at, &p, sizeof p);
    mesh.changes.vertices.push_back(entry.vertex);
  }
}

void eLE_HeightTool::EndStroke() {
  if (eScene* scene = Scene::GetCurrent()) scene->FitCameraToTerrain();
}

}  // namespace SceneEditor
