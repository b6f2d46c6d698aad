// The land extenders' entries (and the bones' terrain segment test), bound
// to the current territory, its heightmap, the terrain kinds, the scene's
// land entity and the editor query.
//
// A land patch writes the territory's level-0 cells through a view of the
// entities' own cell type, one triangle at a time, without a copy: the two
// cell types must be the same four bytes in the same places, which the
// assertions below hold.
#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

#include "bone/services.h"
#include "core/service.h"
#include "core/tag.h"
#include "entity/land/land_services.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace {

using eViewCell = Entity::eHeightCell;
using eGridCell = eHeightmap::eCell;
static_assert(std::is_standard_layout_v<eViewCell> && std::is_standard_layout_v<eGridCell>);
static_assert(std::is_trivially_copyable_v<eViewCell> && std::is_trivially_copyable_v<eGridCell>);
static_assert(sizeof(eViewCell) == sizeof(eGridCell) && alignof(eViewCell) == alignof(eGridCell));
static_assert(std::is_same_v<decltype(eViewCell::height), decltype(eGridCell::height)>);
static_assert(std::is_same_v<decltype(eViewCell::kind), decltype(eGridCell::kind)>);
static_assert(offsetof(eViewCell, height) == offsetof(eGridCell, height));
static_assert(offsetof(eViewCell, kind) == offsetof(eGridCell, kind));
static_assert(eViewCell::kTypeMask == eHeightmap::kKindBits);
static_assert(eViewCell::kExcludedFromSlopes == eHeightmap::kExclusionMark);

// Cells below this are no data: they never lower the height range.
constexpr float kLandNoDataAbove = -1000.0f;

eHeightmap* TerritoryHeightmap() {
  eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetHeightmap() : nullptr;
}

// The level-0 view of a heightmap; no cells without a level. The view of a
// heightmap handed in as const is read only by its entry's contract.
Entity::eHeightCells LandCellsOf(const eHeightmap* heightmap) {
  Entity::eHeightCells view;
  if (!heightmap || heightmap->GetLevelCount() == 0) return view;
  const eHeightmap::eLevel& level = heightmap->GetLevel(0);
  if (level.grid.Width() <= 0 || level.grid.Height() <= 0) return view;
  view.width = level.grid.Width();
  view.height = level.grid.Height();
  view.cellSize = level.cellSize;
  view.offsetX = heightmap->offset.x;
  view.offsetY = heightmap->offset.y;
  view.cells = reinterpret_cast<eViewCell*>(const_cast<eGridCell*>(level.grid.Data()));
  return view;
}

void WidenTerritoryHeights(float low, float high) {
  eHeightmap* heightmap = TerritoryHeightmap();
  if (!heightmap) return;
  heightmap->maxHeight = std::max(heightmap->maxHeight, high);
  if (low > kLandNoDataAbove) heightmap->minHeight = std::min(heightmap->minHeight, low);
}

void RebuildTerritoryLevels(const Rect& cells) {
  if (eHeightmap* heightmap = TerritoryHeightmap()) {
    heightmap->RebuildLevels({cells.left, cells.top}, {cells.right, cells.bottom});
  }
}

void UpdateTerritorySlopes(const Rect& cells) {
  if (eHeightmap* heightmap = TerritoryHeightmap()) {
    heightmap->UpdateSlopes({cells.left, cells.top}, {cells.right, cells.bottom});
  }
}

void AddToTerritory(Entity::eLandExtender* extender) {
  if (eTerritory* territory = Scene::GetCurrentTerritory()) territory->AddLandExtender(extender);
}

void RemoveFromTerritory(Entity::eLandExtender* extender) {
  if (eTerritory* territory = Scene::GetCurrentTerritory()) territory->RemoveLandExtender(extender);
}

uint16_t WaterCodeAt(float height) {
  Scene::eTerrainKind kind;
  Scene::GetWaterTerrain(kind, height);
  return static_cast<uint16_t>(kind.pp | (kind.fx << 8));
}

int32_t TerrainPPIdOf(const std::string& name) {
  const Scene::eTerrainPP* pp = Scene::FindTerrainPP(eTag(name));
  return pp ? static_cast<int32_t>(pp->id) : -1;
}

int32_t TerrainFXIdOf(const std::string& name) {
  const Scene::eTerrainFX* fx = Scene::FindTerrainFX(eTag(name));
  return fx ? static_cast<int32_t>(fx->id) : -1;
}

eHeightmap* LoadLandHeightmap(const std::string& name) {
  // A file that fails to read lets the new heightmap go with the error.
  tRef<eHeightmap> heightmap(new eHeightmap, kAdoptRef);
  heightmap->Load(name);
  heightmap->name = name;
  return heightmap.Detach();
}

float LandHeightmapHeight(const eHeightmap* heightmap, float x, float y) {
  return heightmap && heightmap->GetLevelCount() > 0 ? heightmap->GetHeight(Vec3(x, y, 0.0f), 0) : 0.0f;
}

void StampIntoTerritory(const eHeightmap* source, const Mat34& placement, const Rect* rect) {
  eHeightmap* target = TerritoryHeightmap();
  if (!target || !source) return;
  target->Stamp(*source, placement.T, placement, rect);
}

bool TraceTerritory(const Vec3& from, const Vec3& to, Vec3& hit) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory && territory->TraceSegment(from, to, &hit);
}

Entity::eTerritoryCalls& LandCalls() { return Entity::TerritoryCalls(); }

const Core::tBinding g_landTerritory(LandCalls().hasTerritory, [] { return Scene::GetCurrentTerritory() != nullptr; });
const Core::tBinding g_landCells(LandCalls().getCells, [] { return LandCellsOf(TerritoryHeightmap()); });
const Core::tBinding g_landHeightRange(LandCalls().widenHeightRange, &WidenTerritoryHeights);
const Core::tBinding g_landLevels(LandCalls().rebuildLevels, &RebuildTerritoryLevels);
const Core::tBinding g_landSlopes(LandCalls().updateSlopes, &UpdateTerritorySlopes);
const Core::tBinding g_landAdd(LandCalls().addLandExtender, &AddToTerritory);
const Core::tBinding g_landRemove(LandCalls().removeLandExtender, &RemoveFromTerritory);
const Core::tBinding g_landWater(LandCalls().getWaterCode, &WaterCodeAt);
const Core::tBinding g_landPPId(LandCalls().findTerrainPP, &TerrainPPIdOf);
const Core::tBinding g_landFXId(LandCalls().findTerrainFX, &TerrainFXIdOf);
const Core::tBinding g_landMapEntity(LandCalls().getMapEntity, &Scene::Land);
const Core::tBinding g_landEditor(LandCalls().isEditorActive, &Scene::IsEditorActive);
const Core::tBinding g_landLoad(LandCalls().loadHeightmap, &LoadLandHeightmap);
const Core::tBinding g_landAddRef(LandCalls().addHeightmapRef, [](eHeightmap* heightmap) {
  if (heightmap) heightmap->AddRef();
});
const Core::tBinding g_landRelease(LandCalls().releaseHeightmap, [](eHeightmap* heightmap) {
  if (heightmap) heightmap->Release();
});
const Core::tBinding g_landLevel(LandCalls().getHeightmapCells, &LandCellsOf);
const Core::tBinding g_landHeight(LandCalls().getHeight, &LandHeightmapHeight);
const Core::tBinding g_landStamp(LandCalls().stamp, &StampIntoTerritory);

const Core::tBinding g_terrainTraceForBones(Bone::SceneCalls().traceTerrain, &TraceTerritory);

}  // namespace
