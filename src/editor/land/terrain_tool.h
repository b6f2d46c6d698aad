// The terrain type tool ("terrain", tool 4): paints the two terrain kinds
// every heightmap cell carries (terrain_pp, what movement and water tests
// read, and terrain_fx, what chooses hit and step effects) into the land's
// heightmap and the territory's at once, and keeps the water kinds in step
// with the water depth. The left button paints the current pair; the right
// button lets the land textures under the brush choose (texture_type_
// collector.h); CTRL+click takes the pair under the mouse.
//
// The per-cell work is done by processors driven over the heightmap nodes
// under a shape. A pair is written with its zero halves keeping the cell's
// own value; bits 11-15 of a cell's kind word (the slope class and the
// exclusion mark) are never touched. Painting water takes the depth band's
// kind (shallow, water, deep); where the ground lies above the water level
// a water cell becomes ground and any other cell keeps its pair. Nodes
// beyond the edge of either grid are left alone: a brush past the map's
// edge does not repaint the border.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/land/land_tool.h"
#include "math/mat34.h"
#include "scene/terrain/terrain_types.h"

class eHeightmap;

namespace SceneEditor {

// The level-0 cell under a point, or false when the point lies beyond the
// grid.
bool TerrainCellUnder(const eHeightmap& heightmap, const Vec3& point, int& x, int& y);
// Writes the pair into the level-0 cell (x, y): a zero half keeps the
// cell's own value, bits 11-15 stay.
void WriteTerrainPair(eHeightmap& heightmap, int x, int y, Scene::eTerrainKind pair);
// The pair of the level-0 cell under the point (clamped into the grid).
Scene::eTerrainKind ReadTerrainPair(const eHeightmap& heightmap, const Vec3& point);
// Writes the pair into the land heightmap's cell under `land` and into the
// territory's cell under `territory`, each only where that cell exists.
void WriteTerrainPairs(eHeightmap* landMap, const Vec3& land, eHeightmap* territoryMap, const Vec3& territory,
                       Scene::eTerrainKind pair);

// The base of the per-cell processors: the two heightmaps (level 0) and
// the land's placement M (rows, then the translation T).
class eTerrainProcessor {
 public:
  eTerrainProcessor(eHeightmap* territoryMap, eHeightmap* landMap, const Mat34& landMatrix)
      : territory(territoryMap), land(landMap), matrix(landMatrix) {}
  virtual ~eTerrainProcessor() = default;
  // One node P of the land heightmap's grid, in the land's frame less T.
  virtual void Process(const Vec3& point) { (void)point; }

  eHeightmap* territory;
  eHeightmap* land;
  Mat34 matrix;
};

class ePaintProcessor : public eTerrainProcessor {
 public:
  ePaintProcessor(eHeightmap* territoryMap, eHeightmap* landMap, const Mat34& landMatrix, Scene::eTerrainKind kinds)
      : eTerrainProcessor(territoryMap, landMap, landMatrix), pair(kinds) {}
  void Process(const Vec3& point) override;

  Scene::eTerrainKind pair;
};

// After heights changed: a water cell takes the kind of its new depth, or
// becomes ground (1, 1) once above the water level.
class eWaterProcessor : public eTerrainProcessor {
 public:
  using eTerrainProcessor::eTerrainProcessor;
  void Process(const Vec3& point) override;
};

class eLE_TerrainTool : public eLandEditorTool {
 public:
  // A new land's terrain: the setup's "terrain" kind on ground.
  void OnNewLand(const eLandCreateInfo& info) override;
  void Pick(const Vec3& point) override;
  // Sign +1 paints the pair; any other lets the textures choose.
  void ApplyArea(const eBoundingArea& area, const eBrushParams& params) override;
  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  // The land patches under the stroke are applied again over the new kinds.
  void EndStroke() override;
  int32_t ChangeKinds() override { return 2; }
  bool UsesBrush() override { return false; }
  // Paints the heightmap cells under the brush.
  bool ChangesWithinBrush() override { return true; }

  // What a new land's "terrain" name gives: that terrain_fx kind (0 for an
  // unknown name, with the table's warning) on ground.
  void SetNewLandTerrain(const std::string& terrainName);
  // The processor over every node of the land heightmap's grid the shape
  // contains (the range cut to the grid).
  void ProcessArea(const eBoundingArea& shape, eTerrainProcessor& processor);
  void UpdateWater(const eBoundingArea& shape);
  // Types from the textures and objects under the shape's bounding circle.
  void AssignFromTextures(const eBoundingArea& shape);

  // The territory's heightmap, the land's, the land entity's placement;
  // false when either heightmap is missing.
  bool GetMaps(eHeightmap*& territoryMap, eHeightmap*& landMap, Mat34& landMatrix) const;

  Scene::eTerrainKind pair{1, 1};
};

}  // namespace SceneEditor
