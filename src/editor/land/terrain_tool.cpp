/*
 * Writes terrain kinds into the land's heightmap and the territory's together. ApplyBrush makes a
 * circle and passes it to ApplyArea, which either paints the current pair or lets the textures
 * choose. For painting and for water updates, GetMaps supplies both maps and the land's matrix,
 * ProcessArea walks the land's nodes inside the shape, and a processor decides what to write at
 * each. Writing goes through WriteTerrainPairs, which checks the two maps separately. EndStroke
 * then refreshes the land patches in the editor's dirty box.
 */
#include "editor/land/terrain_tool.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/texture_type_collector.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "geometry/bounding_area.h"
#include "math/box3.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace SceneEditor {

namespace {

eLandEditorTool* CreateTerrainTool() { return new eLE_TerrainTool(); }
const eLandToolRegistration s_terrainTool("terrain", &CreateTerrainTool);

// The shape's box moved by -T, cut to the land grid: the first and last
// node columns and rows (inclusive); false when no node is left.
bool TerrainNodeRange(const eHeightmap& land, const eBoundingArea& shape, const Vec3& t, int range[4]) {
  eBoundingBox2 box;
  shape.GetBoundingRect(box);
  // Min and max put the corners in order, so a box given with its corners swapped still yields a
  // proper range.
  const float x0 = std::min(box.min.x, box.max.x) - t.x;
  const float x1 = std::max(box.min.x, box.max.x) - t.x;
  const float y0 = std::min(box.min.y, box.max.y) - t.y;
  const float y1 = std::max(box.min.y, box.max.y) - t.y;
  const eHeightmap::eLevel& level = land.GetLevel(0);
  const int c = level.cellSize;
  const int width = level.grid.Width();
  const int height = level.grid.Height();
  // Cutting to the grid can leave the range empty: columns -3 to 4 become 0 to 4, while a box past
  // the right edge gets a first column greater than its last, and the return value is then false.
  range[0] = std::max(eHeightmap::CellCoord(x0, land.offset.x, c), 0);
  range[1] = std::min(eHeightmap::CellCoord(x1, land.offset.x, c), width - 1);
  range[2] = std::max(eHeightmap::CellCoord(y0, land.offset.y, c), 0);
  range[3] = std::min(eHeightmap::CellCoord(y1, land.offset.y, c), height - 1);
  return range[0] <= range[1] && range[2] <= range[3];
}

Vec3 PlaceOnLand(const Mat34& m, const Vec3& p) {
  Vec3 q;
  TransformPoint(q, p, m);
  return q;
}

}  // namespace

// --- Cells -----------------------------------------------------------------------------------

bool TerrainCellUnder(const eHeightmap& heightmap, const Vec3& point, int& x, int& y) {
  if (heightmap.GetLevelCount() == 0) return false;
  const eHeightmap::eLevel& level = heightmap.GetLevel(0);
  // Left of the origin the truncation would fold the first cell's
  // neighbour onto it.
  const float fx = point.x + heightmap.offset.x;
  const float fy = point.y + heightmap.offset.y;
  // Written as a negation so that a NaN coordinate is turned away as well, since it fails both
  // comparisons.
  if (!(fx >= 0.0f && fy >= 0.0f)) return false;
  x = eHeightmap::CellCoord(point.x, heightmap.offset.x, level.cellSize);
  y = eHeightmap::CellCoord(point.y, heightmap.offset.y, level.cellSize);
  // x and y may already be set when this is false; use them only after a true result.
  return x < level.grid.Width() && y < level.grid.Height();
}

void WriteTerrainPair(eHeightmap& heightmap, int x, int y, Scene::eTerrainKind pair) {
  eHeightmap::eCell* cell = heightmap.GetCell(0, x, y);
  if (!cell) return;
  // Zero means keep: the pair {0, 5} written over a cell of {3, 2} leaves {3, 5}.
  cell->SetKinds(pair.pp != 0 ? pair.pp : cell->GetPP(), pair.fx != 0 ? pair.fx : cell->GetFX());
}

Scene::eTerrainKind ReadTerrainPair(const eHeightmap& heightmap, const Vec3& point) {
  // Both processors call TerrainCellUnder first, so the clamping does not hand them a border
  // cell's kinds for a point outside.
  const eHeightmap::eCell& cell = heightmap.GetCellAt(point, 0);
  return Scene::eTerrainKind{cell.GetPP(), cell.GetFX()};
}

void WriteTerrainPairs(eHeightmap* landMap, const Vec3& land, eHeightmap* territoryMap, const Vec3& territory,
                       Scene::eTerrainKind pair) {
  int x = 0;
  int y = 0;
  // Each map has its own test, so a point outside one grid, or a null map, does not stop the write
  // to the other. The cell numbers differ between the maps, hence the second lookup.
  if (landMap && TerrainCellUnder(*landMap, land, x, y)) WriteTerrainPair(*landMap, x, y, pair);
  if (territoryMap && TerrainCellUnder(*territoryMap, territory, x, y)) WriteTerrainPair(*territoryMap, x, y, pair);
}

// --- Processors ------------------------------------------------------------------------------

void ePaintProcessor::Process(const Vec3& point) {
  if (!land) return;
  const Vec3 q = PlaceOnLand(matrix, point);
  int x = 0;
  int y = 0;
  if (!TerrainCellUnder(*land, q, x, y)) return;
  Scene::eTerrainKind write = pair;
  // Pairs that are not water skip this block and are written as they stand.
  if (Scene::IsWaterPP(pair.pp)) {
    const Scene::eTerrainKind own = ReadTerrainPair(*land, q);
    // The cell height is relative to the land, so T.z is added before it is compared with the
    // water level.
    const float h = land->GetCellHeight(q, 0) + matrix.T.z;
    Scene::GetWaterTerrain(write, h);
    // An empty pair means there is no water at this height. A cell of {3, 2} then gets {3, 2}
    // again, which leaves the land as it was but still copies those kinds to the territory; a
    // water cell turns into {1, 1}.
    if (write == Scene::eTerrainKind{}) write = Scene::IsWaterPP(own.pp) ? Scene::eTerrainKind{1, 1} : own;
  }
  WriteTerrainPairs(land, q, territory, point, write);
}

void eWaterProcessor::Process(const Vec3& point) {
  if (!land) return;
  const Vec3 q = PlaceOnLand(matrix, point);
  int x = 0;
  int y = 0;
  if (!TerrainCellUnder(*land, q, x, y)) return;
  const uint8_t own = ReadTerrainPair(*land, q).pp;
  // Dry cells stop here, so ground that has sunk below the water level keeps its kind until
  // someone paints water on it.
  if (!Scene::IsWaterPP(own)) return;
  Scene::eTerrainKind water;
  Scene::GetWaterTerrain(water, land->GetHeight(q, 0) + matrix.T.z);
  // The depth still gives the same kind, so neither map is written and the cell's FX half also
  // stays.
  if (water.pp == own) return;
  // Has to come before the write: zero halves would keep the cell's own values, and the raised
  // cell would stay water.
  if (water == Scene::eTerrainKind{}) water = Scene::eTerrainKind{1, 1};
  WriteTerrainPairs(land, q, territory, point, water);
}

// --- The tool --------------------------------------------------------------------------------

bool eLE_TerrainTool::GetMaps(eHeightmap*& territoryMap, eHeightmap*& landMap, Mat34& landMatrix) const {
  eTerritory* current = Scene::GetCurrentTerritory();
  // The three outputs are filled in even when the result is false, so the pointers may be null
  // then. A land without an entity gets the identity matrix.
  territoryMap = current ? current->GetHeightmap() : nullptr;
  landMap = land_ ? land_->GetHeightmap() : nullptr;
  landMatrix = land_ && land_->landEntity ? land_->landEntity->GetWorldMatrix() : Mat34::Identity;
  return territoryMap && landMap && territoryMap->GetLevelCount() > 0 && landMap->GetLevelCount() > 0;
}

void eLE_TerrainTool::OnNewLand(const eLandCreateInfo& info) { SetNewLandTerrain(info.terrain); }

void eLE_TerrainTool::SetNewLandTerrain(const std::string& terrainName) {
  std::string lower = terrainName;
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a signed char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  pair = Scene::eTerrainKind{1, Scene::GetTerrainFXId(eTag(lower))};
}

void eLE_TerrainTool::Pick(const Vec3& point) {
  Scene::GetTerrainPPAt(pair, point);
  // The depth kinds are folded into one, because painting water works out the band again from the
  // height at each cell.
  if (Scene::IsWaterPP(pair.pp)) pair.pp = Scene::kWaterPP;
}

void eLE_TerrainTool::ProcessArea(const eBoundingArea& shape, eTerrainProcessor& processor) {
  if (!processor.land || processor.land->GetLevelCount() == 0) return;
  const eHeightmap& land = *processor.land;
  // The shape is given in world coordinates and the nodes in the land's, so T is taken off for the
  // range and added back for the contains test.
  const Vec3& t = processor.matrix.T;
  int range[4];
  if (!TerrainNodeRange(land, shape, t, range)) return;
  const auto c = static_cast<float>(land.GetLevel(0).cellSize);
  for (int column = range[0]; column <= range[1]; ++column) {
    for (int row = range[2]; row <= range[3]; ++row) {
      // With cells of 20 and an offset of 100, column 10 lies at x = 100; if T.x is 500, the shape
      // is asked about x = 600 while the processor still gets 100.
      const Vec3 p(static_cast<float>(column) * c - land.offset.x, static_cast<float>(row) * c - land.offset.y, 0.0f);
      // The range covers the shape's whole rectangle; this drops the nodes in the corners of a
      // round brush.
      if (shape.Contains2(Vec2(p.x + t.x, p.y + t.y))) processor.Process(p);
    }
  }
}

void eLE_TerrainTool::UpdateWater(const eBoundingArea& shape) {
  eHeightmap* territoryMap = nullptr;
  eHeightmap* landMap = nullptr;
  Mat34 matrix;
  if (!GetMaps(territoryMap, landMap, matrix)) return;
  eWaterProcessor water(territoryMap, landMap, matrix);
  ProcessArea(shape, water);
}

void eLE_TerrainTool::AssignFromTextures(const eBoundingArea& shape) {
  eBoundingCircle2 circle;
  shape.GetBoundingCircle(circle);
  // A shape with no extent has nothing under it to collect from.
  if (circle.radius == 0.0f || !land_) return;
  eHeightmap* territoryMap = nullptr;
  eHeightmap* landMap = nullptr;
  Mat34 matrix;
  if (!GetMaps(territoryMap, landMap, matrix)) return;
  eTextureTypeCollector collector(*land_, circle);
  // The plain base class serves here as a holder for the two maps and the matrix; its own Process
  // does nothing.
  eTerrainProcessor context(territoryMap, landMap, matrix);
  collector.Apply(context);
}

void eLE_TerrainTool::ApplyArea(const eBoundingArea& area, const eBrushParams& params) {
  // Anything other than 1 takes this path, so a sign of 0 assigns from the textures too.
  if (params.sign != 1) {
    AssignFromTextures(area);
    return;
  }
  eHeightmap* territoryMap = nullptr;
  eHeightmap* landMap = nullptr;
  Mat34 matrix;
  if (!GetMaps(territoryMap, landMap, matrix)) return;
  ePaintProcessor paint(territoryMap, landMap, matrix, pair);
  ProcessArea(area, paint);
}

void eLE_TerrainTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  ApplyArea(eBoundingCircle2(Vec2(point.x, point.y), radius), params);
}

void eLE_TerrainTool::EndStroke() {
  if (!editor_) return;
  const eBoundingBox2& dirty = editor_->GetDirtyBox();
  // The dirty box is flat, so the height range is made practically endless to catch objects at any
  // altitude.
  const Box3 box(Vec3(dirty.min.x, dirty.min.y, -1e38f), Vec3(dirty.max.x, dirty.max.y, 1e38f));
  std::vector<eEntity*> objects;
  Entity::CollectInBox(box, objects);
  // Twice: a patch applied on the first pass may lie under another that
  // must go on top of it.
  for (int pass = 0; pass < 2; ++pass) {
    for (eEntity* object : objects) {
      // Find gives null for objects without an extender, and these are passed over.
      if (Entity::eLandExtender* extender = Entity::eLandExtender::Find(object)) (void)extender->Refresh(false);
    }
  }
}

}  // namespace SceneEditor
