// The polygon tool ("polygon", tool 2): shapes the triangulation of the
// land's big mesh over its lattice (lattice_grid.h). The left button
// re-triangulates the lattice cells under the brush at the tool's detail
// level (0 to 5), the right button deletes the faces under the brush, and
// a new land gets its lattice and first triangulation here: square cells
// ("90") or equal-sided triangles ("60", the second axis below the first),
// textured so that a lattice point (x, y) has the texture coordinates
// (x / T, -y / T) for a tile of T units.
//
// The drawing follows the mesh through its change record; the heightmaps
// follow it when the stroke ends (the mode's change kinds).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool.h"
#include "math/box3.h"
#include "math/vec3.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace SceneEditor {

class eLE_PolygonTool : public eLandEditorTool {
 public:
  static constexpr float kUnitsPerMetre = 20.0f;

  void OnNewLand(const eLandCreateInfo& info) override;
  // The brush applies as a stroke: sign +1 refines, -1 removes.
  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  void BeginStroke() override;
  // A stroke that changed the mesh's box marks the mesh's extent changed.
  void EndStroke() override;
  int32_t ChangeKinds() override { return 3; }
  bool UsesBrush() override { return false; }

  // Re-triangulates the cells under the brush circle around the point (in
  // the land's frame) at the tool's level; the neighbours of the touched
  // cells take part.
  void RefineAt(const Vec3& local);
  // Deletes every face that meets the brush circle around the point.
  void RemoveAt(const Vec3& local);
  // The modifier on the land's mesh.
  eBigMeshModifier& AttachModifier();

  int32_t level = 0;

 private:
  eBigMeshModifier modifier_;
  Box3 strokeBounds_;
};

}  // namespace SceneEditor
