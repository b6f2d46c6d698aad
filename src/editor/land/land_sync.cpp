// Bringing the heightmaps and the mesh normals in step with the mesh after a
// stroke, inside the stroke's dirty box only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_collection.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

constexpr float kNormalMargin = 120.0f;
constexpr float kMetre = 20.0f;

// A coordinate as the heightmap's cells take it: truncated, then divided
// with integer division (both toward zero).
int32_t SyncCellOf(float coordinate, float origin, int32_t cellSize) {
  const double v = std::trunc(static_cast<double>(coordinate) + static_cast<double>(origin));
  const double limited = std::clamp(v, -1e9, 1e9);
  return static_cast<int32_t>(limited) / cellSize;
}

// Rounds away from zero to a whole number.
int32_t SyncRoundOut(float v) { return static_cast<int32_t>(v > 0.0f ? std::ceil(v) : std::floor(v)); }

// A world box in the mesh's frame (the bounds of its corners there).
Box2 SyncMeshArea(const eLandContext& land, const Box2& box) {
  Box2 area(Vec2(std::numeric_limits<float>::max(), std::numeric_limits<float>::max()),
            Vec2(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()));
  for (const Vec2& corner : {box.min, Vec2(box.max.x, box.min.y), Vec2(box.min.x, box.max.y), box.max}) {
    const Vec3 local = land.WorldToLand(Vec3(corner.x, corner.y, 0.0f));
    area.min.x = std::min(area.min.x, local.x);
    area.min.y = std::min(area.min.y, local.y);
    area.max.x = std::max(area.max.x, local.x);
    area.max.y = std::max(area.max.y, local.y);
  }
  return area;
}

}  // namespace

void eLandEditor::HeightmapFromMesh(eHeightmap& heightmap, const Mat34& placement, const eBoundingBox2& box) {
  if (!land_->bigMesh || heightmap.GetLevelCount() == 0) return;
  eBigMesh& mesh = *land_->bigMesh;
  const Mat34 bone = land_->GetViewMatrix();
  const Box2 area = SyncMeshArea(*land_, box);
  const eBigMesh::eCellRange range(mesh, area);
  eBigMesh::eFaceMask faces;
  faces.AddCells(range);
  const eHeightmap::eLevel& level = heightmap.GetLevel(0);
  const int32_t size = level.cellSize;
  const int32_t width = level.grid.Width();
  const int32_t height = level.grid.Height();
  const float ox = heightmap.offset.x;
  const float oy = heightmap.offset.y;
  // The box in the heightmap's frame: only faces that reach into it are
  // written, so that the ground about a stroke keeps its cells.
  Vec3 lowCorner;
  Vec3 highCorner;
  InverseTransformPoint(lowCorner, placement, Vec3(box.min.x, box.min.y, 0.0f));
  InverseTransformPoint(highCorner, placement, Vec3(box.max.x, box.max.y, 0.0f));
  const Box2 local(Vec2(std::min(lowCorner.x, highCorner.x), std::min(lowCorner.y, highCorner.y)),
                   Vec2(std::max(lowCorner.x, highCorner.x), std::max(lowCorner.y, highCorner.y)));
  // The faces to write, in face order (the face met later wins a node on a
  // shared edge), with the nodes they cover.
  struct eSyncFace {
    Vec3 a, b, c;
    float nx, ny, nz;
    int32_t i0, i1, j0, j1;
  };
  std::vector<eSyncFace> written;
  tPoint2<int> cellsLow(width, height);
  tPoint2<int> cellsHigh(-1, -1);
  for (int face = faces.bits.FindNext(-1); face >= 0; face = faces.bits.FindNext(face)) {
    if (static_cast<uint32_t>(face) >= mesh.GetFaceCount()) break;
    Vec3 corners[3];
    mesh.GetTriangle(static_cast<uint32_t>(face), corners);
    // Third, second, first, from the mesh's frame into the heightmap's.
    Vec3 t[3];
    for (int i = 0; i < 3; ++i) {
      Vec3 world;
      TransformPoint(world, corners[2 - i], bone);
      InverseTransformPoint(t[i], placement, world);
    }
    const Vec3& a = t[0];
    const Vec3& b = t[1];
    const Vec3& c = t[2];
    const float minX = std::min({a.x, b.x, c.x});
    const float maxX = std::max({a.x, b.x, c.x});
    const float minY = std::min({a.y, b.y, c.y});
    const float maxY = std::max({a.y, b.y, c.y});
    if (maxX < local.min.x || minX > local.max.x || maxY < local.min.y || minY > local.max.y) continue;
    const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // A face standing on edge has no height to give.
    if (std::fabs(nz) < 1e-12f) continue;
    // Nodes outside the grid are skipped rather than clamped onto its edge.
    const int32_t i0 = std::max(SyncCellOf(minX, ox, size), 0);
    const int32_t i1 = std::min(SyncCellOf(maxX, ox, size), width - 1);
    const int32_t j0 = std::max(SyncCellOf(minY, oy, size), 0);
    const int32_t j1 = std::min(SyncCellOf(maxY, oy, size), height - 1);
    if (i0 > i1 || j0 > j1) continue;
    written.push_back({a, b, c, nx, ny, nz, i0, i1, j0, j1});
    cellsLow = tPoint2<int>(std::min(cellsLow.x, i0), std::min(cellsLow.y, j0));
    cellsHigh = tPoint2<int>(std::max(cellsHigh.x, i1), std::max(cellsHigh.y, j1));
  }
  // The land's cells about to be written go to the running stroke's history.
  if (!written.empty() && &heightmap == land_->GetHeightmap()) {
    if (History::eOperationLand* stroke = GetStroke()) stroke->TouchHeights(cellsLow, cellsHigh);
  }
  float low = heightmap.minHeight;
  float high = heightmap.maxHeight;
  bool wrote = false;
  for (const eSyncFace& face : written) {
    const Vec3& a = face.a;
    const Vec3& b = face.b;
    const Vec3& c = face.c;
    for (int32_t j = face.j0; j <= face.j1; ++j) {
      for (int32_t i = face.i0; i <= face.i1; ++i) {
        const float px = static_cast<float>(i * size) - ox;
        const float py = static_cast<float>(j * size) - oy;
        const auto outside = [px, py](const Vec3& p, const Vec3& q) {
          return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x) > 0.0001f;
        };
        if (outside(a, b) || outside(b, c) || outside(c, a)) continue;
        const float d = a.z - (face.nx * (px - a.x) + face.ny * (py - a.y)) / face.nz;
        const double truncated = std::clamp(std::trunc(static_cast<double>(d)), -32768.0, 32767.0);
        eHeightmap::eCell* cell = heightmap.GetCell(0, i, j);
        cell->height = static_cast<int16_t>(truncated);
        cell->kind = static_cast<uint16_t>(cell->kind & ~eHeightmap::kExclusionMark);
        low = std::min(low, d);
        high = std::max(high, d);
        wrote = true;
      }
    }
  }
  if (!wrote) return;
  heightmap.minHeight = low;
  heightmap.maxHeight = high;
  const auto clampCell = [](int32_t v, int32_t n) { return std::clamp(v, 0, std::max(n - 1, 0)); };
  const tPoint2<int> c0(clampCell(SyncCellOf(local.min.x, ox, size), width),
                        clampCell(SyncCellOf(local.min.y, oy, size), height));
  const tPoint2<int> c1(clampCell(SyncCellOf(local.max.x, ox, size), width),
                        clampCell(SyncCellOf(local.max.y, oy, size), height));
  heightmap.UpdateSlopes(c0, c1);
}

void eLandEditor::UpdateMeshNormals() {
  if (!land_->bigMesh) return;
  const eTerritory* territory = Scene::GetCurrentTerritory();
  // A territory without ground (no land stamped into it) has no normal to
  // give: the normals then point up, as over no territory.
  const eHeightmap* ground = territory && territory->HasTerrain() ? territory->GetHeightmap() : nullptr;
  eBigMesh& mesh = *land_->bigMesh;
  const Box2 grown(Vec2(dirtyBox_.min.x - kNormalMargin, dirtyBox_.min.y - kNormalMargin),
                   Vec2(dirtyBox_.max.x + kNormalMargin, dirtyBox_.max.y + kNormalMargin));
  const Box2 area = SyncMeshArea(*land_, grown);
  // Each vertex whose normal is written goes to the stroke's history first.
  History::eOperationLand* stroke = GetStroke();
  History::eLandRegion* recorder = stroke ? stroke->GetVertexRecorder() : nullptr;
  const eBigMesh::eCellRange range(mesh, area);
  eBigMesh::eFaceMask faces;
  faces.AddCells(range);
  eBigMesh::eVertexMask vertices(faces);
  static constexpr float kAround[9][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int v = vertices.bits.FindNext(-1); v >= 0; v = vertices.bits.FindNext(v)) {
    const auto vertex = vertices.lock.GetVertex(v);
    uint8_t* position = vertex.GetElement(eVideoMesh::eLock::Position);
    uint8_t* normal = vertex.GetElement(eVideoMesh::eLock::Normal);
    if (!position || !normal) continue;
    Vec3 local;
    std::memcpy(&local, position, sizeof local);
    const Vec3 world = land_->LandToWorld(local);
    if (world.x < grown.min.x || world.x > grown.max.x || world.y < grown.min.y || world.y > grown.max.y) continue;
    if (recorder) recorder->AddVertex(mesh, static_cast<uint32_t>(v));
    Vec3 sum(0.0f, 0.0f, 0.0f);
    for (const auto& step : kAround) {
      const Vec3 at(world.x + step[0] * kMetre, world.y + step[1] * kMetre, world.z);
      const Vec3 n = ground ? ground->GetNormal(at, 0) : Vec3(0.0f, 0.0f, 1.0f);
      sum = Vec3(sum.x + n.x, sum.y + n.y, sum.z + n.z);
    }
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    const Vec3 unit = length > 0.0f ? Vec3(sum.x / length, -sum.y / length, sum.z / length) : Vec3(0.0f, 0.0f, 1.0f);
    std::memcpy(normal, &unit, sizeof unit);
    if (!mesh.changes.rebuilt) mesh.changes.vertices.push_back(static_cast<uint32_t>(v));
  }
}

void eLandEditor::ApplyChangeKind(int32_t kind) {
  eHeightmap* landHeights = land_->GetHeightmap();
  eTerritory* territory = Scene::GetCurrentTerritory();
  if (kind == 0) {
    if (territory && territory->GetHeightmap())
      GrowHeightmapToBox(*territory->GetHeightmap(), Mat34::Identity, dirtyBox_);
    if (landHeights && land_->landEntity)
      GrowHeightmapToBox(*landHeights, land_->landEntity->GetWorldMatrix(), dirtyBox_);
  } else if (kind == 1) {
    // The boxes of the cells the stroke moved, exactly again (the steps only
    // widened them).
    if (land_->bigMesh) {
      const Box2 area = SyncMeshArea(*land_, Box2(dirtyBox_.min, dirtyBox_.max));
      land_->bigMesh->UpdateCellBoxes(&area);
    }
    Entity::ePlacementCollection standing;
    standing.Collect(Box2(dirtyBox_.min, dirtyBox_.max));
    if (landHeights && land_->landEntity) {
      // The cells under the box and three more (the slopes found again, the
      // terrain tool's water kinds); HeightmapFromMesh adds those its faces
      // cover.
      TouchHeights(dirtyBox_, 3);
      HeightmapFromMesh(*landHeights, land_->landEntity->GetWorldMatrix(), dirtyBox_);
    }
    if (territory) {
      const Rect rect(SyncRoundOut(dirtyBox_.min.x), SyncRoundOut(dirtyBox_.min.y), SyncRoundOut(dirtyBox_.max.x),
                      SyncRoundOut(dirtyBox_.max.y));
      territory->RestoreArea(rect);
    }
    // The coarse levels are rebuilt only while play runs, so a partial
    // rebuild here would keep stale ones and segment tests (the ground pick
    // among them) would step over what the stroke raised: drop them; play
    // builds them whole.
    if (landHeights) landHeights->ClearLevels(false);
    if (territory && territory->GetHeightmap()) territory->GetHeightmap()->ClearLevels(false);
    UpdateMeshNormals();
    standing.Restore();
  }
  RaiseUpdate(kAllTools, kCodeMeshChanged + kind);
}

}  // namespace SceneEditor
