// The land extenders' calls into the scene's terrain: the territory (the
// heightmap it composes from the land extenders, its water), the heightmaps
// the map's terrain entity carries, the terrain-type tables and the map
// terrain entity itself. The group is named for its owner, the scene's
// territory, which binds it (core/service.h).
//
// Pressing a patch writes many cells per triangle, so the territory hands
// out a view of its level-0 cell grid once (getCells) and the extender writes
// the cells directly; the other entries are called once per change.
//
// Unbound: there is no territory and no map terrain entity (extenders set
// their applied byte and change nothing); heightmaps are not loaded; no
// terrain-type name is known (each gives id 1); no water code changes a
// cell's types. The group is on the core's stand-in report.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "core/service.h"
#include "math/mat34.h"

class eGameEntity;
// A grid of terrain cells with detail levels, reference counted.
class eHeightmap;

namespace Entity {

class eLandExtender;

// One level-0 heightmap cell: 4 bytes, in this order. The cells a view
// points at belong to the heightmap, which keeps them as its own cell type
// of the same layout: the type may alias it.
struct [[gnu::may_alias]] eHeightCell {
  int16_t height = 0;
  // Bits 0-3 terrain_pp, 4-10 terrain_fx, 11-14 the slope class, 15 the
  // slope-exclusion mark (the cell takes no part in slope fits).
  uint16_t kind = 0;

  static constexpr uint16_t kTypeMask = 0x07FF;
  static constexpr uint16_t kExcludedFromSlopes = 0x8000;
};
static_assert(sizeof(eHeightCell) == 4, "a cell is two 16-bit fields");

// A view of a heightmap's level-0 grid. Cell (i, j) is cells[i + j * width];
// its point in world space is (i * cellSize - offsetX, j * cellSize -
// offsetY), and the cell of a world point (x, y) is trunc(x + offsetX) /
// cellSize, trunc(y + offsetY) / cellSize (both truncations toward zero).
struct eHeightCells {
  int32_t width = 0;
  int32_t height = 0;
  int32_t cellSize = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  eHeightCell* cells = nullptr;

  bool IsValid() const { return cells && width > 0 && height > 0 && cellSize > 0; }
};

struct eTerritoryCalls : Core::eServiceGroup {
  eTerritoryCalls();

  // --- The territory ---
  // Whether the scene has a territory.
  Core::tService<bool()> hasTerritory{*this, "Scene::GetTerritory", "no scene has a territory"};
  // The territory heightmap's level 0. `cells` is null when the territory
  // has no heightmap or no level. The view stays valid until the territory
  // grows, crops or rebuilds its heightmap; the caller writes cells only
  // inside [0, width - 1] x [0, height - 1].
  Core::tService<eHeightCells()> getCells{*this, "eHeightmap::GetCell", "land patches press no cells"};
  // Widens the territory heightmap's height range to hold [low, high].
  Core::tService<void(float low, float high)> widenHeightRange{*this, "eHeightmap::WidenHeightRange"};
  // Recomputes the detail levels and the slope classes (bits 11-14; cells
  // with bit 15 set take no part) of the level-0 cells from (left, top) to
  // (right, bottom), both ends included: eHeightmap::RebuildLevels, then
  // eHeightmap::UpdateSlopes, over that cell rectangle.
  Core::tService<void(const Rect& cells)> rebuildLevels{*this, "eHeightmap::RebuildLevels"};
  Core::tService<void(const Rect& cells)> updateSlopes{*this, "eHeightmap::UpdateSlopes"};
  // Appends the extender to the territory's list and calls its Modify with
  // no rectangle; when that returns true the water cells of its cell
  // rectangle are reclassified and the territory bounds updated.
  Core::tService<void(eLandExtender* extender)> addLandExtender{*this, "eTerritory::AddLandExtender",
                                                                "land extenders change no terrain"};
  // Removes the first occurrence of the extender from the list, fills its
  // cell rectangle (GetCellRect, world units) with the no-data cell and
  // calls Modify(rectangle) on every remaining extender whose cell
  // rectangle overlaps it strictly, in list order.
  Core::tService<void(eLandExtender* extender)> removeLandExtender{*this, "eTerritory::RemoveLandExtender"};
  // The terrain kinds of water whose surface lies above the height: the
  // terrain_pp id in bits 0-7, the terrain_fx id in bits 8-15; 0 for no
  // water there (the cell's types stay).
  Core::tService<uint16_t(float height)> getWaterCode{*this, "Scene::GetWaterTerrain",
                                                      "pressed water cells keep their types"};
  // The run-time id of a terrain_pp or terrain_fx name (lower case), or -1
  // when the table has no such name.
  Core::tService<int32_t(const std::string& name)> findTerrainPP{
      *this, "Scene::GetTerrainPPId", "no terrain-type name is known", [](const std::string&) { return -1; }};
  Core::tService<int32_t(const std::string& name)> findTerrainFX{
      *this, "Scene::GetTerrainFXId", "no terrain-type name is known", [](const std::string&) { return -1; }};

  // --- The map ---
  // The scene's map terrain entity (the one that carries the map's own
  // heightmap and the big map mesh), or null.
  Core::tService<eGameEntity*()> getMapEntity{*this, "Scene::GetMapEntity", "the scene has no map terrain entity"};
  // Whether an editor works on the scene (patches then leave the map mesh
  // alone until asked).
  Core::tService<bool()> isEditorActive{*this, "Scene::IsEditorActive", "no editor is ever active"};

  // --- Heightmaps of the map's land extenders ---
  // A heightmap read from the resource (one reference for the caller); a
  // file that cannot be read fails as the heightmap's reader fails.
  Core::tService<eHeightmap*(const std::string& name)> loadHeightmap{*this, "eHeightmap::Load",
                                                                     "map heightmaps are not read"};
  Core::tService<void(eHeightmap* heightmap)> addHeightmapRef{*this, "eHeightmap::AddRef"};
  Core::tService<void(eHeightmap* heightmap)> releaseHeightmap{*this, "eHeightmap::Release"};
  // The heightmap's level 0 (cells null without a level). Read only.
  Core::tService<eHeightCells(const eHeightmap* heightmap)> getHeightmapCells{*this, "eHeightmap::GetLevel"};
  // The interpolated height at the point of the heightmap's own space.
  Core::tService<float(const eHeightmap* heightmap, float x, float y)> getHeight{*this, "eHeightmap::GetHeight"};
  // Pastes the heightmap into the territory's heightmap, placed by the
  // matrix (its position and its turn about z), within the world rectangle
  // (null: everywhere).
  Core::tService<void(const eHeightmap* heightmap, const Mat34& placement, const Rect* rect)> stamp{
      *this, "eHeightmap::Stamp"};
};
eTerritoryCalls& TerritoryCalls();

}  // namespace Entity
