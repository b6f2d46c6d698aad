// The grass tool ("grass", tool 5): scatters the chosen grass pattern over
// the land's grass grid with the brush. Every step draws once per cell whose
// centre lies under the brush and chooses the cell when the draw falls below
// the brush falloff there times the cell's area in square metres, so the
// density follows the brush and not the cell size. The left button plants
// (a random variant of the pattern, a random turn unless the pattern keeps a
// fixed one), the right button clears; CTRL+click takes the pattern of the
// cell under the mouse. Draws come from the current program generator, in
// cell order, then the variant and turn of each chosen cell in order.
//
// A land without a grid gets one over its extent at the first stroke. What
// a stroke paints marks the grass changed, so that the save writes it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool.h"
#include "geometry/bounding_area.h"

namespace Scene::Grass {
class eManager;
}

namespace SceneEditor {

class eLE_GrassTool : public eLandEditorTool {
 public:
  void Pick(const Vec3& point) override;
  void ApplyArea(const eBoundingArea& area, const eBrushParams& params) override;
  // ApplyArea over the circle of the brush radius around the point.
  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  int32_t ChangeKinds() override { return 4; }
  bool UsesBrush() override { return true; }

  // The land's grass manager, or null.
  Scene::Grass::eManager* GetGrass() const;
  // The land's extent in the world (the big mesh's box placed by the land
  // view), x and y.
  Box2 GetLandExtent() const;

  // The grid upkeep the grass bar asks for. The display chooses its cells
  // again on the next draw.
  void RefreshGrassDisplay();
  // The grid grows to the land's extent (after a stroke changed the mesh).
  void FitGridToLand();
  // The grass of the cells under the box is rebuilt (after heights changed).
  void UpdateGrassInBox(const eBoundingBox2& box);

  // -1: none chosen (planting does nothing, clearing works).
  int32_t pattern = -1;

 private:
  // The grid, made over the land's extent when the land has none yet.
  Scene::Grass::eManager* GetOrMakeGrid();
};

}  // namespace SceneEditor
