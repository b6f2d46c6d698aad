// The height tool ("height", tool 0): moves the land mesh's vertices up
// (left button) and down (right button) at `ed_hetSpeed` units per unit of
// stroke amount at full strength, so one second of stroke at intensity 0.5
// and speed 50 raises the brush centre by 250 units. Exactly ALT held
// flattens to the height captured under the brush when ALT went down (held
// at the start of a stroke: on its first step); exactly SHIFT smooths each
// vertex 30% of the way towards the mean of itself and its neighbours at
// full weight; the fixed mode sets vertices to a height, absolute or above
// the territory's ground. Only vertices strictly inside the brush move,
// except that smoothing also moves the vertices of faces that cross its rim.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool.h"
#include "editor/land/land_vertex_cells.h"
#include "math/box2.h"

namespace SceneEditor {

class eLE_HeightTool : public eLandEditorTool {
 public:
  static constexpr uint32_t kModAlt = 0x4000000;
  static constexpr uint32_t kModShift = 0x1000000;
  static constexpr float kSmoothWeight = 0.3f;

  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  // The ALT state becomes "ALT is not held alone", so ALT held at the start
  // captures the level on the first step.
  void BeginStroke() override;
  // Widens the camera's height limits to the territory's range.
  void EndStroke() override;
  int32_t ChangeKinds() override { return 3; }
  // Moves (or smooths) the vertices of the faces of the cells under the
  // brush.
  bool ChangesWithinBrush() override { return true; }
  // Each vertex it moves; smoothing records the cells under its brush.
  bool RecordsItsVertices() override { return true; }

  // Smooths the vertices of the faces meeting the circle (land frame).
  void Smooth(const Vec2& centre, float r);

  float capturedLevel = 0.0f;
  bool altState = false;
  bool fixed = false;
  bool relative = false;
  float fixedValue = 0.0f;

 private:
  // Widens the height range of the boxes of the mesh cells about the area
  // (those whose faces a vertex in the area belongs to) to [low, high].
  static void WidenCellBoxes(eBigMesh& mesh, const Box2& area, float low, float high);

  // The mesh's vertices by the cells they stand in, kept between steps.
  eLandVertexCells vertexCells_;
};

// The console variable `ed_hetSpeed`.
float HeightSpeed();

}  // namespace SceneEditor
